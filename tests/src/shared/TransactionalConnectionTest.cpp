// The transactional connection against a scripted transport: the capability
// gate, one request for identical queries in flight, no cached errors, and
// replies that are malformed or answer nothing.

#include "ConnectionTestSupport.h"
#include "ScriptedSocket.h"

#include "query/SessionQueries.h"
#include "query/StateSummaryQuery.h"
#include "shared/QueryCache.h"
#include "shared/TransactionalServerConnection.h"
#include "socket/BaseSocket.h"

#include "serialization/Envelope.h"
#include "serialization/WirePacker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace connectiontest;
using namespace scripted;

UniParListC summaryReply(std::int32_t ref, std::size_t padding = 0)
{
    Ctp::StateSummary::ServerReply record;
    UniParListC reply = okReply(ref);
    reply.insert(Ctp::ReplyKey::Payload, record);
    if (padding > 0)
        reply.insert(100, std::string(padding, 'x'));
    return reply;
}

Ctp::StateSummary::ClientRequest window(double stop)
{
    Ctp::StateSummary::ClientRequest request;
    request.stopTime = stop;
    return request;
}

class TransactionalConnectionTest : public ::testing::Test {
protected:
    void SetUp() override { coreApplication(); }

    // Starts the connection; passes the check unless told otherwise.
    void start(bool compatible = true)
    {
        connection = std::make_shared<TransactionalServerConnection>(socket, cache.get());
        QObject::connect(connection.get(), &TransactionalServerConnection::capabilityCheckFailed,
            [this](const QString& message) { failure = message; });
        connection->start();
        for (auto* manager : { &first, &second, &third })
            manager->setConnection(connection);
        if (compatible)
            passCheck();
    }
    void passCheck()
    {
        ASSERT_EQ(socket->sentWith(Ctp::GET_CAPABILITIES).size(), 1u);
        socket->reply(capabilityReply(refOf(*socket->sentWith(Ctp::GET_CAPABILITIES)[0]), 10));
        ASSERT_TRUE(spinUntil([&] { return connection->state() == TransactionalServerConnection::State::Ready; }));
    }

    std::shared_ptr<ScriptedSocket> socket = std::make_shared<ScriptedSocket>();
    std::unique_ptr<QueryCache> cache = std::make_unique<QueryCache>(std::uint64_t { 1 } << 20);
    std::shared_ptr<TransactionalServerConnection> connection;
    TransactionManager first { TransactionManager::KeepPending };
    TransactionManager second { TransactionManager::KeepPending };
    TransactionManager third { TransactionManager::KeepPending };
    Keeper<StateSummaryQuery> firstKeeper { &first };
    Keeper<StateSummaryQuery> secondKeeper { &second };
    Keeper<StateSummaryQuery> thirdKeeper { &third };
    std::optional<QString> failure;
};

TEST_F(TransactionalConnectionTest, FailedCheckAnswersEveryWaitingQueryAndSendsNothingMore)
{
    start(false);
    first.submitQuery(std::make_unique<StateSummaryQuery>(&firstKeeper, window(1)));
    second.submitQuery(std::make_unique<StateSummaryQuery>(&secondKeeper, window(2)));
    ASSERT_EQ(socket->sent.size(), 1u); // held back behind the check
    socket->reply(capabilityReply(refOf(socket->sent[0]), 9));
    ASSERT_TRUE(spinUntil([&] { return !firstKeeper.received.empty() && !secondKeeper.received.empty(); }));
    EXPECT_FALSE(firstKeeper.received[0].success);
    EXPECT_FALSE(secondKeeper.received[0].success);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->startsWith(QStringLiteral("Incompatible OrvaneServer version 9.0.0.")));

    third.submitQuery(std::make_unique<StateSummaryQuery>(&thirdKeeper, window(3)));
    ASSERT_TRUE(spinUntil([&] { return !thirdKeeper.received.empty(); }));
    EXPECT_FALSE(thirdKeeper.received[0].success);
    EXPECT_EQ(socket->sent.size(), 1u);
    EXPECT_TRUE(first.isIdle() && second.isIdle() && third.isIdle());
}

