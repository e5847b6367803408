// The boss's folds of the state, message and I/O timeline replies and the
// one segment rule both the workers and the boss apply, on small hand-made
// replies whose expected results are worked out by hand.

#include "boss/merge/IoTimelineMerge.h"
#include "boss/merge/MessageTimelineMerge.h"
#include "boss/merge/StateTimelineMerge.h"

#include "serialization/CtpError.h"
#include "serialization/TimelineSegments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// ----------------------------------------------------------- segment rule

struct SegmentRow {
    const char* name;
    double start;
    double stop;
    std::uint32_t count;
    double time;
    std::uint32_t index;
    std::optional<std::uint32_t> checked;
};

class SegmentIndexTest : public testing::TestWithParam<SegmentRow> { };

TEST_P(SegmentIndexTest, FloorRuleOnBothSides)
{
    const SegmentRow& row = GetParam();
    EXPECT_EQ(serialization::segments::segmentIndex(row.start, row.stop, row.count, row.time), row.index);
    EXPECT_EQ(serialization::segments::segmentIndexChecked(row.start, row.stop, row.count, row.time), row.checked);

    // The records' own forms are the same rule, not a copy of it.
    Ctp::MessageTimeline::ClientRequest messages;
    messages.timeline.startTime = row.start;
    messages.timeline.stopTime = row.stop;
    messages.segmentCount = row.count;
    EXPECT_EQ(Ctp::MessageTimeline::segmentIndex(messages, row.time), row.index);
    EXPECT_EQ(Ctp::MessageTimeline::segmentIndexChecked(messages, row.time), row.checked);
    Ctp::IoTimeline::ClientRequest io;
    io.timeline = messages.timeline;
    io.segmentCount = row.count;
    EXPECT_EQ(Ctp::IoTimeline::segmentIndex(io, row.time), row.index);
}

