// The workers' per-group state, I/O and message timelines: one synthetic
// trace split over 1, 2 and 4 workers must give the same merged answers;
// hostile request sizes are refused before anything is allocated.

#include "worker/queries/GroupTimelines.h"

#include "worker/statedb/QueryLimits.h"
#include "worker/statedb/TdbStateTree.h"
#include "worker/store/OwnerRule.h"
#include "worker/store/WorkerDefinitionTables.h"

#include "GroupTimelinesTestSupport.h"
#include "TraceStoreTestSupport.h"

#include "serialization/CompressedSetWire.h"
#include "serialization/CtpError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <vector>

namespace {

using namespace grouptimelinestest;

// One worker's session holding the part of the trace it owns.
struct WorkerUnderTest {
    tracestoretest::Shipments shipments;
    std::unique_ptr<Worker::Session> session;
};

std::uint32_t ownerOf(std::int32_t location, std::uint32_t workers)
{
    static const OwnerRule rule;
    return rule.ownerOf(location, workers);
}

std::vector<std::unique_ptr<WorkerUnderTest>> loadSplit(const SyntheticTrace& trace, std::uint32_t workers)
{
    std::vector<std::unique_ptr<WorkerUnderTest>> result;
    for (std::uint32_t rank = 0; rank < workers; ++rank) {
        auto worker = std::make_unique<WorkerUnderTest>();
        worker->session = tracestoretest::recordingSession(workers, rank, worker->shipments);
        Worker::Session& s = *worker->session;
        // Definitions are global: every worker knows every location.
        for (std::int32_t l = 0; l < locationCount; ++l)
            s.locationTable().indexOf(l);
        for (std::int32_t f = 1; f <= 3; ++f)
            s.definitions().defineFunction(f, FunctionDefinition { label('f', f), "", 1, -1 });
        s.definitionTables().messageTypes.defineType(atomicType, Worker::MessageTypeTable::rmaAtomicKind, "atomic");
        s.definitionTables().io.defineParadigm(posixParadigm, "POSIX I/O", false, true);
        s.definitionTables().io.defineParadigm(mpiIoParadigm, "MPI I/O", true, false);
        s.ioEvents().defineFlag(50, "blocking");
        s.ioEvents().defineFlag(51, "collective");
        for (std::int32_t h = 1; h <= 3; ++h) {
            UniFmtTypes::IoHandleDefinition d;
            d.handle = h;
            d.name = label('h', h);
            d.paradigm = h == 3 ? mpiIoParadigm : posixParadigm;
            s.ioEvents().defineHandle(d);
        }

        for (std::int32_t l = 0; l < locationCount; ++l) {
            if (ownerOf(l, workers) != rank)
                continue;
            s.ownLocations().push_back(l);
            std::vector<std::int32_t> path;
            for (const Call& c : trace.calls[static_cast<std::size_t>(l)]) {
                if (c.enter) {
                    StateEventRecord r { l, c.time, c.function, -1, {} };
                    s.stackDatabase().addEnterEvent(r);
                } else {
                    StateEventRecord r { l, c.time, 0, -1, {} };
                    s.stackDatabase().addLeaveEvent(r);
                }
            }
        }
        for (const auto& m : trace.messages) {
            if (ownerOf(m.origin.location, workers) == rank)
                s.messages().addMessage(m);
        }
        for (const auto& e : trace.ioEvents) {
            if (ownerOf(e.location, workers) == rank)
                s.ioEvents().addEvent(e);
        }
        s.definitions().finalize();
        s.stackDatabase().finalize(100.0);
        result.push_back(std::move(worker));
    }
    return result;
}

std::unordered_map<std::int32_t, CompressedSet<int>> requestGroups()
{
    return {
        { 10, CompressedSet<int>::fromValues({ 0, 1, 2, 3 }) },
        { 11, CompressedSet<int>::fromValues({ 4, 5, 6, 7 }) },
        { 12, CompressedSet<int>::fromValues({ 0, 1, 2, 3, 4, 5, 6, 7 }) },
        { 13, CompressedSet<int>::fromValues({ 3 }) },
        // Only ids no worker defines.
        { 14, CompressedSet<int>::fromValues({ 100, 101 }) },
        // Every id: intersected with the own locations, never expanded.
        { 15, serialization::fullSet<int>() },
    };
}

Ctp::BaseHierarchicTimeline::TimelineRequest window(std::uint32_t width = 40)
{
    Ctp::BaseHierarchicTimeline::TimelineRequest w;
    w.startTime = 0.0;
    w.stopTime = 100.0;
    w.timelineWidth = width;
    w.locationGroups = requestGroups();
    return w;
}

// The boss's fold: the accumulated reply merges the next worker's.
template <typename Reply, typename Compute>
Reply foldWorkers(std::vector<std::unique_ptr<WorkerUnderTest>>& workers, Compute compute)
{
    Reply accumulated = compute(*workers.front()->session);
    for (std::size_t w = 1; w < workers.size(); ++w) {
        Reply next = compute(*workers[w]->session);
        if constexpr (std::is_same_v<Reply, Stp::StateTimeline::WorkerReply>)
            Stp::StateTimeline::merge(accumulated, next);
        else
            accumulated.merge(next);
    }
    return accumulated;
}

// Rows list the workers' shares one after the other: compare them in a
// canonical order.
void canonical(Stp::MessageTimeline::WorkerReply& reply)
{
    for (auto& [group, messages] : reply.timelines) {
        std::sort(messages.begin(), messages.end(), [](const auto& a, const auto& b) {
            return std::tie(a.origin.location, a.origin.time, a.tag)
                < std::tie(b.origin.location, b.origin.time, b.tag);
        });
    }
}

void canonical(Stp::IoTimeline::WorkerReply& reply)
{
    for (auto& [group, row] : reply.timelines) {
        std::sort(row.events.begin(), row.events.end(), [](const auto& a, const auto& b) {
            return std::tie(a.startTime, a.location, a.paradigm, a.eventIndex)
                < std::tie(b.startTime, b.location, b.paradigm, b.eventIndex);
        });
    }
}

class WorkerSplit : public testing::Test {
protected:
    SyntheticTrace trace;
};

TEST_F(WorkerSplit, StateTimelinesAgree)
{
    Ctp::StateTimeline::ClientRequest request;
    request.timeline = window();
    std::vector<Stp::StateTimeline::WorkerReply> merged;
    for (const std::uint32_t n : { 1u, 2u, 4u }) {
        auto workers = loadSplit(trace, n);
        std::size_t owning = 0;
        for (const auto& w : workers)
            owning += w->session->ownLocations().empty() ? 0 : 1;
        EXPECT_GE(owning, std::min<std::size_t>(n, 3)) << "the split spreads the locations";
        merged.push_back(foldWorkers<Stp::StateTimeline::WorkerReply>(
            workers, [&](Worker::Session& s) { return Worker::getStateTimeline(s, request); }));
    }
    const auto& one = merged.front();
    EXPECT_EQ(one.timelines.count(14), 0u);
    ASSERT_EQ(one.timelines.count(15), 1u);
    EXPECT_EQ(one.timelines.at(15), one.timelines.at(12)) << "the full-range group holds every location";
    // Group 13 holds location 3 alone: weights 1 in every segment.
    for (const auto& state : one.timelines.at(13))
        EXPECT_EQ(state.weights.entries.size(), 1u);
    // Pixel 8 (t = 20): locations 0-3 are in 2, 3, 2, 2.
    const auto& row = one.timelines.at(10);
    const auto at
        = std::upper_bound(row.begin(), row.end(), 8u, [](std::uint32_t p, const auto& s) { return p < s.start; }) - 1;
    EXPECT_EQ(at->weights.entries, (std::vector<std::pair<std::int32_t, std::uint64_t>> { { 2, 3 }, { 3, 1 } }));

    for (std::size_t k = 1; k < merged.size(); ++k) {
        EXPECT_EQ(merged[k], one) << "split " << k;
        const auto client = Stp::StateTimeline::toServerReply(merged[k], request);
        EXPECT_EQ(client, Stp::StateTimeline::toServerReply(one, request));
    }
}

TEST_F(WorkerSplit, IoTimelinesAgree)
{
    Ctp::IoTimeline::ClientRequest request;
    request.timeline = window(100);
    request.segmentCount = 10;
    request.includeCallLevel = true;
    request.maxIoEventsPerSegment = 3;
    request.ioFilter.typeFilter = CompressedSet<int>::fromValues({ 7 });
    std::vector<Stp::IoTimeline::WorkerReply> merged;
    for (const std::uint32_t n : { 1u, 2u, 4u }) {
        auto workers = loadSplit(trace, n);
        auto reply = foldWorkers<Stp::IoTimeline::WorkerReply>(
            workers, [&](Worker::Session& s) { return Worker::getIoTimeline(s, request); });
        for (auto& [group, row] : reply.timelines)
            row.finalize(request);
        canonical(reply);
        merged.push_back(std::move(reply));
    }
    const auto& one = merged.front();
    ASSERT_EQ(one.timelines.count(12), 1u);
    std::uint64_t operations = 0;
    for (const auto& burst : one.timelines.at(12).bursts)
        operations += burst.count;
    EXPECT_EQ(operations, trace.ioEvents.size());
    // Dense rows keep only bursts; the sparse row of one location keeps its
    // operations, with their call levels.
    EXPECT_TRUE(one.timelines.at(12).events.empty());
    ASSERT_FALSE(one.timelines.at(13).events.empty());
    for (const auto& event : one.timelines.at(13).events)
        EXPECT_GT(event.callLevel, 0u);
    for (std::size_t k = 1; k < merged.size(); ++k)
        EXPECT_EQ(merged[k], one) << "split " << k;
}

TEST_F(WorkerSplit, MessageTimelinesAgree)
{
    for (const double perSegment : { 10.0, 0.5 }) {
        Ctp::MessageTimeline::ClientRequest request;
        request.timeline = window(200);
        request.segmentCount = 20;
        request.includeCallLevel = true;
        request.maxMessagesPerSegment = perSegment;
        request.maxMessageCount = 1000;
        std::vector<Stp::MessageTimeline::WorkerReply> merged;
        for (const std::uint32_t n : { 1u, 2u, 4u }) {
            auto workers = loadSplit(trace, n);
            auto reply = foldWorkers<Stp::MessageTimeline::WorkerReply>(
                workers, [&](Worker::Session& s) { return Worker::getMessageTimeline(s, request); });
            reply.toServerReply(request);
            canonical(reply);
            merged.push_back(std::move(reply));
        }
        const auto& one = merged.front();
        std::uint64_t counted = 0;
        for (const auto& burst : one.burstTimelines.at(12))
            counted += burst.count;
        EXPECT_EQ(counted, trace.messages.size());
        if (perSegment < 1.0) {
            EXPECT_TRUE(one.timelines.empty()) << "dense segments leave only bursts";
        } else {
            ASSERT_EQ(one.timelines.at(12).size(), trace.messages.size());
            EXPECT_EQ(one.timelines.at(15).size(), trace.messages.size());
        }
        for (std::size_t k = 1; k < merged.size(); ++k)
            EXPECT_EQ(merged[k], one) << "split " << k << ", " << perSegment << " per segment";
    }
}

// ------------------------------------------------------ single worker

class OneWorker : public testing::Test {
protected:
    void SetUp() override { workers = loadSplit(trace, 1); }
    Worker::Session& session() { return *workers.front()->session; }

