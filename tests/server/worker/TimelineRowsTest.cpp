// Merges of the message and I/O timeline rows that workers and the boss use.

#include "serialization/TimelineRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Ctp::MessageTimeline::Burst;

Ctp::MessageTimeline::Message message(double time, std::int32_t communicator = 1, std::int32_t tag = 1)
{
    Ctp::MessageTimeline::Message m;
    m.origin.time = time;
    m.communicator = communicator;
    m.tag = tag;
    return m;
}

TEST(MessageTimelineRows, BurstMerge)
{
    Burst a { 5, 7, 3 };
    a.merge(Burst { 5, 9, 2 });
    EXPECT_EQ(a, (Burst { 5, -2, 5 }));
    Burst empty;
    empty.merge(Burst { 4, 4, 1 });
    EXPECT_EQ(empty, (Burst { 4, 4, 1 }));
    Burst b { 4, 4, 1 };
    b.merge(Burst {});
    EXPECT_EQ(b, (Burst { 4, 4, 1 }));
}

TEST(MessageTimelineRows, ReplyMerge)
{
    Stp::MessageTimeline::WorkerReply a;
    a.timelines[1] = { message(1) };
    a.timelines[3] = { message(1) };
    Stp::MessageTimeline::WorkerReply b;
    b.timelines[2] = { message(2) };
    b.timelines[3] = { message(3) };
    a.merge(b);
    EXPECT_EQ(a.timelines.size(), 3u);
    ASSERT_EQ(a.timelines[3].size(), 2u);
    EXPECT_EQ(a.timelines[3][1].origin.time, 3) << "the target's messages first";

    // A bursts-only side drops every message; the bursts merge.
    Stp::MessageTimeline::WorkerReply dense;
    dense.burstTimelines[1] = { Burst { 1, 1, 40 } };
    a.burstTimelines[1] = { Burst { 1, 2, 1 }, Burst { 1, 1, 1 } };
    a.merge(dense);
    EXPECT_TRUE(a.timelines.empty());
    EXPECT_EQ(a.burstTimelines[1], (std::vector<Burst> { { 1, -2, 41 }, { 1, 1, 1 } }));
}

TEST(MessageTimelineRows, ToServerReply)
{
    Ctp::MessageTimeline::ClientRequest request;
    request.timeline.startTime = 0;
    request.timeline.stopTime = 10;
    request.segmentCount = 10;
    Stp::MessageTimeline::WorkerReply r;
    r.timelines[1] = { message(0), message(10), message(5, 2, 1) };
    r.toServerReply(request);
    const auto& bursts = r.burstTimelines.at(1);
    ASSERT_EQ(bursts.size(), 10u);
    EXPECT_EQ(bursts[0], (Burst { 1, 1, 1 }));
    EXPECT_EQ(bursts[9], (Burst { 1, 1, 1 })) << "the window's end is in the last segment";
    EXPECT_EQ(bursts[5], (Burst { 2, 1, 1 }));
    EXPECT_EQ(r.timelines.at(1).size(), 3u);

    Stp::MessageTimeline::WorkerReply outside;
    outside.timelines[1] = { message(10.5) };
    EXPECT_THROW(outside.toServerReply(request), std::invalid_argument);
    Stp::MessageTimeline::WorkerReply notANumber;
    notANumber.timelines[1] = { message(std::nan("")) };
    EXPECT_THROW(notANumber.toServerReply(request), std::invalid_argument);

    request.maxMessageCount = 100;
    Stp::MessageTimeline::WorkerReply many;
    many.timelines[1] = std::vector<Ctp::MessageTimeline::Message>(60, message(1));
    many.timelines[2] = std::vector<Ctp::MessageTimeline::Message>(40, message(2));
    Stp::MessageTimeline::WorkerReply tooMany = many;
    tooMany.timelines[2].push_back(message(2));
    many.toServerReply(request);
    tooMany.toServerReply(request);
    EXPECT_EQ(many.messageCount(), 100u);
    EXPECT_TRUE(tooMany.timelines.empty());
    EXPECT_EQ(tooMany.burstTimelines.at(2)[2].count, 41u);

    request.segmentCount = 0;
    Stp::MessageTimeline::WorkerReply none;
    none.timelines[1] = { message(99) };
    EXPECT_NO_THROW(none.toServerReply(request));
    EXPECT_TRUE(none.burstTimelines.at(1).empty());
}

using Ctp::IoTimeline::Io;

Io op(double start, double end, std::uint64_t size = 0, std::int32_t location = 1)
{
    Io io;
    io.location = location;
    io.startTime = start;
    io.endTime = end;
    io.size = size;
    io.count = 1;
    return io;
}