// Two identical queries in flight go out once, and both hear the leader's
// reply whether or not it could be stored.
TEST_F(TransactionalConnectionTest, IdenticalQueriesInFlightShareOneRequest)
{
    struct Row {
        const char* name;
        bool error;
        std::size_t padding; // above the cache bound: not stored
        bool cachedAfterwards;
    };
    const std::vector<Row> rows {
        { "success", false, 0, true },
        { "error", true, 0, false },
        { "too large to keep", false, 2 << 20, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        socket = std::make_shared<ScriptedSocket>();
        start();
        for (auto* keeper : { &firstKeeper, &secondKeeper, &thirdKeeper })
            keeper->received.clear();
        first.submitQuery(std::make_unique<StateSummaryQuery>(&firstKeeper, window(5)));
        second.submitQuery(std::make_unique<StateSummaryQuery>(&secondKeeper, window(5)));
        const auto requests = socket->sentWith(Ctp::GET_STATE_SUMMARY);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(connection->numberOfRequests(), 2u); // the leader and its waiter
        const std::int32_t ref = refOf(*requests[0]);
        socket->reply(row.error ? errorReply(ref) : summaryReply(ref, row.padding));
        ASSERT_TRUE(spinUntil([&] { return !firstKeeper.received.empty() && !secondKeeper.received.empty(); }));
        EXPECT_EQ(firstKeeper.received[0].success, !row.error);
        EXPECT_EQ(secondKeeper.received[0].success, !row.error);
        EXPECT_EQ(secondKeeper.received[0].type, row.error ? 7 : 0);

        // The same query once more: from the cache, or asked again.
        third.submitQuery(std::make_unique<StateSummaryQuery>(&thirdKeeper, window(5)));
        if (row.cachedAfterwards) {
            ASSERT_TRUE(spinUntil([&] { return !thirdKeeper.received.empty(); }));
            EXPECT_TRUE(thirdKeeper.received[0].success);
            EXPECT_EQ(socket->sentWith(Ctp::GET_STATE_SUMMARY).size(), 1u);
        } else {
            ASSERT_EQ(socket->sentWith(Ctp::GET_STATE_SUMMARY).size(), 2u);
            socket->reply(summaryReply(refOf(*socket->sentWith(Ctp::GET_STATE_SUMMARY)[1])));
            ASSERT_TRUE(spinUntil([&] { return !thirdKeeper.received.empty(); }));
            EXPECT_TRUE(thirdKeeper.received[0].success);
        }
        EXPECT_TRUE(first.isIdle() && second.isIdle() && third.isIdle());
        cache = std::make_unique<QueryCache>(std::uint64_t { 1 } << 20);
    }
}

TEST_F(TransactionalConnectionTest, CancellingTheLeaderStillAnswersItsWaiter)
{
    start();
    const auto leader = first.submitQuery(std::make_unique<StateSummaryQuery>(&firstKeeper, window(5)));
    second.submitQuery(std::make_unique<StateSummaryQuery>(&secondKeeper, window(5)));
    first.cancelAllTransactions();
    EXPECT_TRUE(socket->sentWith(Ctp::CANCEL).empty()); // the waiter still wants the reply
    socket->reply(summaryReply(refOf(*socket->sentWith(Ctp::GET_STATE_SUMMARY)[0])));
    ASSERT_TRUE(spinUntil([&] { return !secondKeeper.received.empty(); }));
    EXPECT_TRUE(secondKeeper.received[0].success);
    EXPECT_TRUE(firstKeeper.received.empty());
    ASSERT_TRUE(leader);

    // A query alone is withdrawn at the server.
    third.submitQuery(std::make_unique<StateSummaryQuery>(&thirdKeeper, window(6)));
    const std::int32_t ref = refOf(*socket->sentWith(Ctp::GET_STATE_SUMMARY).back());
    EXPECT_EQ(connection->numberOfRequests(), 1u);
    third.cancelAllTransactions();
    EXPECT_EQ(connection->numberOfRequests(), 0u);
    ASSERT_EQ(socket->sentWith(Ctp::CANCEL).size(), 1u);
    EXPECT_EQ(socket->sentWith(Ctp::CANCEL)[0]->find<std::int32_t>(Ctp::RequestKey::Payload), ref);
    socket->reply(summaryReply(ref)); // came anyway: dropped
    spinUntil([] { return false; }, std::chrono::milliseconds(20));
    EXPECT_TRUE(thirdKeeper.received.empty());
}

// A malformed or unexpected reply ends only its own query, and the
// connection goes on.
TEST_F(TransactionalConnectionTest, BadRepliesEndOnlyTheirOwnQuery)
{
    start();
    struct Row {
        const char* name;
        UniParListC (*make)(std::int32_t ref);
    };
    const std::vector<Row> rows {
        { "no status",
            [](std::int32_t ref) {
                UniParListC reply;
                reply.insert(Ctp::ReplyKey::QueryReference, ref);
                return reply;
            } },
        { "record of the wrong shape",
            [](std::int32_t ref) {
                UniParListC reply = okReply(ref);
                reply.insert(Ctp::ReplyKey::Payload, std::string("not a record"));
                return reply;
            } },
        { "no record", [](std::int32_t ref) { return okReply(ref); } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        firstKeeper.received.clear();
        first.submitQuery(std::make_unique<StateSummaryQuery>(&firstKeeper, window(7)));
        const std::int32_t ref = refOf(socket->sent.back());
        socket->reply(okReply(ref + 1000)); // answers nothing
        UniParListC noRef;
        noRef.insert(Ctp::ReplyKey::Status, std::uint32_t { 0 });
        socket->reply(noRef);
        socket->reply(row.make(ref));
        ASSERT_TRUE(spinUntil([&] { return !firstKeeper.received.empty(); }));
        EXPECT_FALSE(firstKeeper.received[0].success);
        EXPECT_TRUE(first.isIdle());
    }
    // Nothing bad was cached, and the connection still works.
    first.submitQuery(std::make_unique<StateSummaryQuery>(&firstKeeper, window(7)));
    socket->reply(summaryReply(refOf(socket->sent.back())));
    ASSERT_TRUE(spinUntil([&] { return firstKeeper.received.size() == 2; }));
    EXPECT_TRUE(firstKeeper.received[1].success);
    EXPECT_EQ(connection->state(), TransactionalServerConnection::State::Ready);
}

TEST_F(TransactionalConnectionTest, TransportFailureAnswersWhatIsOutstanding)
{
    start();
    first.submitQuery(std::make_unique<StateSummaryQuery>(&firstKeeper, window(8)));
    emit socket->error(QAbstractSocket::RemoteHostClosedError, QStringLiteral("gone"));
    ASSERT_TRUE(spinUntil([&] { return !firstKeeper.received.empty(); }));
    EXPECT_FALSE(firstKeeper.received[0].success);
    EXPECT_TRUE(first.isIdle());
}

} // namespace