    SyntheticTrace trace;
    std::vector<std::unique_ptr<WorkerUnderTest>> workers;
};

TEST_F(OneWorker, CallLevelsAtTimes)
{
    // Location 1: f1 from 11, f2 from 16, f3 from 19 to 24, f2 left at 31.
    const std::vector<double> times = { 5, 11, 17, 20, 25, 40, 99 };
    const std::vector<std::uint32_t> levels = Worker::callLevelsAt(session(), 1, times, {}, 0);
    EXPECT_EQ(levels, (std::vector<std::uint32_t> { 1, 1, 2, 3, 2, 1, 1 }));
    const std::vector<bool> skip = { false, false, true, true, false, false, false };
    EXPECT_EQ(Worker::callLevelsAt(session(), 1, times, skip, 0), (std::vector<std::uint32_t> { 1, 1, 0, 0, 2, 1, 1 }));
    EXPECT_TRUE(Worker::callLevelsAt(session(), 1, {}, {}, 0).empty());
    EXPECT_TRUE(Worker::callLevelsAt(session(), 4711, times, {}, 0).empty()) << "unknown location";
    EXPECT_FALSE(session().locationTable().contains(4711)) << "a query adds no location";
}

TEST(TreeFormCallLevels, CountTheNodesUpToTheRoot)
{
    tracestoretest::Shipments shipments;
    auto session = tracestoretest::recordingSession(1, 0, shipments);
    session->locationTable().indexOf(0);
    session->ownLocations().push_back(0);
    session->definitions().defineFunction(1, FunctionDefinition { "f1", "", 1, -1 });
    session->definitions().defineFunction(2, FunctionDefinition { "f2", "", 1, -1 });
    session->definitions().defineCallingContext(100, 1, -1, 0, -1);
    session->definitions().defineCallingContext(101, 2, 100, 0, -1);
    session->setUseTreeForm();
    const std::vector<std::tuple<double, std::int32_t, std::uint8_t>> events
        = { { 10, 100, TdbStateTree::enterKind }, { 20, 101, TdbStateTree::enterKind },
              { 30, 101, TdbStateTree::leaveKind }, { 40, 100, TdbStateTree::leaveKind } };
    for (const auto& [time, context, kind] : events) {
        StateEventRecord record { 0, time, context, kind, {} };
        session->treeDatabase().addStateEvent(record);
    }
    session->definitions().finalize();
    session->treeDatabase().finalize(50);
    // Before the first event: the no-state context; a leave counts the node it leaves.
    EXPECT_EQ(Worker::callLevelsAt(*session, 0, { 5, 10, 25, 30, 45 }, {}, 0),
        (std::vector<std::uint32_t> { 1, 1, 2, 2, 1 }));
}

TEST_F(OneWorker, LocalLocationsIntersectTheSelection)
{
    EXPECT_EQ(Worker::localLocations(session(), serialization::fullSet<int>()).size(),
        static_cast<std::size_t>(locationCount));
    EXPECT_EQ(Worker::localLocations(session(), CompressedSet<int>::fromValues({ -5, 2, 3, 1000 })),
        (std::vector<std::int32_t> { 2, 3 }));
    const auto located = Worker::locationsWithGroups(session(), serialization::fullSet<int>(), requestGroups());
    EXPECT_EQ(located.at(3), (std::set<std::int32_t> { 10, 12, 13, 15 }));
}

TEST_F(OneWorker, AddTimelineToGroups)
{
    std::unordered_map<std::int32_t, std::vector<int>> table;
    Worker::addTimelineToGroups(table, {}, std::vector<int> { 1 });
    EXPECT_TRUE(table.empty());
    Worker::addTimelineToGroups(table, { 1, 2 }, std::vector<int> { 7 });
    EXPECT_EQ(table.at(1), table.at(2));
    try {
        Worker::addTimelineToGroups(table, { 3, 2 }, std::vector<int> { 7 });
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "A timeline for one of the groups already exists!");
    }
}