INSTANTIATE_TEST_SUITE_P(Rows, SegmentIndexTest,
    testing::Values(SegmentRow { "WindowStart", 0, 10, 10, 0.0, 0, 0 },
        SegmentRow { "InnerEdgeOpensLaterSegment", 0, 10, 10, 1.0, 1, 1 },
        SegmentRow { "JustBeforeEdge", 0, 10, 10, 0.999, 0, 0 },
        SegmentRow { "EdgeOfSixteenths", 0, 100, 16, 62.5, 10, 10 },
        SegmentRow { "LastInnerEdge", 0, 100, 16, 93.75, 15, 15 },
        SegmentRow { "WindowEndInLastSegment", 0, 10, 10, 10.0, 9, 9 },
        SegmentRow { "AfterWindowEnd", 0, 10, 10, 10.5, 9, std::nullopt },
        SegmentRow { "BeforeWindowStart", 0, 10, 10, -1.0, 0, std::nullopt },
        SegmentRow { "NotANumber", 0, 10, 10, nan, 0, std::nullopt },
        SegmentRow { "PlusInfinity", 0, 10, 10, inf, 9, std::nullopt },
        SegmentRow { "MinusInfinity", 0, 10, 10, -inf, 0, std::nullopt },
        SegmentRow { "NoSegments", 0, 10, 0, 5.0, 0, std::nullopt }, SegmentRow { "EmptyWindow", 5, 5, 4, 5.0, 0, 0 },
        SegmentRow { "InfiniteWindow", 0, inf, 4, 5.0, 0, std::nullopt },
        SegmentRow { "NaNWindow", nan, 10, 4, 5.0, 0, std::nullopt },
        SegmentRow { "ShiftedWindowEdge", 20, 30, 4, 22.5, 1, 1 },
        SegmentRow { "ManySegmentsMiddleEdge", 0, 1, 65'536, 0.5, 32'768, 32'768 }),
    [](const testing::TestParamInfo<SegmentRow>& info) { return std::string(info.param.name); });

// --------------------------------------------------------- state timeline

using Weights = std::vector<std::pair<std::int32_t, std::uint64_t>>;

Stp::StateTimeline::State state(std::uint32_t start, Weights weights)
{
    Stp::StateTimeline::State s;
    s.start = start;
    s.weights.entries = std::move(weights);
    return s;
}

Stp::StateTimeline::WorkerReply stateReply(std::vector<std::pair<std::int32_t, Stp::StateTimeline::StateList>> rows)
{
    Stp::StateTimeline::WorkerReply reply;
    for (auto& [group, list] : rows)
        reply.timelines.emplace(group, std::move(list));
    return reply;
}

Ctp::StateTimeline::ClientRequest stateRequest(std::uint32_t width)
{
    Ctp::StateTimeline::ClientRequest request;
    request.timeline.startTime = 0.0;
    request.timeline.stopTime = 1.0;
    request.timeline.timelineWidth = width;
    request.functionFilterId = 4;
    return request;
}

std::vector<Ctp::StateTimelineEntry> entries(std::vector<std::pair<std::int32_t, std::uint32_t>> runs)
{
    std::vector<Ctp::StateTimelineEntry> result;
    for (const auto& [id, pixel] : runs)
        result.push_back({ id, pixel });
    return result;
}

// Group 10 holds a location on each of three workers, group 20 one on the
// second only; the first location idles (-1) before pixel 3.
std::vector<Stp::StateTimeline::WorkerReply> groupSpanningThreeWorkers()
{
    return {
        stateReply({ { 10, { state(0, { { -1, 1 } }), state(3, { { 1, 1 } }), state(8, { { -1, 1 } }) } } }),
        stateReply({ { 10, { state(0, { { -1, 1 } }), state(5, { { 2, 1 } }) } }, { 20, { state(0, { { 7, 1 } }) } } }),
        stateReply({ { 10, { state(0, { { -1, 1 } }), state(5, { { 1, 1 } }), state(9, { { -1, 1 } }) } } }),
    };
}

TEST(StateTimelineMerge, GroupAcrossWorkersCountsLocationsAndIdleCountsNothing)
{
    // Pixel by pixel over group 10:
    //   0-2 {-1:3}             -> -1 (idle)
    //   3-4 {-1:2, 1:1}        ->  1 (an idle location never wins)
    //   5-7 {1:2, 2:1}         ->  1
    //   8   {-1:1, 1:1, 2:1}   ->  2 (tie: the larger id)
    //   9-  {-1:2, 2:1}        ->  2
    const auto expected10 = entries({ { -1, 0 }, { 1, 3 }, { 1, 5 }, { 2, 8 }, { 2, 9 } });
    const auto expected20 = entries({ { 7, 0 } });

    // Every arrival order gives the same client reply.
    const std::vector<std::vector<int>> orders { { 0, 1, 2 }, { 2, 1, 0 }, { 1, 0, 2 }, { 1, 2, 0 } };
    for (const auto& order : orders) {
        std::vector<Stp::StateTimeline::WorkerReply> replies = groupSpanningThreeWorkers();
        Stp::StateTimeline::WorkerReply merged;
        for (const int k : order)
            Boss::Merge::merge(merged, std::move(replies[static_cast<std::size_t>(k)]));
        const Ctp::StateTimeline::ServerReply reply = Boss::Merge::makeServerReply(merged, stateRequest(20));
        ASSERT_EQ(reply.timelines.size(), 2u);
        EXPECT_EQ(reply.timelines.at(10).states, expected10) << order[0] << order[1] << order[2];
        EXPECT_EQ(reply.timelines.at(20).states, expected20);
        EXPECT_EQ(reply.request, stateRequest(20));
    }
}

TEST(StateTimelineMerge, ClientConversionPicksTheDominantState)
{
    struct Row {
        Weights weights;
        std::int32_t stateId;
    };
    const std::vector<Row> rows {
        { { { -1, 50 }, { 7, 0 } }, 7 },
        { { { 3, 10 }, { 5, 10 } }, 5 },
        { { { -1, 5 } }, -1 },
        { {}, -1 },
        { { { 2, 3 }, { -1, 9 }, { 4, 1 } }, 2 },
    };
    for (const Row& row : rows) {
        const auto merged = stateReply({ { 1, { state(0, row.weights) } } });
        const auto reply = Boss::Merge::makeServerReply(merged, stateRequest(4));
        EXPECT_EQ(reply.timelines.at(1).states, entries({ { row.stateId, 0 } }));
    }
}

TEST(StateTimelineMerge, RowsOutsideTheWidthAreRefused)
{
    const auto wide = stateReply({ { 1, { state(0, { { 1, 1 } }), state(4, { { 2, 1 } }) } } });
    EXPECT_NO_THROW(Boss::Merge::makeServerReply(wide, stateRequest(5)));
    EXPECT_THROW(Boss::Merge::makeServerReply(wide, stateRequest(4)), std::logic_error);
    const auto unordered = stateReply({ { 1, { state(2, { { 1, 1 } }), state(2, { { 2, 1 } }) } } });
    EXPECT_THROW(Boss::Merge::makeServerReply(unordered, stateRequest(5)), std::logic_error);
}

// ------------------------------------------------------- message timeline

Ctp::MessageTimeline::ClientRequest messageRequest(std::uint32_t segments, std::uint32_t maxMessages = 500)
{
    Ctp::MessageTimeline::ClientRequest request;
    request.timeline.startTime = 0.0;
    request.timeline.stopTime = 10.0;
    request.timeline.timelineWidth = 100;
    request.segmentCount = segments;
    request.maxMessageCount = maxMessages;
    return request;
}

Ctp::MessageTimeline::Message message(
    std::int32_t sender, double time, std::int32_t communicator = 0, std::int32_t tag = 0)
{
    Ctp::MessageTimeline::Message m;
    m.communicator = communicator;
    m.tag = tag;
    m.origin.location = sender;
    m.origin.time = time;
    m.destination.location = sender + 1;
    m.destination.time = time + 0.5;
    return m;
}

TEST(MessageTimelineMerge, BurstsFoldCommunicatorAndTag)
{
    using Burst = Ctp::MessageTimeline::Burst;
    struct Row {
        Burst target;
        Burst source;
        Burst merged;
    };
    const std::vector<Row> rows {
        { { 5, 7, 3 }, { 5, 9, 2 }, { 5, -2, 5 } },
        { { -1, -1, 0 }, { 4, 4, 1 }, { 4, 4, 1 } },
        { { 4, 4, 1 }, { -1, -1, 0 }, { 4, 4, 1 } },
        { { -2, 3, 4 }, { 6, 3, 1 }, { -2, 3, 5 } },
    };
    for (const Row& row : rows) {
        Stp::MessageTimeline::WorkerReply target;
        target.burstTimelines[1] = { row.target };
        Stp::MessageTimeline::WorkerReply source;
        source.burstTimelines[1] = { row.source };
        Boss::Merge::merge(target, std::move(source));
        EXPECT_EQ(target.burstTimelines.at(1), std::vector<Burst> { row.merged });
    }
}

TEST(MessageTimelineMerge, ServerReplyBinsByTheFloorRuleAndAppliesTheLimit)
{
    // Messages at 3.0 (an inner edge) and 10.0 (the window's end).
    Stp::MessageTimeline::WorkerReply first;
    first.timelines[1] = { message(2, 10.0, 1, 1), message(2, 3.0, 1, 2) };
    Stp::MessageTimeline::WorkerReply second;
    second.timelines[1] = { message(1, 3.0, 1, 2) };
    second.timelines[2] = { message(4, 0.5) };
    Boss::Merge::merge(first, std::move(second));

    const auto reply = Boss::Merge::makeServerReply(std::move(first), messageRequest(10));
    EXPECT_EQ(reply.request, messageRequest(10));
    const auto& bursts = reply.burstTimelines.at(1);
    ASSERT_EQ(bursts.size(), 10u);
    EXPECT_EQ(bursts[2].count, 0u);
    EXPECT_EQ(bursts[3], (Ctp::MessageTimeline::Burst { 1, 2, 2 }));
    EXPECT_EQ(bursts[9], (Ctp::MessageTimeline::Burst { 1, 1, 1 }));
    EXPECT_EQ(reply.burstTimelines.at(2)[0].count, 1u);
    // Ordered by send time, then sender, whatever the workers' order.
    const auto& list = reply.timelines.at(1);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].origin.location, 1);
    EXPECT_EQ(list[1].origin.location, 2);
    EXPECT_EQ(list[2].origin.time, 10.0);

    Stp::MessageTimeline::WorkerReply outside;
    outside.timelines[1] = { message(1, 10.5) };
    EXPECT_THROW(Boss::Merge::makeServerReply(std::move(outside), messageRequest(10)), std::invalid_argument);

    // No segments: nothing is binned, so nothing is refused either.
    Stp::MessageTimeline::WorkerReply noSegments;
    noSegments.timelines[1] = { message(1, 10.5) };
    const auto empty = Boss::Merge::makeServerReply(std::move(noSegments), messageRequest(0));
    EXPECT_TRUE(empty.burstTimelines.at(1).empty());
}