TEST(IoTimelineRows, IoMerge)
{
    Io burst;
    Io first = op(2, 5);
    burst.merge(first);
    EXPECT_EQ(burst.startTime, 2);
    EXPECT_EQ(burst.endTime, 5);
    Io second = op(3, 9);
    burst.merge(second);
    EXPECT_EQ(burst.startTime, 2);
    EXPECT_EQ(burst.endTime, 3) << "a summary spans the start times";
    EXPECT_EQ(burst.count, 2u);

    struct SizeCase {
        std::uint64_t a, b, merged;
    };
    for (const SizeCase c :
        { SizeCase { Io::unknownSize, 100, 100 }, SizeCase { 40, Io::unknownSize, 40 }, SizeCase { 40, 60, 100 } }) {
        Io x = op(0, 1, c.a);
        Io y = op(0, 1, c.b);
        x.merge(y);
        EXPECT_EQ(x.size, c.merged);
    }
    Io f1 = op(0, 1);
    f1.flags = { 1, 2 };
    Io f2 = f1;
    f1.merge(f2);
    EXPECT_EQ(f1.flags, (std::vector<std::int32_t> { 1, 2 }));
    Io f3 = op(0, 1);
    f3.flags = { 2, 1 };
    f1.merge(f3);
    EXPECT_TRUE(f1.flags.empty());
    Io other = op(0, 1, 0, 2);
    other.eventIndex = 4;
    f1.merge(other);
    EXPECT_EQ(f1.location, -2);
    EXPECT_EQ(f1.eventIndex, Io::noIndex);
}

Ctp::IoTimeline::ClientRequest ioRequest(std::uint32_t segments, double perSegment, double perPixel)
{
    Ctp::IoTimeline::ClientRequest q;
    q.timeline.startTime = 0;
    q.timeline.stopTime = 100;
    q.timeline.timelineWidth = 100;
    q.segmentCount = segments;
    q.maxIoEventsPerSegment = perSegment;
    q.maxIoEventsPerPixel = perPixel;
    return q;
}

TEST(IoTimelineRows, AddMergeFinalize)
{
    const auto q = ioRequest(4, 10, 2);
    Ctp::IoTimeline::Timeline row;
    Io a = op(1, 1);
    row.add(q, a);
    EXPECT_EQ(row.bursts.size(), 4u);
    EXPECT_EQ(row.events.size(), 1u);
    Io b = op(1, 3);
    row.add(q, b);
    EXPECT_EQ(row.events.size(), 1u) << "a burst of zero pixels has infinite density";
    EXPECT_EQ(row.bursts[0].count, 2u);

    // Three events one pixel apart: kept at 2 per pixel, dropped at 0.5.
    Ctp::IoTimeline::Timeline sparse;
    const auto loose = ioRequest(4, 10, 1e9);
    for (double t : { 30.0, 31.0, 32.0 }) {
        Io e = op(t, t + 0.5);
        sparse.add(loose, e);
    }
    ASSERT_EQ(sparse.events.size(), 3u);
    Ctp::IoTimeline::Timeline copy = sparse;
    sparse.finalize(ioRequest(4, 10, 2));
    EXPECT_EQ(sparse.events.size(), 3u);
    EXPECT_FALSE(sparse.isCollapsedBurst(1));
    copy.finalize(ioRequest(4, 10, 0.5));
    EXPECT_TRUE(copy.events.empty());
    EXPECT_TRUE(copy.isCollapsedBurst(1));
    EXPECT_THROW(copy.isCollapsedBurst(4), std::out_of_range);

    // Three operations spread over ten pixels (0.3 per pixel): a limit of
    // 0.5 per pixel keeps them, as add would have, though two of them lie
    // nine pixels apart; at 0.2 per pixel they fold into the burst.
    Ctp::IoTimeline::Timeline spread;
    for (double t : { 30.0, 31.0, 39.5 }) {
        Io e = op(t, t + 0.5);
        spread.add(loose, e);
    }
    Ctp::IoTimeline::Timeline spreadCopy = spread;
    spread.finalize(ioRequest(4, 10, 0.5));
    EXPECT_EQ(spread.events.size(), 3u);
    spreadCopy.finalize(ioRequest(4, 10, 0.2));
    EXPECT_TRUE(spreadCopy.events.empty());

    Ctp::IoTimeline::Timeline five;
    five.bursts.resize(5);
    Ctp::IoTimeline::Timeline four;
    four.bursts.resize(4);
    EXPECT_THROW(five.merge(std::move(four)), std::logic_error);

    Stp::IoTimeline::WorkerReply x;
    x.timelines[1] = sparse;
    Stp::IoTimeline::WorkerReply y;
    y.timelines[1] = sparse;
    y.timelines[2] = sparse;
    x.merge(y);
    EXPECT_EQ(x.timelines[1].events.size(), 6u);
    EXPECT_EQ(x.timelines[1].bursts[1].count, 6u);
    EXPECT_EQ(x.timelines[2].events.size(), 3u);
    // Two replies that claim the same operations twice: the finaliser finds more events than counted.
    x.timelines[1].bursts[1].count = 3;
    EXPECT_THROW(x.timelines[1].finalize(ioRequest(4, 10, 2)), std::logic_error);
}

} // namespace
