// Every event family of the OTF2 reader in one archive: messages, MPI and
// RMA collectives, an OpenMP parallel region with a barrier and a task,
// create/wait threads, RMA puts and gets, file I/O and metrics with
// parameters, interleaved on the same locations. Loaded by a boss and N
// workers in one process the way the server loads a trace; what the stores
// hold must not depend on the number of workers, and their counts follow
// from what the fixture wrote.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include "serialization/RecordRules.h"
#include "worker/session/WorkerSession.h"
#include "worker/statedb/TdbState.h"

#include "server/formats/Otf2IoFixture.h"
#include "server/formats/Otf2LoadTestSupport.h"
#include "server/formats/Otf2RealArchives.h"
#include "server/formats/Otf2RmaIoTestSupport.h"
#include "server/formats/Otf2StoreLines.h"
#include "server/formats/Otf2ThreadRecords.h"
#include "server/formats/Otf2TreeLoad.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TestData.h"

#include <otf2/otf2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using otf2test::CollectiveOp;
using otf2test::GroupType;
using otf2test::kUndefined;
using otf2test::LocationType;
using otf2test::MetricMode;
using otf2test::MetricOccurrence;
using otf2test::MetricScope;
using otf2test::Paradigm;
using otf2test::ParameterType;
using otf2test::RecorderKind;
using otf2test::ValueType;
using rmaiotest::event;
using W = otf2test::Otf2ArchiveWriter;

// Everything one worker stored, one line per item, with location numbers
// (the same on every worker), and the reader's warnings.
struct StoreReport {
    rmaiotest::StoreReport events;
    std::vector<std::string> states;
    std::vector<std::string> callAttributes;
    std::vector<std::string> tasks;
    std::vector<std::string> curves;
    std::vector<std::string> warnings;
    std::uint64_t samples = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.events.messages)(self.events.collectives)(self.events.ioEvents)(self.states)(self.callAttributes)(
            self.tasks)(self.curves)(self.warnings)(self.samples);
    }
    ORVANE_ARRAY_HOOKS

    std::vector<std::vector<std::string>*> lists()
    {
        return { &events.messages, &events.collectives, &events.ioEvents, &states, &callAttributes, &tasks, &curves,
            &warnings };
    }
    void append(StoreReport other)
    {
        const auto from = other.lists();
        const auto to = lists();
        for (std::size_t i = 0; i < to.size(); ++i)
            to[i]->insert(to[i]->end(), from[i]->begin(), from[i]->end());
        samples += other.samples;
    }
    void sort()
    {
        for (auto* lines : lists())
            std::sort(lines->begin(), lines->end());
    }
};

StoreReport report(Worker::Session& session)
{
    StoreReport result;
    result.events = rmaiotest::report(session);
    auto* format = dynamic_cast<Otf2Format*>(session.traceFormat());
    if (!format)
        return result;
    const std::int32_t taskId = format->data().syntheticAttributes["Task ID"];
    TdbState& states = session.stateDatabase();
    for (const std::int32_t location : session.locationTable().ids()) {
        const TdbState::SingleLocation* part = states.checkedLocationIndex(location);
        if (!part)
            continue;
        result.states.push_back(
            "location " + std::to_string(location) + " events " + std::to_string(part->eventCount()));
        for (const auto& [event, list] : part->eventAttributes()) {
            for (const auto& [attribute, value] : list) {
                std::ostringstream line;
                line << "location " << location << " event " << event << " attribute " << attribute << " = " << value;
                (attribute == taskId ? result.tasks : result.callAttributes).push_back(line.str());
            }
        }
    }
    const Worker::CounterStore& counters = format->counterStore();
    result.samples = counters.sampleCount();
    result.curves = otf2storelines::counterCurves(counters);
    result.warnings = otf2storelines::warningLines(format->warnings());
    return result;
}

StoreReport loadInTree(std::uint32_t workers, const std::string& anchor)
{
    return otf2treeload::loadInTree(workers, anchor, &report);
}

