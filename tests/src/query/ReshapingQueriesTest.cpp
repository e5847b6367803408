// The call-tree and collective-operation timeline queries: the replies are
// rebuilt into trees and operation groups, broken replies are delivered as
// unsuccessful instead of crashing or being cached.

#include "query/CallTreeQuery.h"
#include "query/CollectiveOperationTimelineQuery.h"

#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"
#include "serialization/WirePacker.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

template <typename Query> class Keeper : public Query::Receiver {
public:
    void receive(typename Query::Data&& data) override { kept = std::move(data); }
    std::optional<typename Query::Data> kept;
};

BaseQueryData okHeader()
{
    BaseQueryData header;
    header.success = true;
    header.transactionId = 4;
    header.queryId = 2;
    return header;
}

template <typename Record> UniParListC replyWith(const Record& record)
{
    UniParListC reply;
    reply.insert(Ctp::ReplyKey::Status, std::uint32_t { 0 });
    reply.insert(Ctp::ReplyKey::Payload, record);
    return reply;
}

CallTreeRecord node(std::uint32_t depth, std::int32_t function)
{
    CallTreeRecord record;
    record.depth = depth;
    record.state = function;
    return record;
}

template <typename Query>
typename Query::Data ask(Query& query, const UniParListC& reply, BaseQueryData header = okHeader())
{
    Keeper<Query>* keeper = static_cast<Keeper<Query>*>(query.receiver());
    query.receiveReply(reply, header);
    EXPECT_TRUE(keeper->kept.has_value());
    return keeper->kept ? std::move(*keeper->kept) : typename Query::Data {};
}

TEST(CallTreeQueryTest, RequestCarriesItsFields)
{
    Ctp::CallTree::ClientRequest request;
    request.startTime = 1.5;
    request.stopTime = 9.0;
    request.locations = CompressedSet<int>::fromValues({ 2, 3 });
    request.functionFilterId = 7;
    request.eventMode = 1;
    const CallTreeQuery query(nullptr, request);
    EXPECT_TRUE(query.isCacheable());
    for (const bool compress : { false, true }) {
        const UniParListC list = query.writeRequest(compress);
        EXPECT_EQ(list.isCompressed(), compress);
        EXPECT_EQ(list.find<std::uint32_t>(Ctp::RequestKey::Command), 359u);
        EXPECT_EQ(dynamic_cast<const MsgPack&>(list.at(Ctp::RequestKey::Payload)).as<Ctp::CallTree::ClientRequest>(),
            request);
    }
}

TEST(CallTreeQueryTest, TreeIsRebuiltFromTheDepthFirstList)
{
    Keeper<CallTreeQuery> keeper;
    CallTreeQuery query(&keeper, {});
    Stp::CallTree::WorkerReply reply;
    // root, a (depth 1, 5), b (depth 2, 7), c (depth 1, 7), d (depth 2, 5),
    // e (depth 3, 7), f (depth 1, 5): jumps back by two levels too.
    reply.callTree = { node(0, -1), node(1, 5), node(2, 7), node(1, 7), node(2, 5), node(3, 7), node(1, 5) };
    reply.callTree[1].invocations = { 3.9, 10.2 };
    reply.callTree[1].sampleHits = { -2.7, 4.0 };
    reply.callTree[1].inclusiveTime = { 0.25, 0.5 };
    reply.callTree[1].exclusiveTime = { 0.125, 0.375 };
    const CallTreeData data = ask(query, replyWith(reply));
    ASSERT_TRUE(data.success) << data.message;
    EXPECT_EQ(data.transactionId, 4u);
    EXPECT_EQ(data.queryId, 2);
    EXPECT_EQ(data.nodes.size(), 6);
    EXPECT_FALSE(data.nodes.contains(0));
    EXPECT_EQ(data.nodes[1], (CallTreeNode { 5, 3, 10, -2, 4, 0.25, 0.5, 0.125, 0.375 }));
    EXPECT_EQ(data.roots, (QList<int> { 1, 3, 6 }));
    EXPECT_EQ(data.children[1], QList<int> { 2 });
    EXPECT_EQ(data.children[3], QList<int> { 4 });
    EXPECT_EQ(data.children[4], QList<int> { 5 });
    EXPECT_FALSE(data.children.contains(2));
    EXPECT_EQ(data.callees[-1], (QMap<int, int> { { 5, 2 }, { 7, 1 } }));
    EXPECT_EQ(data.callees[5], (QMap<int, int> { { 7, 2 } }));
    EXPECT_EQ(data.callees[7], (QMap<int, int> { { 5, 1 } }));
    EXPECT_EQ(data.callers[7], (QMap<int, int> { { -1, 1 }, { 5, 2 } }));
    EXPECT_EQ(data.callers[5], (QMap<int, int> { { -1, 2 }, { 7, 1 } }));
}

