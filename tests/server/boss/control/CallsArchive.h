#pragma once

// An OTF2 archive of processes that each call one function many times in a
// row: quick to write, and as large as a test needs its load to be.

#include "support/Otf2ArchiveWriter.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace controltest {

// Writes the archive into dir and returns its anchor file.
inline std::string writeCallsArchive(const std::filesystem::path& dir, std::uint32_t processes, std::uint64_t calls)
{
    otf2test::Otf2ArchiveWriter w;
    w.region({ .id = 1, .name = "main" });
    w.region({ .id = 2, .name = "compute" });
    for (std::uint32_t k = 0; k < processes; ++k) {
        w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k) });
        const std::uint64_t location = std::uint64_t { k } << 32;
        w.location({ .id = location, .name = "Rank" + std::to_string(k), .group = k });
        w.enter(location, 1, 1);
        for (std::uint64_t c = 0; c < calls; ++c)
            w.enter(location, 10 + 4 * c, 2).leave(location, 12 + 4 * c, 2);
        w.leave(location, 20 + 4 * calls, 1);
    }
    return w.write(dir / "archive").string();
}

} // namespace controltest
