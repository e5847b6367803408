// The OTF2 reader end to end: archives written by the fixture writer (and
// the real archives of the test data) are opened by 1, 2 and 4 worker sessions; the
// states, definitions and warnings that reach each worker's trace store are
// compared with what the archive holds.

#include "formats/Otf2Format.h"
#include "formats/Otf2Data.h"
#include "support/TempDir.h"

#include "serialization/CtpError.h"
#include "worker/session/DummySession.h"
#include "worker/session/WorkerSession.h"

#include "support/Otf2ArchiveWriter.h"

#include "Otf2LoadTestSupport.h"
#include "StoredStates.h"
#include "support/Otf2MalformedArchive.h"
#include "support/TestData.h"

#include "../worker/TraceStoreTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using otf2loadtest::hasWarning;

namespace fs = std::filesystem;
using namespace otf2test;
using storedstates::timeText;

// Location name to its stored states, over all workers.
using StoredStates = std::map<std::string, std::vector<std::string>>;

struct WorkerResult {
    std::vector<std::string> definedLocations;
    bool ownsEveryDefinedLocation = true;
    std::size_t shippedStateEvents = 0;
    std::size_t functions = 0;
    WarningTable warnings;
};

struct LoadResult {
    StoredStates states;
    std::vector<WorkerResult> workers;
};

using testsupport::TempDir;

StoredStates statesOf(Worker::SessionInterface& session)
{
    StoredStates states;
    for (const std::int32_t id : session.locationTable().ids())
        states[storedstates::locationName(session, id)] = storedstates::stateLines(session, id);
    return states;
}

// Opens the archive in `workers` sessions of one tree, each reading the
// locations it owns, as the worker processes do.
LoadResult load(const fs::path& anchor, std::uint32_t workers)
{
    LoadResult result;
    for (std::uint32_t rank = 0; rank < workers; ++rank) {
        tracestoretest::Shipments shipments;
        auto session = tracestoretest::recordingSession(workers, rank, shipments);
        Otf2Format format(anchor.string(), session.get());
        format.openFiles();
        format.readDefinitions(true);
        format.readEvents();
        format.exchangeDuringReading();

        WorkerResult worker;
        for (const std::int32_t id : session->locationTable().ids()) {
            worker.definedLocations.push_back(
                session->locationTable().entry(session->locationTable().indexOf(id)).name);
            worker.ownsEveryDefinedLocation = worker.ownsEveryDefinedLocation && format.ownsLocation(id);
        }
        for (const auto& batch : shipments.events)
            worker.shippedStateEvents += batch.events.stackStateEvents.size() + batch.events.treeStateEvents.size();
        for (const auto& [destination, pending] : format.outgoingEvents())
            worker.shippedStateEvents += pending.stackStateEvents.size() + pending.treeStateEvents.size();
        worker.functions = session->definitions().functionCount();
        worker.warnings = format.warnings();
        for (auto& [name, events] : statesOf(*session)) {
            EXPECT_FALSE(result.states.count(name)) << name << " is stored by two workers";
            result.states[name] = std::move(events);
        }
        result.workers.push_back(std::move(worker));
    }
    return result;
}

// A warning of the type whose text contains part.

std::string describe(const WarningTable& table)
{
    std::string out;
    for (const auto& [type, texts] : table)
        for (const auto& [text, entry] : texts) {
            out += std::to_string(type) + ": " + text + " x" + std::to_string(entry.count) + "\n";
            for (const WarningDetail& detail : entry.details)
                out += "    " + detail.description + "\n";
        }
    return out;
}

// Three processes of two threads each with sparse location ids, two
// regions and nested enters and leaves.
Otf2ArchiveWriter fixtureArchive()
{
    Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1000, .globalOffset = 1000, .traceLength = 10000 });
    w.region({ .id = 1, .name = "main" });
    w.region({ .id = 2, .name = "work" });
    w.region({ .id = 7, .name = "io" });
    for (std::uint32_t k = 0; k < 3; ++k) {
        w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k) });
        for (std::uint64_t t = 0; t < 2; ++t) {
            const std::uint64_t id = std::uint64_t { k } << 32 | t;
            w.location({ .id = id, .name = "Rank " + std::to_string(k) + " thread " + std::to_string(t), .group = k });
            const std::uint64_t base = 1000 + 100 * k + 10 * t;
            w.enter(id, base, 1);
            w.enter(id, base + 1, 2).leave(id, base + 2, 2);
            w.enter(id, base + 3, 7).leave(id, base + 4, 7);
            w.leave(id, base + 5, 1);
        }
    }
    return w;
}

