// The align-trace query as the client writes and reads it, and the query
// managers that hand each reply to its handler, against a recording
// connection.

#include "query/AlignTraceQuery.h"

#include "serialization/MsgPack.h"

#include <msgpack.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Packer = msgpack::packer<msgpack::sbuffer>;

Ctp::AlignTrace::ClientRequest alignRequest(
    std::int32_t location, double stopTime, std::unordered_map<std::int32_t, std::uint64_t> counts = {})
{
    Ctp::AlignTrace::ClientRequest request;
    request.location = location;
    request.stopTime = stopTime;
    request.stateInvocations = std::move(counts);
    return request;
}

// A successful reply whose payload the packer writes as it stands.
UniParListC alignReply(const std::function<void(Packer&)>& pack)
{
    msgpack::sbuffer buffer;
    Packer packer(buffer);
    pack(packer);
    MsgPack payload;
    payload.setEncoded(buffer.data(), buffer.size());
    UniParListC reply(UniParListC::plainVersion);
    reply.insert(Ctp::ReplyKey::Command, static_cast<std::uint32_t>(Ctp::ALIGN_TRACE));
    reply.insert(Ctp::ReplyKey::Status, 0u);
    reply.insert(Ctp::ReplyKey::Payload, payload);
    return reply;
}

// A payload of one key and its value.
template <typename T> std::function<void(Packer&)> onlyKey(const char* key, T value)
{
    return [key, value](Packer& p) {
        p.pack_map(1);
        p.pack(key);
        p.pack(value);
    };
}

UniParListC alignReply(const Ctp::AlignTrace::ServerReply& record)
{
    UniParListC reply(UniParListC::plainVersion);
    reply.insert(Ctp::ReplyKey::Status, 0u);
    reply.insert(Ctp::ReplyKey::Payload, record);
    return reply;
}

BaseQueryData replyHeader(bool success, transaction_t transaction = 1)
{
    BaseQueryData header;
    header.success = success;
    header.transactionId = transaction;
    header.queryId = 0;
    return header;
}

// Receives the one reply of a query run on its own.
class SingleReceiver : public AlignTraceQuery::Receiver {
public:
    void receive(AlignTraceData&& data) override { received.push_back(std::move(data)); }
    using AlignTraceQuery::Receiver::receive;

    std::vector<AlignTraceData> received;
};

AlignTraceData readThrough(const UniParListC& reply, bool success = true)
{
    SingleReceiver receiver;
    AlignTraceQuery query(&receiver);
    query.receiveReply(UniParListC(reply.serialize(), 0), replyHeader(success));
    EXPECT_EQ(receiver.received.size(), 1u);
    return receiver.received.empty() ? AlignTraceData {} : receiver.received.front();
}

void expectDefaults(const AlignTraceData& data)
{
    EXPECT_EQ(data.location, -1);
    EXPECT_EQ(data.stopTime, 0.0);
    EXPECT_TRUE(data.stateInvocations.empty());
}

// ------------------------------------------------------------- request

TEST(AlignTraceRequest, WrittenAsAMapOfThreeKeysInBothVersions)
{
    const AlignTraceQuery query(nullptr, alignRequest(-1, 2.5, { { -3, 7 } }));
    EXPECT_TRUE(query.isCacheable());
    for (const bool compress : { false, true }) {
        const UniParListC received(query.writeRequest(compress).serialize(), 0);
        EXPECT_EQ(received.version(), compress ? UniParListC::compressedVersion : UniParListC::plainVersion);
        EXPECT_EQ(dynamic_cast<const MsgPack&>(received.at(Ctp::RequestKey::Command)).as<std::uint32_t>(), 512u);
        const MsgPack& payload = dynamic_cast<const MsgPack&>(received.at(Ctp::RequestKey::Payload));
        EXPECT_EQ(dynamic_cast<const CompressedMsgPack*>(&payload) != nullptr, compress);
        const msgpack::object& map = payload.object();
        ASSERT_EQ(map.type, msgpack::type::MAP);
        ASSERT_EQ(map.via.map.size, 3u);
        const msgpack::object_kv* pairs = map.via.map.ptr;
        EXPECT_EQ(pairs[0].key.as<std::string>(), "Location");
        EXPECT_EQ(pairs[0].val.type, msgpack::type::NEGATIVE_INTEGER);
        EXPECT_EQ(pairs[1].key.as<std::string>(), "StopTime");
        EXPECT_EQ(pairs[1].val.type, msgpack::type::FLOAT64);
        EXPECT_EQ(pairs[2].key.as<std::string>(), "StateInvocations");
        ASSERT_EQ(pairs[2].val.type, msgpack::type::MAP);
        ASSERT_EQ(pairs[2].val.via.map.size, 1u);
        EXPECT_EQ(pairs[2].val.via.map.ptr[0].key.type, msgpack::type::NEGATIVE_INTEGER);
        EXPECT_EQ(pairs[2].val.via.map.ptr[0].val.type, msgpack::type::POSITIVE_INTEGER);
        EXPECT_EQ(payload.as<Ctp::AlignTrace::ClientRequest>(), query.request());
    }
}