Ctp::MessageTimeline::ClientRequest messageRequest()
{
    Ctp::MessageTimeline::ClientRequest request;
    request.timeline = window(100);
    request.timeline.locationGroups = { { 1, CompressedSet<int>::fromValues({ 0 }) } };
    request.segmentCount = 10;
    return request;
}

TEST_F(OneWorker, MessageTimelineOfOneSender)
{
    auto request = messageRequest();
    request.includeCallLevel = true;
    const auto reply = Worker::getMessageTimeline(session(), request);
    const auto& messages = reply.timelines.at(1);
    ASSERT_EQ(messages.size(), 7u);
    // Location 0: sends at 12, 23, 34, 45, 56, 67 and the atomic at 95.
    EXPECT_EQ(messages[0].origin.time, 12);
    EXPECT_EQ(messages[0].destination.time, 13.5);
    EXPECT_EQ(messages[0].destination.size, 64u);
    EXPECT_EQ(messages[0].origin.size, 0u) << "point to point: the whole size is the destination's";
    EXPECT_EQ(messages[0].callLevel, 1u);
    EXPECT_EQ(messages[1].callLevel, 2u) << "sent inside f2";
    EXPECT_EQ(messages[2].attributes.at(7), 0.0);
    EXPECT_EQ(messages[5].destination.location, -1);
    EXPECT_EQ(messages[5].callLevel, 0u) << "no destination: level 0";
    EXPECT_EQ(messages[6].destination.size, 8u);
    EXPECT_EQ(messages[6].origin.size, 16u);
    const auto& bursts = reply.burstTimelines.at(1);
    ASSERT_EQ(bursts.size(), 10u);
    EXPECT_EQ(bursts[1], (Ctp::MessageTimeline::Burst { 0, 0, 1 }));
    EXPECT_EQ(bursts[0], (Ctp::MessageTimeline::Burst {}));
    EXPECT_EQ(bursts[2], (Ctp::MessageTimeline::Burst { 1, 1, 1 }));
}