// --- Fixture ----------------------------------------------------------------------

// Four MPI processes of two threads each (location 2k+t is thread t of
// process k, rank k of MPI_COMM_WORLD is thread 0), the I/O definitions of
// the I/O fixture, and in process 0 an OpenMP team of its two threads, a
// POSIX thread and a metric location.
constexpr std::uint64_t posixThread = 8;
constexpr std::uint64_t metricLocation = 100;
constexpr std::uint64_t ranks[] = { 0, 2, 4, 6 };

// Regions, in the order of the thread regions' definition.
enum : std::uint32_t {
    mainRegion = 10,
    parallelRegion,
    barrierRegion,
    taskCreateRegion,
    taskRegion,
    createRegion,
    waitRegion,
    workRegion,
};
// Communicators: world (0), the sub-communicator of world ranks 1 and 3,
// the OpenMP team and the create/wait contingent.
constexpr std::uint32_t world = 0;
constexpr std::uint32_t sub = 1;
constexpr std::uint32_t team = 2;
constexpr std::uint32_t contingent = 3;
constexpr std::uint32_t window = 0;
// Metrics: a class of three members on the MPI ranks, and an instance of
// a one-member class that the metric location records for process 2.
constexpr std::uint32_t cpuMetrics = 0;
constexpr std::uint32_t processMetric = 6;

// The archive and what it holds, counted as it is written.
struct CombinedArchive {
    W w = iofixture::ioBaseArchive();
    std::map<std::uint64_t, std::size_t> callEvents; // enters and leaves per location
    std::size_t messages = 0;
    std::size_t collectives = 0;
    std::size_t ioEvents = 0;
    std::size_t samples = 0;
    std::size_t parameterValues = 0;
    std::size_t taskCalls = 0;

    CombinedArchive()
    {
        define();
        for (const std::uint64_t rank : ranks)
            enter(rank, 10, mainRegion);
        for (const std::uint64_t rank : ranks) {
            cpuSample(rank, 11, 100 * rank, 20.5, 1000);
            parameters(rank, 12);
        }
        pointToPoint();
        for (const std::uint64_t rank : ranks)
            fileIo(rank, 30);
        // On the sub-communicator: its rank 0 is world rank 1 (location 2).
        w.mpiSend(2, 38, 1, sub, 9, 7).mpiRecv(6, 39, 0, sub, 9, 7);
        ++messages;
        parallelRegionWithTask(40);
        oneSided(62);
        mpiCollectives(70);
        posixThreadOfProcess0(80);
        for (const std::uint64_t rank : ranks)
            cpuSample(rank, 97, 100 * rank + 70, 22.0, -500);
        for (std::uint64_t i = 0; i < 3; ++i) {
            w.metric(metricLocation, 97 + i, processMetric, { std::int64_t(7 * i) });
            ++samples;
        }
        for (const std::uint64_t rank : ranks)
            leave(rank, 100, mainRegion);
    }