TEST(AlignTraceRequest, NoCountsStillWriteTheEmptyMap)
{
    const UniParListC list = AlignTraceQuery(nullptr, alignRequest(4, 10.0)).writeRequest(false);
    const msgpack::object& map = dynamic_cast<const MsgPack&>(list.at(Ctp::RequestKey::Payload)).object();
    ASSERT_EQ(map.via.map.size, 3u);
    EXPECT_EQ(map.via.map.ptr[0].val.type, msgpack::type::POSITIVE_INTEGER);
    EXPECT_EQ(map.via.map.ptr[2].val.type, msgpack::type::MAP);
    EXPECT_EQ(map.via.map.ptr[2].val.via.map.size, 0u);
}

// --------------------------------------------------------------- reply

TEST(AlignTraceReply, ReadByNameWithDefaults)
{
    const struct {
        const char* name;
        std::function<void(Packer&)> pack;
        std::int32_t location;
        double stopTime;
        std::unordered_map<std::int32_t, std::uint64_t> counts;
    } rows[] = {
        { "all three, reordered, with an unknown key",
            [](Packer& p) {
                p.pack_map(4);
                p.pack("StateInvocations");
                p.pack_map(2);
                p.pack(3);
                p.pack(10u);
                p.pack(-2);
                p.pack(0u);
                p.pack("Extra");
                p.pack("ignored");
                p.pack("StopTime");
                p.pack(12.5);
                p.pack("Location");
                p.pack(6);
            },
            6, 12.5, { { 3, 10 }, { -2, 0 } } },
        { "no StopTime", onlyKey("Location", 2), 2, 0.0, {} },
        { "no Location", onlyKey("StopTime", 1.5), -1, 1.5, {} },
        { "an integer time and the smallest location",
            [](Packer& p) {
                p.pack_map(2);
                p.pack("StopTime");
                p.pack(40);
                p.pack("Location");
                p.pack(std::numeric_limits<std::int32_t>::min());
            },
            std::numeric_limits<std::int32_t>::min(), 40.0, {} },
        { "a float time", onlyKey("StopTime", 0.5f), -1, 0.5, {} },
        { "a repeated count keeps the later value",
            [](Packer& p) {
                p.pack_map(1);
                p.pack("StateInvocations");
                p.pack_map(2);
                p.pack(5);
                p.pack(1u);
                p.pack(5);
                p.pack(9u);
            },
            -1, 0.0, { { 5, 9 } } },
        { "an empty map", [](Packer& p) { p.pack_map(0); }, -1, 0.0, {} },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const AlignTraceData data = readThrough(alignReply(row.pack));
        EXPECT_TRUE(data.success);
        EXPECT_EQ(data.location, row.location);
        EXPECT_EQ(data.stopTime, row.stopTime);
        EXPECT_EQ(data.stateInvocations, row.counts);
    }
}