TEST(MessageTimelineMerge, MessageLimitAndBurstOnlyReplies)
{
    for (const std::uint32_t total : { 100u, 101u }) {
        Stp::MessageTimeline::WorkerReply a;
        Stp::MessageTimeline::WorkerReply b;
        for (std::uint32_t k = 0; k < total; ++k)
            (k % 2 == 0 ? a : b).timelines[static_cast<std::int32_t>(k % 3)].push_back(message(1, 0.05 * k));
        Boss::Merge::merge(a, std::move(b));
        const auto reply = Boss::Merge::makeServerReply(std::move(a), messageRequest(4, 100));
        EXPECT_EQ(reply.timelines.empty(), total > 100) << total;
        std::uint64_t counted = 0;
        for (const auto& [group, bursts] : reply.burstTimelines) {
            for (const auto& burst : bursts)
                counted += burst.count;
        }
        EXPECT_EQ(counted, total);
    }

    // A worker that kept only bursts takes every message out of the fold.
    Stp::MessageTimeline::WorkerReply withMessages;
    withMessages.timelines[1] = { message(1, 1.0) };
    withMessages.burstTimelines[1] = { { 0, 0, 1 }, {} };
    Stp::MessageTimeline::WorkerReply burstsOnly;
    burstsOnly.burstTimelines[1] = { {}, { 3, 3, 40 } };
    Boss::Merge::merge(withMessages, std::move(burstsOnly));
    EXPECT_TRUE(withMessages.timelines.empty());
    EXPECT_EQ(
        withMessages.burstTimelines.at(1), (std::vector<Ctp::MessageTimeline::Burst> { { 0, 0, 1 }, { 3, 3, 40 } }));
}