StoredStates expectedFixtureStates()
{
    StoredStates expected;
    for (std::uint32_t k = 0; k < 3; ++k) {
        for (std::uint32_t t = 0; t < 2; ++t) {
            const double base = 100.0 * k + 10.0 * t;
            expected["Rank " + std::to_string(k) + " thread " + std::to_string(t)] = {
                "enter main@" + timeText(base),
                "enter work@" + timeText(base + 1),
                "leave@" + timeText(base + 2),
                "enter io@" + timeText(base + 3),
                "leave@" + timeText(base + 4),
                "leave@" + timeText(base + 5),
            };
        }
    }
    return expected;
}

class Otf2FormatWorkersTest : public testing::TestWithParam<std::uint32_t> { };

TEST_P(Otf2FormatWorkersTest, EntersAndLeavesBecomeTheSameStatesOnEveryWorkerCount)
{
    TempDir dir;
    const fs::path anchor = fixtureArchive().write(dir.path());
    const LoadResult result = load(anchor, GetParam());

    EXPECT_EQ(result.states, expectedFixtureStates());
    std::size_t defined = 0;
    for (const WorkerResult& worker : result.workers) {
        // Each location is defined on the worker that stores its events, and
        // no state event had to travel: the reader reads only its own.
        EXPECT_TRUE(worker.ownsEveryDefinedLocation);
        EXPECT_EQ(worker.shippedStateEvents, 0u);
        // Regions and the reader's two own regions on every worker.
        EXPECT_GE(worker.functions, 5u);
        defined += worker.definedLocations.size();
        EXPECT_TRUE(worker.warnings.empty()) << describe(worker.warnings);
    }
    EXPECT_EQ(defined, 6u);
}

INSTANTIATE_TEST_SUITE_P(Workers, Otf2FormatWorkersTest, testing::Values(1u, 2u, 4u));

// A process of one thread is read through that location's own reader, in
// chunks: every event arrives once whether the count ends inside a chunk,
// on a chunk's end or spans several.
TEST(Otf2FormatTest, SingleThreadProcessesLoadEveryEventAcrossReadingChunks)
{
    const std::vector<std::uint64_t> eventCounts { 2, 9998, 10000, 10002, 20000, 25002 };
    Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1000, .globalOffset = 0, .traceLength = 100000 });
    w.region({ .id = 1, .name = "work" });
    for (std::uint32_t k = 0; k < eventCounts.size(); ++k) {
        w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k) });
        w.location({ .id = k, .name = "Rank " + std::to_string(k), .group = k });
        for (std::uint64_t t = 0; t < eventCounts[k]; t += 2)
            w.enter(k, t, 1).leave(k, t + 1, 1);
    }
    TempDir dir;
    const fs::path anchor = w.write(dir.path());
    const LoadResult result = load(anchor, 1);

    for (std::uint32_t k = 0; k < eventCounts.size(); ++k) {
        const std::vector<std::string>& states = result.states.at("Rank " + std::to_string(k));
        ASSERT_EQ(states.size(), eventCounts[k]) << "location " << k;
        EXPECT_EQ(states.front(), "enter work@" + timeText(0));
        EXPECT_EQ(states.back(), "leave@" + timeText(static_cast<double>(eventCounts[k] - 1)));
    }
    EXPECT_TRUE(result.workers.front().warnings.empty()) << describe(result.workers.front().warnings);
}

TEST(Otf2FormatTest, DefinitionsArriveInTheTraceStore)
{
    TempDir dir;
    const fs::path anchor = fixtureArchive().write(dir.path());
    Worker::DummySession session(nullptr);
    Otf2Format format(anchor.string(), &session);
    format.openFiles();
    ASSERT_TRUE(format.readDefinitions(true));

    const StateDefinitions& definitions = session.definitions();
    for (const auto& [id, name] :
        std::vector<std::pair<int, std::string>> { { 1, "main" }, { 2, "work" }, { 7, "io" } }) {
        ASSERT_TRUE(definitions.hasFunction(id)) << name;
        EXPECT_EQ(definitions.function(id).name, name);
    }
    const Otf2Data& data = format.data();
    EXPECT_EQ(data.locationStates.size(), 6u);
    EXPECT_EQ(data.locationList.size(), 6u);
    ASSERT_NE(data.bufferFlushRegion, Otf2Data::undefinedRef);
    ASSERT_NE(data.measurementOffRegion, Otf2Data::undefinedRef);
    EXPECT_EQ(definitions.function(static_cast<int>(data.bufferFlushRegion)).name, "TRACE BUFFER FLUSH");
    EXPECT_EQ(definitions.function(static_cast<int>(data.measurementOffRegion)).name, "MEASUREMENT OFF");
    EXPECT_EQ(session.locationTable().size(), 6u);
    EXPECT_TRUE(data.m_definitionsRead);
    EXPECT_EQ(data.globalOffset, 1000u);
}