TEST(AlignTraceReply, MalformedPayloadFailsOnlyItsQuery)
{
    const struct {
        const char* name;
        std::function<void(Packer&)> pack;
    } rows[] = {
        { "not a map", [](Packer& p) { p.pack_array(0); } },
        { "a key that is no text",
            [](Packer& p) {
                p.pack_map(1);
                p.pack(1);
                p.pack(2);
            } },
        { "a location beyond 32 bits", onlyKey("Location", std::int64_t { 1 } << 31) },
        { "a time as text", onlyKey("StopTime", "soon") },
        { "a negative count",
            [](Packer& p) {
                p.pack_map(1);
                p.pack("StateInvocations");
                p.pack_map(1);
                p.pack(1);
                p.pack(-1);
            } },
        { "a function id beyond 32 bits",
            [](Packer& p) {
                p.pack_map(1);
                p.pack("StateInvocations");
                p.pack_map(1);
                p.pack(std::uint64_t { 1 } << 32);
                p.pack(1u);
            } },
        { "counts as a list",
            [](Packer& p) {
                p.pack_map(1);
                p.pack("StateInvocations");
                p.pack_array(1);
                p.pack(1u);
            } },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const AlignTraceData data = readThrough(alignReply(row.pack));
        EXPECT_FALSE(data.success);
        EXPECT_FALSE(data.message.empty());
        expectDefaults(data);
    }

    UniParListC noPayload(UniParListC::plainVersion);
    noPayload.insert(Ctp::ReplyKey::Status, 0u);
    const AlignTraceData data = readThrough(noPayload);
    EXPECT_FALSE(data.success);
    expectDefaults(data);
}

TEST(AlignTraceReply, UnsuccessfulReplyIsDeliveredWithDefaults)
{
    Ctp::AlignTrace::ServerReply record;
    record.location = 3;
    record.stopTime = 8.0;
    record.stateInvocations = { { 1, 1 } };
    const AlignTraceData data = readThrough(alignReply(record), false);
    EXPECT_FALSE(data.success);
    expectDefaults(data);
}

// ------------------------------------------------------------- managers

// Takes transactions over and lets the test answer their queries.
class ScriptedConnection : public TransactionSink {
public:
    transaction_t send(Transaction&& transaction) override
    {
        const transaction_t id = ++m_last;
        sent.emplace(id, std::move(transaction));
        return id;
    }
    void cancelTransaction(transaction_t transaction) override
    {
        cancelled.push_back(transaction);
        for (auto& [query, handled] : sent.at(transaction).queries)
            handled->setCancelled(true);
    }

    // Answers query 0 of a transaction as the connection does: a cancelled
    // query's reply is dropped.
    void answer(transaction_t transaction, const UniParListC& reply, bool success = true, query_t query = 0)
    {
        BaseQuery& target = *sent.at(transaction).queries.at(query);
        if (target.isCancelled())
            return;
        BaseQueryData header = replyHeader(success, transaction);
        header.queryId = query;
        target.receiveReply(reply, header);
    }

    const Ctp::AlignTrace::ClientRequest& requestOf(transaction_t transaction, query_t query = 0) const
    {
        return dynamic_cast<const AlignTraceQuery&>(*sent.at(transaction).queries.at(query)).request();
    }

    std::map<transaction_t, Transaction> sent;
    std::vector<transaction_t> cancelled;

private:
    transaction_t m_last = 0;
};

Ctp::AlignTrace::ServerReply replyAt(double stopTime)
{
    Ctp::AlignTrace::ServerReply reply;
    reply.location = 1;
    reply.stopTime = stopTime;
    return reply;
}

class AlignQueryManagerTest : public ::testing::Test {
protected:
    std::unique_ptr<AlignTraceQueryManager> connectedManager()
    {
        return std::make_unique<AlignTraceQueryManager>(
            [this](TransactionManager* manager) { manager->setConnection(connection); });
    }

    std::shared_ptr<ScriptedConnection> connection = std::make_shared<ScriptedConnection>();
    std::vector<std::string> calls;
};