TEST_F(OneWorker, MessageFiltersAndBoundaries)
{
    auto request = messageRequest();
    // Window [12, 67] in 5 segments of 11: sends at 12 (start), 23, 34, 45
    // and 56 (edges: the later segment, as the boss bins), 67 (end: last
    // segment).
    request.timeline.startTime = 12;
    request.timeline.stopTime = 67;
    request.segmentCount = 5;
    auto reply = Worker::getMessageTimeline(session(), request);
    std::vector<std::uint64_t> counts;
    for (const auto& burst : reply.burstTimelines.at(1))
        counts.push_back(burst.count);
    EXPECT_EQ(counts, (std::vector<std::uint64_t> { 1, 1, 1, 1, 2 }));

    request.messageFilter.receiverSelection = CompressedSet<int>::fromValues({ 1 });
    reply = Worker::getMessageTimeline(session(), request);
    EXPECT_EQ(reply.timelines.at(1).size(), 5u) << "the message without receiver is left out";
    request.includeMessagesWithoutDestination = true;
    reply = Worker::getMessageTimeline(session(), request);
    EXPECT_EQ(reply.timelines.at(1).size(), 6u);

    request.messageFilter.tagFilter = CompressedSet<int>::fromValues({ 0 });
    reply = Worker::getMessageTimeline(session(), request);
    EXPECT_EQ(reply.timelines.at(1).size(), 4u);

    // Two groups holding the sender count it twice against the limit.
    request = messageRequest();
    request.timeline.locationGroups
        = { { 1, CompressedSet<int>::fromValues({ 0 }) }, { 2, CompressedSet<int>::fromValues({ 0, 1 }) } };
    request.messageFilter.senderSelection = CompressedSet<int>::fromValues({ 0 });
    request.maxMessageCount = 13;
    reply = Worker::getMessageTimeline(session(), request);
    EXPECT_TRUE(reply.timelines.empty());
    EXPECT_EQ(reply.burstTimelines.at(2).size(), 10u);
    request.maxMessageCount = 14;
    reply = Worker::getMessageTimeline(session(), request);
    EXPECT_EQ(reply.messageCount(), 14u);
}

