// Malformed replies to the I/O state timeline (450) and reduced metric
// timeline (482) queries, fed through the real connection: the malformed
// one is delivered unsuccessful with the reason, its partner in the same
// transaction is delivered as sent, and the manager becomes idle.

#include "ConnectionTestSupport.h"
#include "ScriptedSocket.h"

#include "query/ReducedMetricTimelineQuery.h"
#include "query/TimelineFileIOStatesQuery.h"
#include "query/Transaction.h"
#include "query/TransactionManager.h"
#include "shared/QueryCache.h"
#include "shared/TransactionalServerConnection.h"

#include "serialization/Envelope.h"
#include "serialization/WirePacker.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace connectiontest;
using namespace scripted;
using Ctp::IoStateTimeline::State;

constexpr std::uint32_t ioWidth = 10;
constexpr std::uint32_t metricWidth = 4;

State busy(std::uint32_t start, std::uint32_t flags = State::noFlags)
{
    State s;
    s.start = start;
    s.location = 1;
    s.handle = 2;
    s.flags = flags;
    return s;
}

Ctp::IoStateTimeline::ServerReply goodStates()
{
    Ctp::IoStateTimeline::ServerReply reply;
    reply.timelines[0].states = { busy(0, 0), State::empty(6), State::empty(ioWidth) };
    reply.flags = { { 4 } };
    return reply;
}

Ctp::ReducedMetricTimeline::ServerReply goodMetric()
{
    Ctp::ReducedMetricTimeline::ServerReply reply;
    reply.timelines[0].values = { 1.5, 2.5 };
    reply.timelines[0].positions = { 3, 1 };
    return reply;
}

// A payload as the server would never write it, packed by hand.
using Packing = std::function<void(WirePacker&)>;

template <typename Record> UniParListC withRecord(std::int32_t ref, const Record& record)
{
    UniParListC reply = okReply(ref);
    reply.insert(Ctp::ReplyKey::Payload, record);
    return reply;
}

// {"Timelines": {0: {key: one packed value}}}, under the state rows'
// "States" or the metric rows' "Values".
Packing oneRowWith(const char* key, const Packing& value)
{
    return [key, value](WirePacker& p) {
        p.pack_map(1);
        p.pack(std::string("Timelines"));
        p.pack_map(1);
        p.pack(std::int32_t { 0 });
        p.pack_map(1);
        p.pack(std::string(key));
        value(p);
    };
}

struct MalformedRow {
    const char* name;
    std::uint32_t command;
    std::function<UniParListC(std::int32_t ref)> reply;
};

UniParListC statesWith(std::int32_t ref, std::vector<State> states, std::size_t flagSets = 1)
{
    Ctp::IoStateTimeline::ServerReply reply;
    reply.timelines[0].states = std::move(states);
    reply.flags.assign(flagSets, { 4 });
    return withRecord(ref, reply);
}

UniParListC metricWith(std::int32_t ref, std::vector<double> values, std::vector<std::uint32_t> counts)
{
    Ctp::ReducedMetricTimeline::ServerReply reply;
    reply.timelines[0].values = std::move(values);
    reply.timelines[0].positions = std::move(counts);
    return withRecord(ref, reply);
}

const std::vector<MalformedRow>& malformedRows()
{
    static const std::vector<MalformedRow> rows {
        { "StateStartsPastTheWidth", Ctp::GET_IO_STATE_TIMELINE,
            [](std::int32_t ref) {
                return statesWith(ref, { busy(0), busy(ioWidth + 1) });
            } },
        { "BusyStateAtTheWidth", Ctp::GET_IO_STATE_TIMELINE,
            [](std::int32_t ref) {
                return statesWith(ref, { busy(0), busy(ioWidth) });
            } },
        { "StatesOutOfOrder", Ctp::GET_IO_STATE_TIMELINE,
            [](std::int32_t ref) {
                return statesWith(ref, { busy(5), busy(2), State::empty(ioWidth) });
            } },
        { "UnknownFlagSet", Ctp::GET_IO_STATE_TIMELINE,
            [](std::int32_t ref) {
                return statesWith(ref, { busy(0, 1), State::empty(ioWidth) });
            } },
        { "StatesNotAnArray", Ctp::GET_IO_STATE_TIMELINE,
            [](std::int32_t ref) {
                return packedReply(ref, oneRowWith("States", [](WirePacker& p) { p.pack(std::string("x")); }));
            } },
        { "NegativeStart", Ctp::GET_IO_STATE_TIMELINE,
            [](std::int32_t ref) {
                return packedReply(ref, oneRowWith("States", [](WirePacker& p) {
                    p.pack_array(1);
                    p.pack_map(1);
                    p.pack(std::string("S"));
                    p.pack(std::int32_t { -1 });
                }));
            } },
        { "CountsBelowTheWidth", Ctp::GET_REDUCED_METRIC_TIMELINE,
            [](std::int32_t ref) {
                return metricWith(ref, { 1.0, 2.0 }, { 1, 1 });
            } },
        { "CountsPastTheWidth", Ctp::GET_REDUCED_METRIC_TIMELINE,
            [](std::int32_t ref) {
                return metricWith(ref, { 1.0, 2.0 }, { 3, 3 });
            } },
        { "HugeCount", Ctp::GET_REDUCED_METRIC_TIMELINE,
            [](std::int32_t ref) { return metricWith(ref, { 1.0 }, { 0xffffffffu }); } },
        { "CountMissing", Ctp::GET_REDUCED_METRIC_TIMELINE,
            [](std::int32_t ref) {
                return metricWith(ref, { 1.0, 2.0, 3.0 }, { 2, 2 });
            } },
        { "DenseRowTooShort", Ctp::GET_REDUCED_METRIC_TIMELINE,
            [](std::int32_t ref) {
                return metricWith(ref, { 1.0, 2.0, 3.0 }, {});
            } },
        { "NegativeCount", Ctp::GET_REDUCED_METRIC_TIMELINE,
            [](std::int32_t ref) {
                return packedReply(ref, [](WirePacker& p) {
                    p.pack_map(1);
                    p.pack(std::string("Timelines"));
                    p.pack_map(1);
                    p.pack(std::int32_t { 0 });
                    p.pack_map(2);
                    p.pack(std::string("Values"));
                    p.pack(std::vector<double> { 1.0, 2.0 });
                    p.pack(std::string("Positions"));
                    p.pack(std::vector<std::int32_t> { -1, 5 });
                });
            } },
        { "ValuesAreText", Ctp::GET_REDUCED_METRIC_TIMELINE,
            [](std::int32_t ref) {
                return packedReply(
                    ref, oneRowWith("Values", [](WirePacker& p) { p.pack(std::vector<std::string> { "a" }); }));
            } },
        { "PayloadNotAMap", Ctp::GET_REDUCED_METRIC_TIMELINE,
            [](std::int32_t ref) { return packedReply(ref, [](WirePacker& p) { p.pack(5); }); } },
        { "PayloadMissing", Ctp::GET_IO_STATE_TIMELINE, [](std::int32_t ref) { return okReply(ref); } },
    };
    return rows;
}

