// Queries that write or read their messages in their own way: function
// filters, the status request and the state summary's clean-up.

#include "query/CapabilityQuery.h"
#include "query/FunctionFilterQueries.h"
#include "query/SessionQueries.h"
#include "query/StateSummaryQuery.h"

#include "serialization/Command.h"
#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

template <typename Data, std::uint32_t Command> class Keeper : public ReceiverInterface<Data, Command> {
public:
    void receive(Data&& data) override { kept = std::move(data); }
    std::optional<Data> kept;
};

TEST(QueryCodingTest, FunctionFilterRules)
{
    AddFunctionFilterQuery query(nullptr);
    UniParListC empty = query.writeRequest(true);
    const auto written
        = dynamic_cast<const MsgPack&>(empty.at(Ctp::RequestKey::Payload)).as<Ctp::FunctionFilter::AddFilterRequest>();
    EXPECT_EQ(written.op, 1);
    EXPECT_TRUE(written.rules.empty());

    query.addRule({ 5, 3, 4, 9 }, true, false);
    query.addRule({ 1 }, false, true);
    query.addInvocationsPerProcessRule(100, false);
    query.addCallLevelRule(3, true);
    query.addCycleNumberRule(2, false);
    query.addInstrumentationsRule(true);
    query.addRule(false, 0.5);
    const auto& rules = query.request().rules;
    ASSERT_EQ(rules.size(), 7u);
    EXPECT_EQ(rules[0].stateTokens, CompressedSet<int>::fromValues({ 3, 4, 5, 9 }));
    EXPECT_EQ(rules[0].type, 1);
    EXPECT_TRUE(rules[0].negate);
    EXPECT_EQ(rules[1].type, 3);
    EXPECT_EQ(rules[2].type, 2);
    EXPECT_DOUBLE_EQ(rules[2].value, 100.0);
    EXPECT_EQ(rules[3].type, 4);
    EXPECT_EQ(rules[4].type, 5);
    EXPECT_EQ(rules[5].type, 6);
    EXPECT_FALSE(rules[5].negate);
    EXPECT_DOUBLE_EQ(rules[5].value, 2.0);
    EXPECT_EQ(rules[6].type, 0);

    // A reply without a readable id is unsuccessful.
    Keeper<AddFunctionFilterData, Ctp::ADD_FUNCTION_FILTER> keeper;
    AddFunctionFilterQuery reading(&keeper);
    BaseQueryData header;
    header.success = true;
    reading.receiveReply(UniParListC(), header);
    ASSERT_TRUE(keeper.kept);
    EXPECT_FALSE(keeper.kept->success);
    EXPECT_FALSE(reading.replyReadable());
}

TEST(QueryCodingTest, PlainListsWhateverIsAsked)
{
    const UniParListC remove = RemoveFunctionFilterQuery(nullptr, 12).writeRequest(true);
    EXPECT_EQ(remove.version(), UniParListC::plainVersion);
    const msgpack::object& body = dynamic_cast<const MsgPack&>(remove.at(Ctp::RequestKey::Payload)).object();
    ASSERT_EQ(body.type, msgpack::type::MAP);
    ASSERT_EQ(body.via.map.size, 1u);
    EXPECT_EQ(body.via.map.ptr[0].key.as<std::string>(), "FilterId");
    EXPECT_EQ(body.via.map.ptr[0].val.as<std::uint32_t>(), 12u);

    const UniParListC status = ProgressQuery(nullptr).writeRequest(true);
    EXPECT_EQ(status.version(), UniParListC::plainVersion);
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status.find<std::uint32_t>(Ctp::RequestKey::Command), 5u);
}

TEST(QueryCodingTest, StateSummaryDropsTheNoFunctionEntry)
{
    for (const bool withNoFunction : { true, false }) {
        Ctp::StateSummary::ServerReply record;
        record.summaries[3].invocations = 2;
        if (withNoFunction)
            record.summaries[-1].invocations = 9;
        UniParListC reply;
        reply.insert(Ctp::ReplyKey::Payload, record);
        Keeper<StateSummaryData, Ctp::GET_STATE_SUMMARY> keeper;
        StateSummaryQuery query(&keeper);
        BaseQueryData header;
        header.success = true;
        query.receiveReply(reply, header);
        ASSERT_TRUE(keeper.kept);
        ASSERT_EQ(keeper.kept->summaries.size(), 1u);
        EXPECT_EQ(keeper.kept->summaries.at(3).invocations, 2u);
    }
}

} // namespace

namespace {

TEST(QueryCodingTest, ProgressReplies)
{
    struct Row {
        const char* name;
        bool success;
        std::function<void(UniParListC&)> fill;
        bool delivered;
        double progress;
        double time;
    };
    const std::vector<Row> rows {
        { "progress only", true,
            [](UniParListC& reply) {
                reply.get(Ctp::ReplyKey::Payload).store(std::map<std::string, double> { { "Progress", 0.5 } });
            },
            true, 0.5, -1.0 },
        { "both", true,
            [](UniParListC& reply) {
                reply.get(Ctp::ReplyKey::Payload)
                    .store(std::map<std::string, double> { { "Progress", 1.0 }, { "Time", 7.0 } });
            },
            true, 1.0, 7.0 },
        { "older layout", true,
            [](UniParListC& reply) {
                reply.insert(ProgressQuery::legacyProgressKey, 0.25);
                reply.insert(ProgressQuery::legacyTimeKey, 3.0);
            },
            true, 0.25, 3.0 },
        { "unsuccessful", false, [](UniParListC&) {}, false, 0.0, 0.0 },
        { "nothing readable", true, [](UniParListC&) {}, false, 0.0, 0.0 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UniParListC reply;
        row.fill(reply);
        Keeper<ProgressQuery::Data, 5> keeper;
        ProgressQuery query(&keeper);
        BaseQueryData header;
        header.success = row.success;
        query.receiveReply(reply, header);
        ASSERT_TRUE(keeper.kept);
        EXPECT_EQ(keeper.kept->success, row.delivered);
        EXPECT_DOUBLE_EQ(keeper.kept->progress, row.progress);
        EXPECT_DOUBLE_EQ(keeper.kept->time, row.time);
    }
}

TEST(QueryCodingTest, TraceFeatureFlags)
{
    struct Row {
        std::set<std::int32_t> features;
        std::array<bool, 5> flags;
    };
    const std::vector<Row> rows {
        { {}, { false, false, true, false, false } },
        { { 2 }, { false, true, false, false, false } },
        { { 1, 2 }, { false, true, true, false, false } },
        { { 0, 3, 4 }, { true, false, true, true, true } },
    };
    for (const Row& row : rows) {
        TraceFeatureFlags flags;
        flags.setTraceFeatures(row.features);
        EXPECT_EQ(
            (std::array<bool, 5> { flags.first, flags.second, flags.third, flags.fourth, flags.fifth }), row.flags);
    }
}

TEST(QueryCodingTest, CapabilityRequestForOldAndNewServers)
{
    const UniParListC request = CapabilityQuery(nullptr).writeRequest(true);
    EXPECT_EQ(request.version(), UniParListC::plainVersion);
    EXPECT_EQ(request.find<std::vector<int>>(101), (std::vector<int> { 10, 8, 1 }));
    EXPECT_EQ(request.find<std::vector<int>>(109), std::vector<int> {});
    EXPECT_TRUE(request.contains(Ctp::RequestKey::Payload));
}

} // namespace