TEST_F(OneWorker, IoTimelineFilters)
{
    Ctp::IoTimeline::ClientRequest request;
    request.timeline = window(100);
    request.timeline.locationGroups
        = { { 1, CompressedSet<int>::fromValues({ 0 }) }, { 2, CompressedSet<int>::fromValues({ 0, 5 }) } };
    request.segmentCount = 4;
    request.maxIoEventsPerPixel = infinity;
    auto reply = Worker::getIoTimeline(session(), request);
    // Location 0: operations at 15, 28, 41, 54, 67; handles 1, 2, 3, 1, 2.
    ASSERT_EQ(reply.timelines.at(1).events.size(), 5u);
    EXPECT_EQ(reply.timelines.at(1).events[0].callLevel, 0u) << "no call levels unless asked";
    EXPECT_EQ(reply.timelines.at(2).events.size(), 10u);

    request.ioFilter.flagFilter = CompressedSet<int>::fromValues({ 51 });
    reply = Worker::getIoTimeline(session(), request);
    EXPECT_EQ(reply.timelines.at(1).events.size(), 4u);
    request.ioFilter.flagSelection = CompressedSet<int>::fromValues({ 50 });
    reply = Worker::getIoTimeline(session(), request);
    EXPECT_EQ(reply.timelines.at(1).events.size(), 3u) << "operations without flag 50 are not selected";

    request.ioFilter = {};
    request.ioFilter.paradigmSelection = CompressedSet<int>();
    reply = Worker::getIoTimeline(session(), request);
    EXPECT_TRUE(reply.timelines.empty());

    request.ioFilter = {};
    request.ioFilter.paradigmSelection = CompressedSet<int>::fromValues({ mpiIoParadigm });
    reply = Worker::getIoTimeline(session(), request);
    ASSERT_EQ(reply.timelines.at(1).events.size(), 1u);
    const auto& event = reply.timelines.at(1).events[0];
    EXPECT_EQ(event.handle, 3);
    EXPECT_EQ(event.paradigm, mpiIoParadigm);
    EXPECT_EQ(event.eventIndex, 0u);
    EXPECT_EQ(event.flags, (std::vector<std::int32_t> { 50 }));

    // Operations that start before the window are not events of it.
    request.ioFilter = {};
    request.timeline.startTime = 16;
    reply = Worker::getIoTimeline(session(), request);
    EXPECT_EQ(reply.timelines.at(1).events.size(), 4u);
    EXPECT_EQ(reply.timelines.at(1).events[0].attributes.at(8), 0.0);
}