    void define()
    {
        threadrecords::defineThreadRegions(w, mainRegion);
        w.location({ .id = posixThread, .name = "P0 pthread", .group = 0 });
        w.location({ .id = metricLocation, .name = "counters", .type = LocationType::Metric, .group = 0 });
        // World ranks 1 and 3 form the sub-communicator.
        w.group({ .id = 2, .type = GroupType::CommGroup, .members = { 1, 3 } });
        w.comm({ .id = sub, .name = "SUB", .group = 2, .parent = world });
        w.group({ .id = 3,
            .name = "OpenMP",
            .type = GroupType::CommLocations,
            .paradigm = Paradigm::OpenMp,
            .members = { 0, 1 } });
        w.group({ .id = 4, .type = GroupType::CommGroup, .paradigm = Paradigm::OpenMp, .members = { 0, 1 } });
        w.comm({ .id = team, .name = "team", .group = 4 });
        w.group({ .id = 5,
            .name = "Pthread",
            .type = GroupType::CommLocations,
            .paradigm = Paradigm::Pthread,
            .members = { 0, posixThread } });
        w.group({ .id = 6, .type = GroupType::CommGroup, .paradigm = Paradigm::Pthread, .members = { 0, 1 } });
        w.comm({ .id = contingent, .name = "threads", .group = 6 });
        rmaiotest::rmaWin(w, window, "WIN", world, OTF2_RMA_WIN_FLAG_CREATE_DESTROY_EVENTS);

        w.metricMember(
            { .id = 0, .name = "instructions", .mode = MetricMode::AccumulatedStart, .valueType = ValueType::Uint64 });
        w.metricMember(
            { .id = 1, .name = "temperature", .mode = MetricMode::AbsolutePoint, .valueType = ValueType::Double });
        w.metricMember({ .id = 2,
            .name = "delta",
            .mode = MetricMode::RelativeLast,
            .valueType = ValueType::Int64,
            .exponent = -3 });
        w.metricMember({ .id = 3, .name = "power", .mode = MetricMode::AbsoluteLast, .valueType = ValueType::Int64 });
        w.metricClass({ .id = cpuMetrics, .members = { 0, 1, 2 }, .recorderKind = RecorderKind::Cpu });
        w.metricClass({ .id = 1,
            .members = { 3 },
            .occurrence = MetricOccurrence::Asynchronous,
            .recorderKind = RecorderKind::Abstract });
        w.metricInstance({ .id = processMetric,
            .metricClass = 1,
            .recorder = metricLocation,
            .scope = MetricScope::LocationGroup,
            .scopeRef = 2 });
        w.parameter({ .id = 0, .name = "size", .type = ParameterType::Int64 });
        w.parameter({ .id = 1, .name = "count", .type = ParameterType::Uint64 });
        w.parameter({ .id = 2, .name = "mode", .type = ParameterType::String });
    }

    void enter(std::uint64_t location, std::uint64_t time, std::uint32_t region)
    {
        w.enter(location, time, region);
        ++callEvents[location];
    }
    void leave(std::uint64_t location, std::uint64_t time, std::uint32_t region)
    {
        w.leave(location, time, region);
        ++callEvents[location];
    }

    void cpuSample(
        std::uint64_t location, std::uint64_t time, std::uint64_t count, double temperature, std::int64_t delta)
    {
        w.metric(location, time, cpuMetrics, { count, temperature, delta });
        samples += 3;
    }

    // Three values, each an attribute of the open call.
    void parameters(std::uint64_t location, std::uint64_t time)
    {
        w.parameterInt(location, time, 0, -3 - static_cast<std::int64_t>(location));
        w.parameterUnsignedInt(location, time + 1, 1, location);
        w.parameterString(location, time + 2, 2, location == 0 ? "fast" : "slow");
        parameterValues += 3;
    }

    // A blocking message from rank 0 to rank 1; an isend of rank 1 to rank 2
    // completed on its second thread, received by an irecv of rank 2 also
    // completed on its second thread.
    void pointToPoint()
    {
        w.mpiSend(0, 20, 1, world, 5, 100).mpiRecv(2, 21, 0, world, 5, 100);
        w.mpiIsend(2, 22, 2, world, 6, 200, 1).mpiIsendComplete(3, 23, 1);
        w.mpiIrecvRequest(4, 20, 7).mpiIrecv(5, 24, 1, world, 6, 200, 7);
        messages += 2;
    }