TEST_F(AlignQueryManagerTest, EachHandlerRunsOnceWithItsOwnReplyInArrivalOrder)
{
    const auto manager = connectedManager();
    manager->request(alignRequest(1, 10.0), [this](AlignTraceData data) {
        calls.push_back("first " + std::to_string(data.stopTime) + " " + std::to_string(data.transactionId));
    });
    manager->request(alignRequest(1, 20.0, { { 4, 2 } }), [this](AlignTraceData data) {
        calls.push_back("second " + std::to_string(data.stopTime) + " " + std::to_string(data.transactionId));
    });
    ASSERT_EQ(connection->sent.size(), 2u);
    EXPECT_EQ(connection->requestOf(1).stopTime, 10.0);
    EXPECT_EQ(connection->requestOf(2).stateInvocations.at(4), 2u);
    EXPECT_TRUE(connection->cancelled.empty()); // the later one cancels nothing
    EXPECT_EQ(manager->pendingBatches(), 2u);

    connection->answer(2, alignReply(replyAt(2.0)));
    connection->answer(1, alignReply(replyAt(1.0)));
    // Answered twice: the batch is gone, the reply is dropped.
    connection->answer(1, alignReply(replyAt(3.0)));
    EXPECT_EQ(calls, (std::vector<std::string> { "second 2.000000 2", "first 1.000000 1" }));
    EXPECT_EQ(manager->pendingBatches(), 0u);
}

TEST_F(AlignQueryManagerTest, FailedAndMalformedRepliesStillReachTheHandler)
{
    const auto manager = connectedManager();
    std::vector<AlignTraceData> replies;
    for (int i = 0; i < 3; ++i)
        manager->request(alignRequest(1, 1.0), [&replies](AlignTraceData data) { replies.push_back(data); });
    connection->answer(1, alignReply(replyAt(5.0)), false);
    connection->answer(2, alignReply([](Packer& p) { p.pack("no map"); }));
    connection->answer(3, alignReply(replyAt(7.0)));
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_FALSE(replies[0].success);
    expectDefaults(replies[0]);
    EXPECT_FALSE(replies[1].success);
    expectDefaults(replies[1]);
    EXPECT_TRUE(replies[2].success);
    EXPECT_EQ(replies[2].stopTime, 7.0);
}

TEST_F(AlignQueryManagerTest, NoHandlerRunsAfterTheManagerIsGone)
{
    auto manager = connectedManager();
    manager->request(alignRequest(1, 1.0), [this](AlignTraceData) { calls.push_back("handled"); });
    manager->request(alignRequest(1, 2.0), [this](AlignTraceData) { calls.push_back("handled"); });
    manager.reset();
    EXPECT_EQ(connection->cancelled, (std::vector<transaction_t> { 1, 2 }));
    connection->answer(1, alignReply(replyAt(1.0)));
    connection->answer(2, alignReply(replyAt(2.0)));
    EXPECT_TRUE(calls.empty());
}

TEST_F(AlignQueryManagerTest, RefusedRequestsAreDroppedAndEmptyHandlersRefused)
{
    AlignTraceQueryManager unconnected(nullptr);
    unconnected.request(alignRequest(1, 1.0), [this](AlignTraceData) { calls.push_back("handled"); });
    EXPECT_EQ(unconnected.pendingBatches(), 0u);

    const auto manager = connectedManager();
    EXPECT_THROW(manager->request(alignRequest(1, 1.0), {}), std::bad_function_call);
    EXPECT_TRUE(connection->sent.empty());
    EXPECT_TRUE(calls.empty());
}

TEST_F(AlignQueryManagerTest, ABatchCompletesWithAllItsReplies)
{
    BatchedQueryManager<AlignTraceQuery> manager(
        [this](TransactionManager* transactions) { transactions->setConnection(connection); });
    std::vector<double> times;
    std::vector<Ctp::AlignTrace::ClientRequest> requests { alignRequest(1, 1.0), alignRequest(2, 2.0) };
    ASSERT_TRUE(manager.submitBatch(std::move(requests), [&times](std::vector<AlignTraceData> replies) {
        for (const AlignTraceData& reply : replies)
            times.push_back(reply.stopTime);
    }));
    ASSERT_EQ(connection->sent.at(1).queries.size(), 2u);
    connection->answer(1, alignReply(replyAt(20.0)), true, 1);
    EXPECT_TRUE(times.empty());
    connection->answer(1, alignReply(replyAt(10.0)), true, 0);
    EXPECT_EQ(times, (std::vector<double> { 20.0, 10.0 }));
}

} // namespace