class MalformedTimelineReplies : public testing::TestWithParam<MalformedRow> {
protected:
    void SetUp() override
    {
        coreApplication();
        connection = std::make_shared<TransactionalServerConnection>(socket, &cache);
        connection->start();
        ASSERT_EQ(socket->sentWith(Ctp::GET_CAPABILITIES).size(), 1u);
        socket->reply(capabilityReply(refOf(*socket->sentWith(Ctp::GET_CAPABILITIES)[0]), 10));
        ASSERT_TRUE(spinUntil([&] { return connection->state() == TransactionalServerConnection::State::Ready; }));
        manager.setConnection(connection);
    }

    std::shared_ptr<ScriptedSocket> socket = std::make_shared<ScriptedSocket>();
    QueryCache cache { std::uint64_t { 1 } << 20 };
    std::shared_ptr<TransactionalServerConnection> connection;
    TransactionManager manager { TransactionManager::KeepPending };
};

TEST_P(MalformedTimelineReplies, FailOnlyTheirOwnQuery)
{
    const MalformedRow& row = GetParam();
    Keeper<TimelineFileIOStatesQuery> statesKeeper(&manager);
    Keeper<ReducedMetricTimelineQuery> metricKeeper(&manager);
    Ctp::IoStateTimeline::ClientRequest statesRequest;
    statesRequest.timeline.timelineWidth = ioWidth;
    Ctp::ReducedMetricTimeline::ClientRequest metricRequest;
    metricRequest.metricTimeline.timeline.timelineWidth = metricWidth;
    Transaction transaction;
    transaction.addQuery(std::make_unique<TimelineFileIOStatesQuery>(&statesKeeper, statesRequest));
    transaction.addQuery(std::make_unique<ReducedMetricTimelineQuery>(&metricKeeper, metricRequest));
    ASSERT_TRUE(manager.submitTransaction(std::move(transaction)));
    ASSERT_EQ(socket->sentWith(Ctp::GET_IO_STATE_TIMELINE).size(), 1u);
    ASSERT_EQ(socket->sentWith(Ctp::GET_REDUCED_METRIC_TIMELINE).size(), 1u);
    const std::int32_t statesRef = refOf(*socket->sentWith(Ctp::GET_IO_STATE_TIMELINE)[0]);
    const std::int32_t metricRef = refOf(*socket->sentWith(Ctp::GET_REDUCED_METRIC_TIMELINE)[0]);

    const bool statesBroken = row.command == Ctp::GET_IO_STATE_TIMELINE;
    socket->reply(statesBroken ? row.reply(statesRef) : withRecord(statesRef, goodStates()));
    socket->reply(statesBroken ? withRecord(metricRef, goodMetric()) : row.reply(metricRef));
    ASSERT_TRUE(spinUntil([&] { return !statesKeeper.received.empty() && !metricKeeper.received.empty(); }));
    EXPECT_TRUE(manager.isIdle());

    const BaseQueryData& broken = statesBroken ? static_cast<const BaseQueryData&>(statesKeeper.received[0])
                                               : static_cast<const BaseQueryData&>(metricKeeper.received[0]);
    EXPECT_FALSE(broken.success);
    EXPECT_EQ(broken.message.rfind("The reply could not be read: ", 0), 0u) << broken.message;
    if (statesBroken) {
        ASSERT_TRUE(metricKeeper.received[0].success) << metricKeeper.received[0].message;
        EXPECT_EQ(metricKeeper.received[0].timelines.at(0).values, (std::vector<double> { 1.5, 1.5, 1.5, 2.5 }));
        EXPECT_TRUE(statesKeeper.received[0].timelines.empty());
    } else {
        ASSERT_TRUE(statesKeeper.received[0].success) << statesKeeper.received[0].message;
        EXPECT_EQ(statesKeeper.received[0].timelines, goodStates().timelines);
        EXPECT_TRUE(metricKeeper.received[0].timelines.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, MalformedTimelineReplies, testing::ValuesIn(malformedRows()),
    [](const testing::TestParamInfo<MalformedRow>& info) { return std::string(info.param.name); });

} // namespace
