// A load restricted to a time window starts every location from the last
// snapshot at or before the window start: the regions the snapshot holds
// open are entered at their own times, then the events are read on from
// where the snapshot continues. The states inside the window must be those
// of a full load, on 1, 2 and 4 workers, also for a location without
// snapshots (read from its first event).

#include "formats/Otf2Format.h"

#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"

#include "server/formats/Otf2TreeLoad.h"
#include "server/formats/StoredStates.h"
#include "server/worker/SessionLoadTestSupport.h"
#include "server/worker/WorkerTreeTestSupport.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using storedstates::StatesReport;
using storedstates::timeText;

constexpr double windowStart = 450.0;
constexpr double windowStop = 750.0;
constexpr std::uint32_t locationsWithSnapshots = 4;
constexpr std::uint32_t regionMain = 1;
constexpr std::uint32_t regionWork = 2;
constexpr std::uint32_t regionInner = 3;
// Rounds of work/inner; round i starts at 20 + 10 i (plus the location's
// number, so that the locations interleave).
constexpr std::uint32_t rounds = 98;
// Snapshots are taken inside these rounds, with main, work and inner open.
constexpr std::uint32_t snapshotRounds[] = { 28, 58, 88 };

std::uint64_t roundStart(std::uint32_t round, std::uint64_t location)
{
    return 20 + 10 * round + location;
}

// The states a location's events describe that overlap the window, each
// "<function> <start>-<end>" with the end clipped to the window; a state
// still open at the last event ends at the window's end.
std::vector<std::string> statesInWindow(const std::vector<std::string>& events)
{
    struct Open {
        std::string function;
        double start;
    };
    std::vector<Open> stack;
    std::vector<std::string> states;
    auto close = [&](const Open& state, double end) {
        end = std::min(end, windowStop);
        if (end >= windowStart && state.start <= windowStop)
            states.push_back(state.function + " " + std::to_string(state.start) + "-" + std::to_string(end));
    };
    for (const std::string& event : events) {
        const std::size_t at = event.find('@');
        const double time = std::stod(event.substr(at + 1));
        const std::string enter = "enter ";
        if (event.rfind(enter, 0) == 0) {
            stack.push_back({ event.substr(enter.size(), at - enter.size()), time });
        } else if (!stack.empty()) {
            close(stack.back(), time);
            stack.pop_back();
        }
    }
    for (; !stack.empty(); stack.pop_back())
        close(stack.back(), windowStop);
    std::sort(states.begin(), states.end());
    return states;
}

// continueAfter moves every snapshot's continue position that far past the
// real one (a damaged archive).
std::string writeArchive(const std::filesystem::path& directory, std::uint64_t continueAfter = 0)
{
    otf2test::Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1000, .globalOffset = 0, .traceLength = 2000 });
    w.region({ .id = regionMain, .name = "main" });
    w.region({ .id = regionWork, .name = "work" });
    w.region({ .id = regionInner, .name = "inner" });
    for (std::uint64_t location = 0; location <= locationsWithSnapshots; ++location) {
        const auto group = static_cast<std::uint32_t>(location);
        w.locationGroup({ .id = group, .name = "Process " + std::to_string(location) });
        w.location({ .id = location, .name = "Thread " + std::to_string(location), .group = group });
        w.enter(location, 10, regionMain);
        for (std::uint32_t round = 0; round < rounds; ++round) {
            const std::uint64_t t = roundStart(round, location);
            w.enter(location, t, regionWork).enter(location, t + 2, regionInner);
            w.leave(location, t + 4, regionInner).leave(location, t + 6, regionWork);
        }
        w.leave(location, 1010, regionMain);
        if (location == locationsWithSnapshots)
            continue;
        w.rawSnapshots(location, [location, continueAfter](OTF2_SnapWriter* writer) {
            for (const std::uint32_t round : snapshotRounds) {
                const std::uint64_t t = roundStart(round, location);
                const std::uint64_t snapTime = t + 3;
                // Events are counted from 1: main's enter, then four per
                // round; reading continues with the leave of inner.
                const std::uint64_t continuePosition = 1 + 4 * std::uint64_t { round } + 3 + continueAfter;
                OTF2_ErrorCode code = OTF2_SnapWriter_SnapshotStart(writer, nullptr, snapTime, 3);
                if (code == OTF2_SUCCESS)
                    code = OTF2_SnapWriter_Enter(writer, nullptr, snapTime, 10, regionMain);
                if (code == OTF2_SUCCESS)
                    code = OTF2_SnapWriter_Enter(writer, nullptr, snapTime, t, regionWork);
                if (code == OTF2_SUCCESS)
                    code = OTF2_SnapWriter_Enter(writer, nullptr, snapTime, t + 2, regionInner);
                if (code == OTF2_SUCCESS)
                    code = OTF2_SnapWriter_SnapshotEnd(writer, nullptr, snapTime, continuePosition);
                if (code != OTF2_SUCCESS)
                    return code;
            }
            return OTF2_SUCCESS;
        });
    }
    return w.write(directory).string();
}