TEST(CallTreeQueryTest, EmptyRangesAndOutOfRangeValuesAreClamped)
{
    Keeper<CallTreeQuery> keeper;
    CallTreeQuery query(&keeper, {});
    Stp::CallTree::WorkerReply reply;
    reply.callTree = { node(0, -1), node(1, 3) };
    // Left at the empty range: (largest double, its negative).
    reply.callTree[1].sampleHits = { std::numeric_limits<double>::quiet_NaN(), 1e12 };
    const CallTreeData data = ask(query, replyWith(reply));
    ASSERT_TRUE(data.success) << data.message;
    const CallTreeNode& n = data.nodes[1];
    EXPECT_EQ(n.invocationsMin, std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(n.invocationsMax, std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(n.sampleHitsMin, 0);
    EXPECT_EQ(n.sampleHitsMax, std::numeric_limits<std::int32_t>::max());
}

TEST(CallTreeQueryTest, NodeWithoutFunctionIsMinusOne)
{
    // A node map written by hand: only "CD", the pair "IC" with one element.
    std::vector<char> bytes;
    WireBuffer buffer(bytes);
    WirePacker packer(buffer);
    packer.pack_map(2);
    packer.pack(std::string("Request"));
    packer.pack(Ctp::CallTree::ClientRequest {});
    packer.pack(std::string("CallTree"));
    packer.pack_array(2);
    packer.pack_map(1);
    packer.pack(std::string("CD"));
    packer.pack(0);
    packer.pack_map(2);
    packer.pack(std::string("CD"));
    packer.pack(1);
    packer.pack(std::string("IC"));
    packer.pack_array(1);
    packer.pack(6);
    UniParListC reply;
    reply.insert(Ctp::ReplyKey::Status, std::uint32_t { 0 });
    reply.get(Ctp::ReplyKey::Payload).setEncoded(bytes.data(), bytes.size());

    Keeper<CallTreeQuery> keeper;
    CallTreeQuery query(&keeper, {});
    const CallTreeData data = ask(query, reply);
    ASSERT_TRUE(data.success) << data.message;
    EXPECT_EQ(data.nodes[1].function, -1);
    EXPECT_EQ(data.nodes[1].invocationsMin, 6);
    EXPECT_EQ(data.callees[-1][-1], 1);
}

// Lists a peer may send that break the depth-first rebuild, and replies that
// cannot be read: each reaches the receiver unsuccessful and empty, and is
// marked unreadable so that the connection does not cache it.
TEST(CallTreeQueryTest, BrokenRepliesAreDeliveredUnsuccessful)
{
    struct Row {
        const char* name;
        std::vector<std::uint32_t> depths; // of the nodes after the root
        bool payload = true;
    };
    const std::vector<Row> rows {
        { "jump by two levels", { 1, 3 } },
        { "first node deeper than one", { 2 } },
        { "depth zero after the root", { 1, 0 } },
        { "depth beyond 32 bits signed", { 1, 0x80000000u } },
        { "no payload", {}, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Stp::CallTree::WorkerReply reply;
        reply.callTree.push_back(node(0, -1));
        for (const std::uint32_t depth : row.depths)
            reply.callTree.push_back(node(depth, 1));
        UniParListC list = replyWith(reply);
        if (!row.payload)
            list.erase(Ctp::ReplyKey::Payload);
        Keeper<CallTreeQuery> keeper;
        CallTreeQuery query(&keeper, {});
        const CallTreeData data = ask(query, list);
        EXPECT_FALSE(data.success);
        EXPECT_FALSE(data.message.empty());
        EXPECT_TRUE(data.nodes.isEmpty());
        EXPECT_TRUE(data.roots.isEmpty());
        EXPECT_TRUE(data.callees.isEmpty());
        EXPECT_FALSE(query.replyReadable());
    }
}

Ctp::CollectiveOperationTimeline::Operation operation(
    std::int32_t communicator, std::uint64_t id, std::int32_t type, double start, double stop)
{
    return { communicator, id, type, start, stop };
}

TEST(CollectiveOperationTimelineQueryTest, OperationsAreGroupedAndShifted)
{
    Ctp::CollectiveOperationTimeline::ClientRequest request;
    request.timeline.startTime = 1.0;
    request.timeline.stopTime = 2.0;
    request.timeline.timelineWidth = 300;
    request.timeline.locationGroups.emplace(4, CompressedSet<int>::fromValues({ 1, 2 }));
    request.segmentCount = 30;
    request.maxOperationsPerSegment = 3;
    request.filter.typeFilter = CompressedSet<int>::fromValues({ 8 });
    Keeper<CollectiveOperationTimelineQuery> keeper;
    CollectiveOperationTimelineQuery query(&keeper, request, 100.0);
    EXPECT_TRUE(query.isCacheable());
    const UniParListC written = query.writeRequest(true);
    EXPECT_EQ(written.find<std::uint32_t>(Ctp::RequestKey::Command), 417u);
    EXPECT_EQ(dynamic_cast<const MsgPack&>(written.at(Ctp::RequestKey::Payload))
                  .as<Ctp::CollectiveOperationTimeline::ClientRequest>(),
        request);

    Ctp::CollectiveOperationTimeline::ServerReply reply;
    reply.request = request;
    reply.timelines[0] = { operation(1, 10, 3, 5.0, 7.0), operation(2, 10, 4, 1.0, 2.0) };
    // The same operation seen by another timeline, with another type.
    reply.timelines[1] = { operation(1, 10, 9, 6.0, 8.0) };
    reply.burstTimelines[1] = { { 1, 3, 2, 17 } };
    const CollectiveOperationTimelineData data = ask(query, replyWith(reply));
    ASSERT_TRUE(data.success) << data.message;
    EXPECT_EQ(data.request, request);
    EXPECT_EQ(data.burstTimelines, reply.burstTimelines);
    ASSERT_EQ(data.operations.size(), 2u);
    // Ordered by communicator, then id.
    EXPECT_EQ(data.operations.begin()->first, (CollectiveOperationKey { 1, 10 }));
    const CollectiveOperationEntry& shared = data.operations.at({ 1, 10 });
    ASSERT_EQ(shared.participants.size(), 2);
    // The timelines come in hash order: the first met keeps its type.
    const bool zeroFirst = shared.participants[0].timeline == 0;
    EXPECT_EQ(shared.type, zeroFirst ? 3 : 9);
    const CollectiveParticipant fromZero = shared.participants[zeroFirst ? 0 : 1];
    const CollectiveParticipant fromOne = shared.participants[zeroFirst ? 1 : 0];
    EXPECT_EQ(fromZero, (CollectiveParticipant { 0, 105.0, 107.0 }));
    EXPECT_EQ(fromOne, (CollectiveParticipant { 1, 106.0, 108.0 }));
    EXPECT_EQ(data.operations.at({ 2, 10 }).participants,
        QList<CollectiveParticipant> { (CollectiveParticipant { 0, 101.0, 102.0 }) });
}

TEST(ReshapingQueriesTest, UnsuccessfulRepliesAreDeliveredWithoutReading)
{
    BaseQueryData failed = okHeader();
    failed.success = false;
    failed.type = 4;
    failed.message = "no trace";
    // The payload is not even looked at.
    UniParListC reply;
    reply.insert(Ctp::ReplyKey::Payload, std::string("garbage"));

    Keeper<CallTreeQuery> treeKeeper;
    CallTreeQuery tree(&treeKeeper, {});
    const CallTreeData treeData = ask(tree, reply, failed);
    EXPECT_FALSE(treeData.success);
    EXPECT_EQ(treeData.type, 4);
    EXPECT_EQ(treeData.message, "no trace");
    EXPECT_TRUE(treeData.nodes.isEmpty());
    EXPECT_TRUE(tree.replyReadable());

    Keeper<CollectiveOperationTimelineQuery> timelineKeeper;
    CollectiveOperationTimelineQuery timeline(&timelineKeeper, {});
    const CollectiveOperationTimelineData timelineData = ask(timeline, reply, failed);
    EXPECT_FALSE(timelineData.success);
    EXPECT_EQ(timelineData.transactionId, 4u);
    EXPECT_TRUE(timelineData.operations.empty());
    EXPECT_TRUE(timelineData.burstTimelines.empty());

    // Successful but unreadable: unsuccessful, nothing half-filled.
    const CollectiveOperationTimelineData unreadable = ask(timeline, reply);
    EXPECT_FALSE(unreadable.success);
    EXPECT_TRUE(unreadable.operations.empty());
    EXPECT_FALSE(timeline.replyReadable());
}

} // namespace