TEST(MessageTimelineMerge, ReplyDoesNotDependOnTheWorkersOrder)
{
    // Replies as workers send them, bursts built; their times are taken as
    // they come, a NaN included.
    const auto workerReply = [](std::vector<Ctp::MessageTimeline::Message> messages) {
        Stp::MessageTimeline::WorkerReply reply;
        reply.burstTimelines[1] = std::vector<Ctp::MessageTimeline::Burst>(4);
        reply.burstTimelines[1][0].count = messages.size();
        reply.timelines[1] = std::move(messages);
        return reply;
    };
    const std::vector<std::vector<Ctp::MessageTimeline::Message>> parts { { message(3, 2.0), message(1, nan) },
        { message(2, 2.0), message(5, 1.0, 4) }, { message(2, 2.0, 1), message(0, 9.0) } };
    // NaN never equals itself: the order is compared by sender and
    // communicator.
    const auto senders = [](const Stp::MessageTimeline::WorkerReply& reply) {
        std::vector<std::pair<std::int32_t, std::int32_t>> result;
        for (const auto& m : reply.timelines.at(1))
            result.emplace_back(m.origin.location, m.communicator);
        return result;
    };
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected { { 5, 4 }, { 2, 0 }, { 2, 1 }, { 3, 0 },
        { 0, 0 }, { 1, 0 } };
    for (const auto& order : std::vector<std::vector<int>> { { 0, 1, 2 }, { 2, 0, 1 }, { 1, 2, 0 } }) {
        Stp::MessageTimeline::WorkerReply merged;
        for (const int k : order)
            Boss::Merge::merge(merged, workerReply(parts[static_cast<std::size_t>(k)]));
        auto reply = Boss::Merge::makeServerReply(std::move(merged), messageRequest(4));
        ASSERT_EQ(reply.timelines.at(1).size(), 6u);
        EXPECT_EQ(reply.burstTimelines.at(1)[0].count, 6u);
        EXPECT_EQ(senders(reply), expected) << order[0] << order[1] << order[2];
    }
}