TEST_F(OneWorker, IoDetailsByPosition)
{
    Ctp::IoDetails::ClientRequest request { 0, posixParadigm, 1 };
    auto reply = Worker::getIoDetails(session(), request);
    EXPECT_EQ(reply.request, request);
    EXPECT_EQ(reply.startTime, 28);
    EXPECT_EQ(reply.stopTime, 31);
    EXPECT_EQ(reply.handle, 2);
    EXPECT_EQ(reply.size, 2000u);
    EXPECT_TRUE(reply.flags.empty());
    EXPECT_EQ(reply.attributes.at(8), 0.0);

    request.eventIndex = 3;
    reply = Worker::getIoDetails(session(), request);
    EXPECT_EQ(reply.startTime, 67) << "the last valid index";
    EXPECT_EQ(reply.flags, (std::vector<std::int32_t> { 50 }));
    for (const std::int64_t index : { std::int64_t { 4 }, std::int64_t { -1 } }) {
        request.eventIndex = index;
        EXPECT_EQ(Worker::getIoDetails(session(), request), Ctp::IoDetails::ServerReply {}) << index;
    }
    EXPECT_EQ(Worker::getIoDetails(session(), { 0, 99, 0 }), Ctp::IoDetails::ServerReply {}) << "unknown paradigm";
    EXPECT_EQ(Worker::getIoDetails(session(), { 4711, posixParadigm, 0 }), Ctp::IoDetails::ServerReply {});
}

TEST(IoDetailsOwner, OnlyTheOwnerAnswersWithData)
{
    const SyntheticTrace trace;
    auto workers = loadSplit(trace, 4);
    for (std::int32_t location = 0; location < locationCount; ++location) {
        int answering = 0;
        for (const auto& w : workers) {
            const auto reply = Worker::getIoDetails(*w->session, { location, posixParadigm, 0 });
            answering += reply == Ctp::IoDetails::ServerReply {} ? 0 : 1;
        }
        EXPECT_EQ(answering, 1) << "location " << location;
    }
}

// ------------------------------------------------------ hostile sizes

struct HostileCase {
    const char* name;
    double start;
    double stop;
    std::uint32_t width;
    std::uint32_t segments;
    std::size_t groups;
    // Whether the state timeline, which has no segments, is concerned.
    bool state;
};