    // Open a handle inside the metadata function, write, read, close.
    void fileIo(std::uint64_t rank, std::uint64_t time)
    {
        using iofixture::posixHandle;
        enter(rank, time, iofixture::metadataRegion);
        event(w, rank, time + 1, OTF2_EvtWriter_IoCreateHandle, posixHandle,
            OTF2_IoAccessMode { OTF2_IO_ACCESS_MODE_READ_WRITE }, OTF2_IoCreationFlag { OTF2_IO_CREATION_FLAG_CREATE },
            OTF2_IoStatusFlag { OTF2_IO_STATUS_FLAG_NONE });
        leave(rank, time + 2, iofixture::metadataRegion);
        iofixture::begin(w, rank, time + 3, posixHandle, OTF2_IO_OPERATION_MODE_WRITE, 100, 1);
        iofixture::complete(w, rank, time + 4, posixHandle, 100, 1);
        iofixture::begin(w, rank, time + 5, posixHandle, OTF2_IO_OPERATION_MODE_READ, 40, 2);
        iofixture::complete(w, rank, time + 6, posixHandle, 40, 2);
        event(w, rank, time + 7, OTF2_EvtWriter_IoDestroyHandle, posixHandle);
        ioEvents += 4;
    }

    // Thread 0 forks the team of both threads of process 0 and creates a
    // task that thread 1 runs; both wait in the implicit barrier.
    void parallelRegionWithTask(std::uint64_t time)
    {
        threadrecords::threadFork(w, 0, time);
        for (const std::uint64_t thread : { 0u, 1u }) {
            threadrecords::teamBegin(w, thread, time + 1, team);
            enter(thread, time + 2, parallelRegion);
        }
        enter(0, time + 3, taskCreateRegion);
        threadrecords::taskCreate(w, 0, time + 4, team, 0, 1);
        leave(0, time + 5, taskCreateRegion);
        threadrecords::taskSwitch(w, 1, time + 6, team, 0, 1);
        enter(1, time + 7, taskRegion);
        leave(1, time + 8, taskRegion);
        taskCalls += 2;
        for (const std::uint64_t thread : { 0u, 1u }) {
            enter(thread, time + 10, barrierRegion);
            leave(thread, time + 15, barrierRegion);
            leave(thread, time + 16, parallelRegion);
            threadrecords::teamEnd(w, thread, time + 17, team);
        }
        threadrecords::threadJoin(w, 0, time + 20);
        // Fork, barrier and join on each member.
        collectives += 3 * 2;
    }

    // Rank 0 puts to rank 1 and gets from rank 2 under one matching id;
    // rank 3 puts to rank 0 and completes it non-blocking. The window is
    // freed collectively.
    void oneSided(std::uint64_t time)
    {
        for (const std::uint64_t rank : ranks)
            event(w, rank, time, OTF2_EvtWriter_RmaWinCreate, window);
        event(w, 0, time + 1, OTF2_EvtWriter_RmaPut, window, 1u, std::uint64_t { 64 }, std::uint64_t { 1 });
        event(w, 0, time + 2, OTF2_EvtWriter_RmaGet, window, 2u, std::uint64_t { 32 }, std::uint64_t { 1 });
        event(w, 0, time + 3, OTF2_EvtWriter_RmaOpCompleteBlocking, window, std::uint64_t { 1 });
        event(w, 6, time + 1, OTF2_EvtWriter_RmaPut, window, 0u, std::uint64_t { 16 }, std::uint64_t { 2 });
        event(w, 6, time + 4, OTF2_EvtWriter_RmaOpCompleteNonBlocking, window, std::uint64_t { 2 });
        messages += 3;
        for (const std::uint64_t rank : ranks) {
            event(w, rank, time + 5, OTF2_EvtWriter_RmaCollectiveBegin);
            event(w, rank, time + 6, OTF2_EvtWriter_RmaWinDestroy, window);
            event(w, rank, time + 7, OTF2_EvtWriter_RmaCollectiveEnd,
                OTF2_CollectiveOp { OTF2_COLLECTIVE_OP_DESTROY_HANDLE }, OTF2_RmaSyncLevel { OTF2_RMA_SYNC_LEVEL_NONE },
                window, kUndefined, std::uint64_t { 0 }, std::uint64_t { 0 });
            ++collectives;
        }
    }