// ----------------------------------------------------- requests from outside

TEST(TimelineMerge, OversizedOrNonFiniteRequestsAreRefusedBeforeSizing)
{
    const auto refused = [](const auto& request) {
        try {
            Boss::Merge::checkRequest(request);
        } catch (const Ctp::Error& e) {
            return e.type() == Ctp::Error::InvalidArgument;
        }
        return false;
    };
    EXPECT_FALSE(refused(messageRequest(16)));
    EXPECT_TRUE(refused(messageRequest(0xffffffffu)));
    auto nanWindow = messageRequest(16);
    nanWindow.timeline.stopTime = nan;
    EXPECT_TRUE(refused(nanWindow));

    EXPECT_FALSE(refused(stateRequest(65'536)));
    EXPECT_TRUE(refused(stateRequest(65'537)));
    auto infiniteState = stateRequest(10);
    infiniteState.timeline.startTime = -inf;
    EXPECT_TRUE(refused(infiniteState));

    Ctp::IoTimeline::ClientRequest io;
    io.timeline.stopTime = 1.0;
    io.segmentCount = 70'000;
    EXPECT_TRUE(refused(io));

    // The client reply checks too: the bursts are sized from the request.
    Stp::MessageTimeline::WorkerReply reply;
    reply.timelines[1] = { message(1, 1.0) };
    EXPECT_THROW(Boss::Merge::makeServerReply(std::move(reply), messageRequest(0xffffffffu)), Ctp::Error);
}

// ----------------------------------------------------------- I/O timeline

using Io = Ctp::IoTimeline::Io;

Io operation(double start, double end, std::int32_t location = 1)
{
    Io io;
    io.location = location;
    io.paradigm = 3;
    io.eventIndex = 0;
    io.startTime = start;
    io.endTime = end;
    io.operation = 1;
    io.handle = 2;
    io.size = 10;
    io.count = 1;
    return io;
}

template <typename Change> Io operation(double start, double end, Change change)
{
    Io io = operation(start, end);
    change(io);
    return io;
}

struct IoMergeRow {
    const char* name;
    Io target;
    Io source;
    Io merged;
};

class IoMergeTest : public testing::TestWithParam<IoMergeRow> { };

TEST_P(IoMergeTest, FoldsLikeABurst)
{
    IoMergeRow row = GetParam();
    row.target.merge(row.source);
    EXPECT_EQ(row.target, row.merged);
}

INSTANTIATE_TEST_SUITE_P(Rows, IoMergeTest,
    testing::Values(IoMergeRow { "IntoEmptyBurst", Io {}, operation(2, 5), operation(2, 5) },
        IoMergeRow { "EmptySourceChangesNothing", operation(2, 5), Io {}, operation(2, 5) },
        IoMergeRow { "TwoSinglesSpanTheirStarts", operation(2, 5), operation(3, 9),
            operation(2, 3,
                [](Io& io) {
                    io.count = 2;
                    io.size = 20;
                }) },
        IoMergeRow { "SummaryKeepsLatestStart", operation(2, 3, [](Io& io) { io.count = 2; }), operation(1, 9),
            operation(1, 3,
                [](Io& io) {
                    io.count = 3;
                    io.size = 20;
                }) },
        IoMergeRow { "UnknownSizeTakesOther", operation(2, 5, [](Io& io) { io.size = Io::unknownSize; }),
            operation(2, 5, [](Io& io) { io.size = 100; }),
            operation(2, 2,
                [](Io& io) {
                    io.size = 100;
                    io.count = 2;
                }) },
        IoMergeRow { "KnownSizeIgnoresUnknown", operation(2, 5, [](Io& io) { io.size = 40; }),
            operation(2, 5, [](Io& io) { io.size = Io::unknownSize; }),
            operation(2, 2,
                [](Io& io) {
                    io.size = 40;
                    io.count = 2;
                }) },
        IoMergeRow { "DifferentIdsTurnMixed", operation(2, 5),
            operation(4, 6,
                [](Io& io) {
                    io.location = 2;
                    io.paradigm = 4;
                    io.eventIndex = 7;
                    io.operation = 0;
                    io.handle = 9;
                    io.callLevel = 3;
                }),
            operation(2, 4,
                [](Io& io) {
                    io.location = -2;
                    io.paradigm = -2;
                    io.eventIndex = Io::noIndex;
                    io.operation = -2;
                    io.handle = -2;
                    io.size = 20;
                    io.count = 2;
                }) },
        IoMergeRow { "EqualFlagsStay",
            operation(2, 5,
                [](Io& io) {
                    io.flags = { 1, 2 };
                }),
            operation(2, 5,
                [](Io& io) {
                    io.flags = { 1, 2 };
                }),
            operation(2, 2,
                [](Io& io) {
                    io.flags = { 1, 2 };
                    io.size = 20;
                    io.count = 2;
                }) },
        IoMergeRow { "ReorderedFlagsClear",
            operation(2, 5,
                [](Io& io) {
                    io.flags = { 1, 2 };
                }),
            operation(2, 5,
                [](Io& io) {
                    io.flags = { 2, 1 };
                }),
            operation(2, 2,
                [](Io& io) {
                    io.size = 20;
                    io.count = 2;
                }) },
        IoMergeRow { "DifferentAttributesClear",
            operation(2, 5,
                [](Io& io) {
                    io.attributes = { { 8, 1.0 } };
                }),
            operation(2, 5,
                [](Io& io) {
                    io.attributes = { { 8, 2.0 } };
                }),
            operation(2, 2,
                [](Io& io) {
                    io.size = 20;
                    io.count = 2;
                }) },
        IoMergeRow { "NaNStartKeepsTarget", operation(2, 5), operation(nan, nan),
            operation(2, 2,
                [](Io& io) {
                    io.size = 20;
                    io.count = 2;
                }) }),
    [](const testing::TestParamInfo<IoMergeRow>& info) { return std::string(info.param.name); });

Ctp::IoTimeline::ClientRequest ioRequest(std::uint32_t segments, double perSegment, double perPixel)
{
    Ctp::IoTimeline::ClientRequest request;
    request.timeline.startTime = 0.0;
    request.timeline.stopTime = 100.0;
    request.timeline.timelineWidth = 100;
    request.segmentCount = segments;
    request.maxIoEventsPerSegment = perSegment;
    request.maxIoEventsPerPixel = perPixel;
    return request;
}

TEST(IoTimelineMerge, AddKeepsSparseOperationsAndBurstsEverything)
{
    struct Row {
        const char* name;
        std::vector<Io> operations;
        double perPixel;
        std::size_t events;
        std::vector<std::uint64_t> counts;
    };
    const std::vector<Row> rows {
        // The first operation of a segment is always kept by itself.
        { "FirstOfSegment", { operation(30, 31) }, 0.5, 1, { 0, 1, 0, 0 } },
        // The second one lands in a burst spanning zero pixels: infinite
        // density, only bursted ...
        { "ZeroWidthBurst", { operation(30, 30), operation(31, 32) }, 0.5, 1, { 0, 2, 0, 0 } },
        // ... unless any density is allowed.
        { "InfiniteLimit", { operation(30, 30), operation(31, 32) }, inf, 2, { 0, 2, 0, 0 } },
        // The burst of a four-pixel operation has density 1/4.
        { "SparseEnough", { operation(30, 34), operation(40, 41) }, 0.5, 2, { 0, 2, 0, 0 } },
        { "TooDense", { operation(30, 34), operation(40, 41) }, 0.2, 1, { 0, 2, 0, 0 } },
        // An edge time opens the later segment; the window's end is in the last.
        { "EdgesByTheFloorRule", { operation(25, 26), operation(100, 100) }, 0.5, 2, { 0, 1, 0, 1 } },
    };
    for (const Row& row : rows) {
        Ctp::IoTimeline::Timeline timeline;
        const auto request = ioRequest(4, 10, row.perPixel);
        for (Io op : row.operations)
            timeline.add(request, op);
        EXPECT_EQ(timeline.events.size(), row.events) << row.name;
        ASSERT_EQ(timeline.bursts.size(), 4u) << row.name;
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(timeline.bursts[i].count, row.counts[i]) << row.name << " segment " << i;
    }

    Ctp::IoTimeline::Timeline untouched;
    Io op = operation(30, 31);
    untouched.add(ioRequest(0, 10, 0.5), op);
    EXPECT_TRUE(untouched.bursts.empty());
    EXPECT_TRUE(untouched.events.empty());
}

// One worker's row: the operations of one segment with their burst.
Stp::IoTimeline::WorkerReply ioReply(std::int32_t group, std::vector<Io> events, std::uint32_t segments)
{
    Stp::IoTimeline::WorkerReply reply;
    auto& row = reply.timelines[group];
    row.bursts.resize(segments);
    for (Io& event : events) {
        Io copy = event;
        const std::uint32_t i = Ctp::IoTimeline::segmentIndex(ioRequest(segments, 0, 0), event.startTime);
        row.bursts[i].merge(copy);
        row.events.push_back(event);
    }
    return reply;
}

TEST(IoTimelineMerge, ServerReplyKeepsOrDropsTheRunsOfEachBurst)
{
    struct Row {
        const char* name;
        // Per worker the start times of its operations, all in group 1.
        std::vector<std::vector<double>> starts;
        // Operations a worker kept in their burst only.
        std::vector<double> bursted;
        double perSegment;
        double perPixel;
        std::vector<double> kept;
    };
    const std::vector<Row> rows {
        // Three operations one pixel apart, from two workers.
        { "DenseRunStays", { { 42, 40 }, { 41 } }, {}, 10, 2, { 40, 41, 42 } },
        { "RunWiderThanLimitGoes", { { 40, 42 }, { 41 } }, {}, 10, 0.5, {} },
        { "TooManyForSegment", { { 40, 42 }, { 41 } }, {}, 2, 2, {} },
        { "SeparateSegmentsStay", { { 10 }, { 60 }, { 85 } }, {}, 10, 0.5, { 10, 60, 85 } },
        // Segment 0's burst has no event left; the run it looks for must not
        // reach into segment 2.
        { "LaterSegmentUnaffected", { { 10 }, { 60 } }, { 10 }, 10, 2, { 60 } },
        // A burst that stands for more operations than were sent.
        { "MissingEventsDropRun", { { 40, 41 } }, { 41 }, 10, 2, {} },
    };
    for (const Row& row : rows) {
        Stp::IoTimeline::WorkerReply merged;
        for (const auto& starts : row.starts) {
            std::vector<Io> ops;
            for (const double t : starts)
                ops.push_back(operation(t, t + 0.5, static_cast<std::int32_t>(t)));
            Boss::Merge::merge(merged, ioReply(1, std::move(ops), 4));
        }
        auto& events = merged.timelines.at(1).events;
        for (const double t : row.bursted)
            std::erase_if(events, [t](const Io& e) { return e.startTime == t; });
        const auto request = ioRequest(4, row.perSegment, row.perPixel);
        const auto reply = Boss::Merge::makeServerReply(std::move(merged), request);
        EXPECT_EQ(reply.request, request) << row.name;
        std::vector<double> kept;
        for (const Io& e : reply.timelines.at(1).events)
            kept.push_back(e.startTime);
        EXPECT_EQ(kept, row.kept) << row.name;
    }
}

TEST(IoTimelineMerge, InconsistentBurstListsAreRefused)
{
    // Worker rows of 4 and 5 bursts under one group.
    Stp::IoTimeline::WorkerReply four = ioReply(1, { operation(10, 11) }, 4);
    EXPECT_THROW(Boss::Merge::merge(four, ioReply(1, { operation(20, 21) }, 5)), std::logic_error);

    // A row whose bursts do not match the client's segment count.
    EXPECT_THROW(
        Boss::Merge::makeServerReply(ioReply(1, { operation(10, 11) }, 5), ioRequest(4, 10, 2)), std::logic_error);

    // More events in a segment than its burst counts.
    Stp::IoTimeline::WorkerReply overfull = ioReply(1, { operation(10, 11) }, 4);
    overfull.timelines.at(1).events.push_back(operation(12, 13));
    EXPECT_THROW(Boss::Merge::makeServerReply(std::move(overfull), ioRequest(4, 10, 2)), std::logic_error);
}

TEST(IoTimelineMerge, CollapsedBurstsAreTheOnesWithoutEvents)
{
    Stp::IoTimeline::WorkerReply merged = ioReply(1, { operation(10, 11), operation(60, 61), operation(61, 62) }, 4);
    const auto reply = Boss::Merge::makeServerReply(std::move(merged), ioRequest(4, 1, 2));
    const auto& row = reply.timelines.at(1);
    EXPECT_FALSE(row.isCollapsedBurst(0));
    EXPECT_FALSE(row.isCollapsedBurst(1));
    EXPECT_TRUE(row.isCollapsedBurst(2));
    EXPECT_FALSE(row.isCollapsedBurst(3));
    EXPECT_THROW(row.isCollapsedBurst(4), std::out_of_range);
}

TEST(IoDetailsMerge, TheOwnersReplyWins)
{
    Ctp::IoDetails::ClientRequest request { 3, 4, 1 };
    Ctp::IoDetails::ServerReply owner;
    owner.request = request;
    owner.startTime = 2.0;
    owner.stopTime = 3.0;
    owner.type = 1;
    for (const bool ownerFirst : { true, false }) {
        Ctp::IoDetails::ServerReply merged;
        Boss::Merge::merge(merged, Ctp::IoDetails::ServerReply {});
        if (ownerFirst)
            Boss::Merge::merge(merged, Ctp::IoDetails::ServerReply(owner));
        Boss::Merge::merge(merged, Ctp::IoDetails::ServerReply {});
        if (!ownerFirst)
            Boss::Merge::merge(merged, Ctp::IoDetails::ServerReply(owner));
        EXPECT_EQ(Boss::Merge::makeServerReply(std::move(merged), request), owner);
    }
    EXPECT_EQ(Boss::Merge::makeServerReply({}, request).request, request);
}

} // namespace