StatesReport load(std::uint32_t workers, const std::string& anchor, bool window)
{
    Ctp::LoadEvents::ClientRequest request = workertreetest::loadEverything();
    if (window) {
        request.startTime = windowStart;
        request.stopTime = windowStop;
    }
    return otf2treeload::loadInTree(workers, anchor, &storedstates::statesReport, request);
}

class Otf2SnapshotTest : public testing::TestWithParam<std::uint32_t> { };

TEST_P(Otf2SnapshotTest, AWindowStartsFromTheSnapshotAndKeepsTheStatesOfAFullLoad)
{
    testsupport::TempDir dir;
    const std::string anchor = writeArchive(dir.path());

    const std::vector<storedstates::LocationStates> full = load(GetParam(), anchor, false).locations;
    const std::vector<storedstates::LocationStates> windowed = load(GetParam(), anchor, true).locations;

    ASSERT_EQ(full.size(), locationsWithSnapshots + 1);
    ASSERT_EQ(windowed.size(), full.size());
    for (std::size_t i = 0; i < full.size(); ++i) {
        SCOPED_TRACE(full[i].name);
        const std::vector<std::string> expected = statesInWindow(full[i].events);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(statesInWindow(windowed[i].events), expected);
    }

    // Each location with snapshots begins with the three enters of the
    // snapshot before the window (round 28) and goes on from the leave of
    // inner: nothing earlier is read, nothing twice.
    for (std::uint64_t location = 0; location < locationsWithSnapshots; ++location) {
        SCOPED_TRACE(location);
        const std::vector<std::string>& events = windowed[location].events;
        const std::uint64_t t = roundStart(28, location);
        ASSERT_GE(events.size(), 4u);
        EXPECT_EQ(events[0], "enter main@" + timeText(10.0));
        EXPECT_EQ(events[1], "enter work@" + timeText(static_cast<double>(t)));
        EXPECT_EQ(events[2], "enter inner@" + timeText(static_cast<double>(t + 2)));
        EXPECT_EQ(events[3], "leave@" + timeText(static_cast<double>(t + 4)));
    }
    // The location without snapshots is read from its first event.
    const std::vector<std::string>& plain = windowed[locationsWithSnapshots].events;
    ASSERT_GE(plain.size(), 2u);
    EXPECT_EQ(plain[0], "enter main@" + timeText(10.0));
    EXPECT_EQ(plain[1], "enter work@" + timeText(static_cast<double>(roundStart(0, locationsWithSnapshots))));
}

// A snapshot that continues past the end of its location's events cannot
// be read on from: the load fails instead of reading from wherever the
// library's reader was left.
TEST_P(Otf2SnapshotTest, AContinuePositionBeyondTheEventsFailsTheLoad)
{
    testsupport::TempDir dir;
    const std::string anchor = writeArchive(dir.path(), 100000);
    try {
        load(GetParam(), anchor, true);
        FAIL() << "the load succeeded";
    } catch (const Ctp::Error& error) {
        EXPECT_EQ(error.type(), Ctp::Error::TraceReadFailed);
        EXPECT_NE(std::string(error.what()).find("cannot be read from its snapshot"), std::string::npos)
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, Otf2SnapshotTest, testing::Values(1u, 2u, 4u));

} // namespace