TEST(Otf2FormatTest, MeasurementOffAndBufferFlushBecomeStatesOfTheReadersOwnRegions)
{
    TempDir dir;
    Otf2ArchiveWriter w;
    w.region({ .id = 1, .name = "main" });
    w.locationGroup({ .id = 0, .name = "MPI Rank 0" });
    w.location({ .id = 0, .name = "Master thread", .group = 0 });
    w.enter(0, 10, 1);
    w.measurementOnOff(0, 20, false);
    w.enter(0, 25, 1); // dropped: measurement is off
    w.measurementOnOff(0, 30, true);
    w.bufferFlush(0, 40, 45);
    w.leave(0, 50, 1);
    const LoadResult result = load(w.write(dir.path()), 1);
    const std::vector<std::string> expected = {
        "enter main@0",
        "enter MEASUREMENT OFF@10",
        "leave@20",
        "enter TRACE BUFFER FLUSH@30",
        "leave@35",
        "leave@40",
    };
    EXPECT_EQ(result.states.at("Master thread"), expected);
    EXPECT_TRUE(
        hasWarning(result.workers[0].warnings, UniFmt::EventIgnored, "Enter event while in measurement off mode"))
        << describe(result.workers[0].warnings);
}

Otf2ArchiveWriter oneLocation();

TEST(Otf2FormatTest, CallingContextEventsLoadWithoutWarnings)
{
    TempDir dir;
    Otf2ArchiveWriter w = oneLocation();
    w.region({ .id = 2, .name = "work" });
    w.callingContext({ .id = 0, .region = 1 });
    w.callingContext({ .id = 1, .region = 2, .parent = 0 });
    w.callingContextEnter(0, 10, 0, 1).callingContextEnter(0, 12, 1, 2);
    w.callingContextSample(0, 13, 1, 2, kUndefined);
    w.callingContextLeave(0, 14, 1).callingContextLeave(0, 20, 0);
    w.allowUndefinedReferences();
    for (std::uint32_t workers : { 1u, 2u }) {
        const LoadResult result = load(w.write(dir.path() / std::to_string(workers)), workers);
        for (const WorkerResult& worker : result.workers)
            EXPECT_TRUE(worker.warnings.empty()) << describe(worker.warnings);
    }
}

// --- Malformed archives --------------------------------------------------------

struct MalformedCase {
    std::string name;
    std::function<fs::path(const fs::path& dir)> make;
    // A Ctp::Error of this type, or -1 when the load succeeds ...
    std::int32_t errorType;
    // ... with a warning of this type whose text contains this.
    std::int32_t warningType;
    std::string warningText;
};

std::ostream& operator<<(std::ostream& out, const MalformedCase& c)
{
    return out << c.name;
}

Otf2ArchiveWriter oneLocation()
{
    Otf2ArchiveWriter w;
    w.region({ .id = 1, .name = "main" });
    w.locationGroup({ .id = 0, .name = "MPI Rank 0" });
    w.location({ .id = 0, .name = "Master thread", .group = 0 });
    return w;
}

// The event file of location 0 with one byte changed so that the record at
// that place is of a kind this OTF2 version does not know: found by
// writing the same archive with a Leave and with an Enter in that place.
fs::path archiveWithUnknownEvent(const fs::path& dir)
{
    Otf2ArchiveWriter a = oneLocation();
    a.enter(0, 10, 1).leave(0, 20, 1).enter(0, 30, 1).leave(0, 40, 1);
    Otf2ArchiveWriter b = oneLocation();
    b.enter(0, 10, 1).enter(0, 20, 1).enter(0, 30, 1).leave(0, 40, 1);
    const fs::path anchor = a.write(dir / "a");
    const fs::path other = b.write(dir / "b");
    auto bytes = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string eventsA = bytes(locationEventsPath(anchor, 0));
    const std::string eventsB = bytes(locationEventsPath(other, 0));
    if (eventsA.size() != eventsB.size())
        throw std::runtime_error("event files differ in size");
    std::size_t differing = 0, at = 0;
    for (std::size_t i = 0; i < eventsA.size(); ++i) {
        if (eventsA[i] != eventsB[i]) {
            ++differing;
            at = i;
        }
    }
    if (differing != 1)
        throw std::runtime_error("event files differ in more than the record kind");
    eventsA[at] = static_cast<char>(0xE0);
    std::ofstream(locationEventsPath(anchor, 0), std::ios::binary | std::ios::trunc) << eventsA;
    return anchor;
}