    // A barrier on world, an allreduce on the sub-communicator, and a
    // non-blocking barrier on it completed on the second threads.
    void mpiCollectives(std::uint64_t time)
    {
        for (const std::uint64_t rank : ranks) {
            w.mpiCollectiveBegin(rank, time)
                .mpiCollectiveEnd(rank, time + 1, CollectiveOp::Barrier, world, kUndefined, 0, 0);
            ++collectives;
        }
        for (const std::uint64_t rank : { 2u, 6u }) {
            w.mpiCollectiveBegin(rank, time + 2)
                .mpiCollectiveEnd(rank, time + 3, CollectiveOp::Allreduce, sub, kUndefined, 8, 8);
            w.nonBlockingCollectiveRequest(rank, time + 4, 11);
            w.nonBlockingCollectiveComplete(rank + 1, time + 5, CollectiveOp::Barrier, sub, kUndefined, 0, 0, 11);
            collectives += 2;
        }
    }

    // Thread 0 creates the POSIX thread and waits for it: a create and a
    // wait on each of the two.
    void posixThreadOfProcess0(std::uint64_t time)
    {
        enter(0, time, createRegion);
        threadrecords::threadRecord(w, OTF2_EvtWriter_ThreadCreate, 0, time + 1, contingent, 0);
        leave(0, time + 2, createRegion);
        threadrecords::threadRecord(w, OTF2_EvtWriter_ThreadBegin, posixThread, time + 4, contingent, 0);
        enter(posixThread, time + 5, workRegion);
        leave(posixThread, time + 6, workRegion);
        threadrecords::threadRecord(w, OTF2_EvtWriter_ThreadEnd, posixThread, time + 7, contingent, 0);
        enter(0, time + 10, waitRegion);
        threadrecords::threadRecord(w, OTF2_EvtWriter_ThreadWait, 0, time + 15, contingent, 0);
        leave(0, time + 16, waitRegion);
        collectives += 2 * 2;
    }

