#pragma once

// Runs of one small program for the alignment tests: two ranks calling the
// same functions, each run with its own clock and start, so that aligned
// runs must meet at the same point of progress.

#include "support/Otf2ArchiveWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace alignmentruns {

// The clock of a run: ticks per second, and how many of its ticks one step
// of the program takes; every time is shifted by shift ticks.
struct RunClock {
    std::uint64_t ticksPerSecond = 1'000'000'000;
    std::uint64_t ticksPerStep = 1;
    std::uint64_t shift = 0;
};

// Rank 1 calls compute three times with an io_write between the second and
// the third call; rank 0 runs the calls 50 steps later, so that a wrong
// location gives another time. At step 135 rank 1 is within its second
// compute, whose entry is at step 130.
inline std::filesystem::path writeRun(const std::filesystem::path& dir, const RunClock& clock)
{
    const auto at = [&clock](std::uint64_t step) { return clock.shift + step * clock.ticksPerStep; };
    otf2test::Otf2ArchiveWriter w;
    w.clockProperties(
        { .timerResolution = clock.ticksPerSecond, .globalOffset = 0, .traceLength = at(5'000) - clock.shift });
    w.paradigm(
        { .paradigm = otf2test::Paradigm::Mpi, .name = "MPI", .paradigmClass = otf2test::ParadigmClass::Process });
    w.systemTreeNode({ .id = 0, .name = "node", .className = "node" });
    w.region({ .id = 0, .name = "main" });
    w.region({ .id = 1, .name = "compute" });
    w.region({ .id = 2, .name = "io_write" });
    for (std::uint32_t k = 0; k < 2; ++k) {
        const std::uint64_t location = std::uint64_t { k } << 32;
        const std::uint64_t start = k == 0 ? 50 : 0;
        w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k), .systemTreeParent = 0 });
        w.location({ .id = location, .name = "Rank " + std::to_string(k) + " thread", .group = k });
        w.enter(location, at(start + 100), 0);
        w.enter(location, at(start + 110), 1).leave(location, at(start + 120), 1);
        w.enter(location, at(start + 130), 1).leave(location, at(start + 140), 1);
        w.enter(location, at(start + 150), 2).leave(location, at(start + 160), 2);
        w.enter(location, at(start + 170), 1).leave(location, at(start + 180), 1);
        w.leave(location, at(start + 300), 0);
    }
    return w.write(dir);
}

} // namespace alignmentruns