class Otf2MalformedArchiveTest : public testing::TestWithParam<MalformedCase> { };

TEST_P(Otf2MalformedArchiveTest, GivesItsWarningOrErrorAndNeverCrashes)
{
    const MalformedCase& c = GetParam();
    TempDir dir;
    const fs::path anchor = c.make(dir.path());
    for (std::uint32_t workers : { 1u, 2u }) {
        SCOPED_TRACE(workers);
        if (c.errorType >= 0) {
            try {
                load(anchor, workers);
                ADD_FAILURE() << "the load succeeded";
            } catch (const Ctp::Error& error) {
                EXPECT_EQ(error.type(), c.errorType) << error.what();
            }
            continue;
        }
        LoadResult result;
        ASSERT_NO_THROW(result = load(anchor, workers));
        if (c.warningType < 0)
            continue;
        bool found = false;
        std::string all;
        for (const WorkerResult& worker : result.workers) {
            found = found || hasWarning(worker.warnings, c.warningType, c.warningText);
            all += describe(worker.warnings);
        }
        EXPECT_TRUE(found) << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, Otf2MalformedArchiveTest,
    testing::Values(MalformedCase { "MissingArchive", [](const fs::path& dir) { return dir / "none.otf2"; },
                        Ctp::Error::TraceOpenFailed, 0, "" },
        MalformedCase { "TruncatedAnchor",
            [](const fs::path& dir) {
                const fs::path anchor = fixtureArchive().write(dir);
                truncateAnchorFile(anchor);
                return anchor;
            },
            Ctp::Error::TraceOpenFailed, 0, "" },
        MalformedCase { "TruncatedDefinitions",
            [](const fs::path& dir) {
                const fs::path anchor = fixtureArchive().write(dir);
                truncateGlobalDefinitions(anchor);
                return anchor;
            },
            Ctp::Error::TraceReadFailed, 0, "" },
        MalformedCase { "LocationRedefined",
            [](const fs::path& dir) {
                Otf2ArchiveWriter w = oneLocation();
                w.allowDuplicateDefinitions();
                w.location({ .id = 0, .name = "Master thread again", .group = 0 });
                w.enter(0, 10, 1).leave(0, 20, 1);
                return w.write(dir);
            },
            Ctp::Error::TraceReadFailed, 0, "" },
        MalformedCase { "UndefinedRegionInEvent",
            [](const fs::path& dir) {
                Otf2ArchiveWriter w = oneLocation();
                w.allowUndefinedReferences();
                w.enter(0, 10, 1).enter(0, 12, 99).leave(0, 14, 99).leave(0, 20, 1);
                return w.write(dir);
            },
            -1, UniFmt::EventIgnored, "Enter event with undefined region #99" },
        MalformedCase { "UndefinedCallingContextInEvent",
            [](const fs::path& dir) {
                Otf2ArchiveWriter w = oneLocation();
                w.allowUndefinedReferences();
                w.callingContext({ .id = 0, .region = 1 });
                w.callingContextEnter(0, 10, 0, 1).callingContextEnter(0, 12, 42, 2);
                w.callingContextLeave(0, 14, 42).callingContextLeave(0, 20, 0);
                return w.write(dir);
            },
            -1, UniFmt::EventIgnored, "Enter event with undefined calling context #42" },
        MalformedCase { "VeryLongAcceleratorLocationName",
            [](const fs::path& dir) {
                Otf2ArchiveWriter w;
                w.region({ .id = 1, .name = "kernel" });
                w.locationGroup({ .id = 0, .name = "MPI Rank 0" });
                w.locationGroup({ .id = 1,
                    .name = "GPU context",
                    .type = LocationGroupType::Accelerator,
                    .creatingLocationGroup = 0 });
                w.location({ .id = 0, .name = "Master thread", .group = 0 });
                w.location(
                    { .id = 1, .name = std::string(100000, 'G'), .type = LocationType::AcceleratorStream, .group = 1 });
                w.enter(1, 10, 1).leave(1, 20, 1);
                return w.write(dir);
            },
            -1, -1, "" },
        MalformedCase {
            "UnknownEventRecord", archiveWithUnknownEvent, -1, UniFmt::UnknownRecords, "Unknown event record." },
        MalformedCase { "LeaveWithoutEnter",
            [](const fs::path& dir) {
                Otf2ArchiveWriter w = oneLocation();
                w.enter(0, 10, 1).leave(0, 20, 1).leave(0, 30, 1);
                return w.write(dir);
            },
            -1, UniFmt::PropertyIgnored, "Leave: 0@30: Stack order corrupted" },
        MalformedCase { "PlainLeaveAtACallingContextLocation",
            [](const fs::path& dir) {
                Otf2ArchiveWriter w = oneLocation();
                w.callingContext({ .id = 0, .region = 1 });
                w.callingContextEnter(0, 10, 0, 1).leave(0, 15, 1).callingContextLeave(0, 20, 0);
                return w.write(dir);
            },
            -1, UniFmt::EventIgnored, "Legacy Leave event in sampling location" },
        MalformedCase { "TimestampBelowEpoch",
            [](const fs::path& dir) {
                Otf2ArchiveWriter w = oneLocation();
                w.clockProperties({ .timerResolution = 1000, .globalOffset = 1000, .traceLength = 100 });
                w.enter(0, 500, 1).leave(0, 1050, 1);
                return w.write(dir);
            },
            -1, UniFmt::RangeViolated, "Enter: 0@500: Timestamp below epoch. Converted to 1000" },
        MalformedCase { "TimestampAboveTraceLength",
            [](const fs::path& dir) {
                Otf2ArchiveWriter w = oneLocation();
                w.clockProperties({ .timerResolution = 1000, .globalOffset = 1000, .traceLength = 100 });
                w.enter(0, 1010, 1).leave(0, 1500, 1);
                return w.write(dir);
            },
            -1, UniFmt::RangeViolated, "Leave: 0@1500: Timestamp above trace length. Converted to 1100" },
        MalformedCase { "MeasurementOnWithoutOff",
            [](const fs::path& dir) {
                Otf2ArchiveWriter w = oneLocation();
                w.enter(0, 10, 1).measurementOnOff(0, 15, true).leave(0, 20, 1);
                return w.write(dir);
            },
            -1, UniFmt::EventIgnored, "Unbalanced measurement on/off" },
        MalformedCase { "BufferFlushInBufferFlush",
            [](const fs::path& dir) {
                Otf2ArchiveWriter w = oneLocation();
                w.enter(0, 10, 1).bufferFlush(0, 12, 14).bufferFlush(0, 12, 16).leave(0, 20, 1);
                return w.write(dir);
            },
            -1, UniFmt::RecordOrderCorrupted, "Buffer flush while still in buffer flush" }),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(Otf2FormatTest, TellsAnchorFileNames)
{
    for (const char* name : { "trace.otf2", "a.otf2", "/dir/traces.otf2" })
        EXPECT_TRUE(isOtf2FileName(name)) << name;
    for (const char* name : { ".otf2", "trace.OTF2", "trace.otf2.bak", "" })
        EXPECT_FALSE(isOtf2FileName(name)) << name;
}

// --- Real archives -------------------------------------------------------------

class Otf2RealArchiveTest : public testing::TestWithParam<std::string> { };

TEST_P(Otf2RealArchiveTest, LoadsWithDefinitionsAndStates)
{
    const fs::path anchor = testsupport::realOtf2Archive(GetParam());
    if (anchor.empty())
        return;

    const LoadResult one = load(anchor, 1);
    EXPECT_EQ(one.states, load(anchor, 2).states);
    EXPECT_EQ(one.states, load(anchor, 4).states);
    ASSERT_FALSE(one.states.empty());
    std::size_t events = 0;
    for (const auto& [name, list] : one.states) {
        events += list.size();
        std::size_t enters = 0;
        for (const std::string& e : list)
            enters += e.starts_with("enter ") ? 1 : 0;
        EXPECT_EQ(enters * 2, list.size()) << name << ": every enter has its leave";
    }
    EXPECT_TRUE(one.workers[0].warnings.empty()) << describe(one.workers[0].warnings);
    EXPECT_GT(events, 0u);
    EXPECT_GT(one.workers[0].functions, 2u);
    bool sends = false;
    for (const auto& [name, list] : one.states)
        for (const std::string& e : list)
            sends = sends || e.starts_with("enter MPI_Send@");
    EXPECT_TRUE(sends) << "the region names reach the stored states";
}

INSTANTIATE_TEST_SUITE_P(Archives, Otf2RealArchiveTest, testing::Values("ping-pong-otf2", "ping-pong-otf2-papi"),
    [](const testing::TestParamInfo<std::string>& info) {
        std::string name = info.param;
        for (char& c : name)
            if (c == '-')
                c = '_';
        return name;
    });

} // namespace