void PrintTo(const HostileCase& c, std::ostream* out)
{
    *out << c.name;
}

class HostileSizes : public OneWorker, public testing::WithParamInterface<HostileCase> { };

template <typename Call> void expectRefused(Call call)
{
    try {
        call();
        FAIL() << "accepted";
    } catch (const Ctp::Error& e) {
        EXPECT_EQ(e.type(), Ctp::Error::InvalidArgument);
        EXPECT_FALSE(std::string(e.what()).empty());
    }
}

TEST_P(HostileSizes, RefusedByEveryTimeline)
{
    const HostileCase& c = GetParam();
    Ctp::BaseHierarchicTimeline::TimelineRequest w;
    w.startTime = c.start;
    w.stopTime = c.stop;
    w.timelineWidth = c.width;
    for (std::size_t g = 0; g < c.groups; ++g)
        w.locationGroups.emplace(static_cast<std::int32_t>(g), serialization::fullSet<int>());

    Ctp::StateTimeline::ClientRequest state;
    state.timeline = w;
    Ctp::IoTimeline::ClientRequest io;
    io.timeline = w;
    io.segmentCount = c.segments;
    Ctp::MessageTimeline::ClientRequest messages;
    messages.timeline = w;
    messages.segmentCount = c.segments;

    if (c.state)
        expectRefused([&] { Worker::getStateTimeline(session(), state); });
    expectRefused([&] { Worker::getIoTimeline(session(), io); });
    expectRefused([&] { Worker::getMessageTimeline(session(), messages); });
}

INSTANTIATE_TEST_SUITE_P(Table, HostileSizes,
    testing::Values(HostileCase { "WidthAllOnes", 0, 100, 0xffffffffu, 4, 1, true },
        HostileCase { "SegmentsAllOnes", 0, 100, 100, 0xffffffffu, 1, false },
        HostileCase { "SegmentsJustAboveCap", 0, 100, 100, 65'537, 1, false },
        HostileCase { "GroupsTimesSegments", 0, 100, 100, 65'536, 257, false },
        HostileCase { "NaNStart", notANumber, 100, 100, 4, 1, true },
        HostileCase { "NaNStop", 0, notANumber, 100, 4, 1, true },
        HostileCase { "InfiniteStop", 0, infinity, 100, 4, 1, true },
        HostileCase { "NegativeInfiniteStart", -infinity, 0, 100, 4, 1, true },
        HostileCase { "WindowOverflows", -1.7e308, 1.7e308, 100, 4, 1, true }),
    [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

TEST_F(OneWorker, ZeroSizesGiveEmptyAnswers)
{
    // Zero sizes ask for nothing to draw: the answer is empty, not an error.
    Ctp::MessageTimeline::ClientRequest messages = messageRequest();
    messages.timeline.timelineWidth = 0;
    EXPECT_TRUE(Worker::getMessageTimeline(session(), messages).timelines.empty());
    messages = messageRequest();
    messages.segmentCount = 0;
    const auto noSegments = Worker::getMessageTimeline(session(), messages);
    EXPECT_TRUE(noSegments.timelines.at(1).empty());
    EXPECT_TRUE(noSegments.burstTimelines.at(1).empty());

    Ctp::IoTimeline::ClientRequest io;
    io.timeline = window(0);
    io.segmentCount = 4;
    for (const auto& [group, row] : Worker::getIoTimeline(session(), io).timelines)
        EXPECT_TRUE(row.events.empty() && row.bursts.empty());

    Ctp::StateTimeline::ClientRequest state;
    state.timeline = window(0);
    for (const auto& [group, row] : Worker::getStateTimeline(session(), state).timelines)
        EXPECT_TRUE(row.empty());

    // The largest accepted sizes work.
    Ctp::StateTimeline::ClientRequest wide;
    wide.timeline = window(QueryLimits::maxTimelineWidth);
    EXPECT_FALSE(Worker::getStateTimeline(session(), wide).timelines.at(12).empty());
}

} // namespace