    // The state events of every CPU location: its initial event, and one per
    // enter and leave.
    std::vector<std::string> states() const
    {
        std::vector<std::string> lines;
        for (std::uint64_t location = 0; location <= posixThread; ++location) {
            const auto calls = callEvents.find(location);
            const std::size_t count = 1 + (calls == callEvents.end() ? 0 : calls->second);
            lines.push_back("location " + std::to_string(location) + " events " + std::to_string(count));
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }
};

TEST(Otf2CombinedTest, EveryEventFamilyInOneArchiveLoadsTheSameOnOneTwoAndFourWorkers)
{
    otf2loadtest::TempDir dir;
    const CombinedArchive archive;
    const std::string anchor = archive.w.write(dir.path()).string();

    const StoreReport expected = loadInTree(1, anchor);
    EXPECT_TRUE(expected.warnings.empty()) << testing::PrintToString(expected.warnings);
    EXPECT_EQ(expected.states, archive.states());
    EXPECT_EQ(expected.events.messages.size(), archive.messages) << testing::PrintToString(expected.events.messages);
    EXPECT_EQ(expected.events.collectives.size(), archive.collectives)
        << testing::PrintToString(expected.events.collectives);
    EXPECT_EQ(expected.events.ioEvents.size(), archive.ioEvents) << testing::PrintToString(expected.events.ioEvents);
    EXPECT_EQ(expected.samples, archive.samples) << testing::PrintToString(expected.curves);
    EXPECT_EQ(expected.callAttributes.size(), archive.parameterValues)
        << testing::PrintToString(expected.callAttributes);
    EXPECT_EQ(expected.tasks.size(), archive.taskCalls) << testing::PrintToString(expected.tasks);

    // Requests completed on the second thread keep the sending rank's
    // location and time, and take the completion's for the receive.
    const auto& m = expected.events.messages;
    EXPECT_TRUE(rmaiotest::contains(m, "from 2@22 to 5@24 ")) << testing::PrintToString(m);
    // A get's data comes from its target; both complete at the blocking
    // completion.
    EXPECT_TRUE(rmaiotest::contains(m, "from 4@64 to 0@65 ")) << testing::PrintToString(m);
    EXPECT_TRUE(rmaiotest::contains(m, "from 6@63 to 0@66 ")) << testing::PrintToString(m);
    // The non-blocking barrier ends on the thread that completed it, after
    // the allreduce on the same communicator.
    const auto& c = expected.events.collectives;
    EXPECT_EQ(rmaiotest::countWith(c, " seq 1 74-75 type 4 "), 2u) << testing::PrintToString(c);
    // The creating call and the task call carry the same task id.
    ASSERT_EQ(expected.tasks.size(), 2u);
    EXPECT_EQ(expected.tasks[0].substr(expected.tasks[0].find(" attribute ")),
        expected.tasks[1].substr(expected.tasks[1].find(" attribute ")));

    for (const std::uint32_t workers : { 2u, 4u }) {
        const StoreReport stored = loadInTree(workers, anchor);
        EXPECT_EQ(stored.events.messages, expected.events.messages) << workers << " workers";
        EXPECT_EQ(stored.events.collectives, expected.events.collectives) << workers << " workers";
        EXPECT_EQ(stored.events.ioEvents, expected.events.ioEvents) << workers << " workers";
        EXPECT_EQ(stored.states, expected.states) << workers << " workers";
        EXPECT_EQ(stored.callAttributes, expected.callAttributes) << workers << " workers";
        EXPECT_EQ(stored.tasks, expected.tasks) << workers << " workers";
        EXPECT_EQ(stored.curves, expected.curves) << workers << " workers";
        EXPECT_EQ(stored.samples, expected.samples) << workers << " workers";
        EXPECT_EQ(stored.warnings, expected.warnings) << workers << " workers";
    }
}

// The real ping-pong archives, with and without hardware counters: their
// messages, metric samples and states all load together, the same on one
// and on four workers, and as many as the library's printer lists.
class Otf2RealCombinedTest : public testing::TestWithParam<std::string> { };

std::uint64_t stateEvents(const std::vector<std::string>& states)
{
    std::uint64_t total = 0;
    for (const std::string& line : states)
        total += std::stoull(line.substr(line.rfind(' ') + 1));
    return total;
}

TEST_P(Otf2RealCombinedTest, LoadsMessagesMetricsAndStatesOnOneAndFourWorkers)
{
    const std::filesystem::path anchor = testsupport::realOtf2Archive(GetParam());
    if (anchor.empty())
        return;
    const auto printed = otf2realarchives::otf2PrintEvents(anchor);
    if (!printed) {
        testsupport::missingRealData("otf2-print listed no events");
        return;
    }

    const StoreReport one = loadInTree(1, anchor.string());
    EXPECT_EQ(one.events.messages.size(), printed->count("MPI_SEND")) << testing::PrintToString(one.events.messages);
    EXPECT_EQ(printed->count("MPI_RECV"), printed->count("MPI_SEND"));
    EXPECT_EQ(one.samples, printed->metricValues);
    // Each location's initial event, then one per enter and leave.
    EXPECT_EQ(stateEvents(one.states), one.states.size() + printed->count("ENTER") + printed->count("LEAVE"))
        << testing::PrintToString(one.states);
    EXPECT_TRUE(one.warnings.empty()) << testing::PrintToString(one.warnings);

    const StoreReport four = loadInTree(4, anchor.string());
    EXPECT_EQ(four.events.messages, one.events.messages);
    EXPECT_EQ(four.events.collectives, one.events.collectives);
    EXPECT_EQ(four.states, one.states);
    EXPECT_EQ(four.curves, one.curves);
    EXPECT_EQ(four.samples, one.samples);
    EXPECT_EQ(four.warnings, one.warnings);
}

INSTANTIATE_TEST_SUITE_P(Archives, Otf2RealCombinedTest, testing::Values("ping-pong-otf2", "ping-pong-otf2-papi"),
    otf2realarchives::archiveTestName);

} // namespace
