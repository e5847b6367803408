// A whole session of the client's connection against the real internal
// server with 1 and 4 workers, through the in-process transport and a Qt
// event loop: capability check, open a written archive, load with progress,
// state timeline and summary, close; identical queries in flight go out
// once, and error replies are not cached. The same session also runs
// through the server connection.

#include "ConnectionTestSupport.h"
#include "SessionTestSupport.h"

#include "server/boss/service/InternalServerTestSupport.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"

#include "query/ContextQuery.h"
#include "query/FunctionFilterQueries.h"
#include "query/SessionQueries.h"
#include "query/StateSummaryQuery.h"
#include "query/StateTimelineQuery.h"
#include "shared/QueryCache.h"
#include "shared/ServerConnection.h"
#include "shared/TransactionalServerConnection.h"
#include "socket/InternalSocket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace connectiontest;
using namespace otf2test;
namespace fs = std::filesystem;

Ctp::BaseHierarchicTimeline::TimelineRequest windowOver(const Stp::TraceContext& context)
{
    Ctp::BaseHierarchicTimeline::TimelineRequest window;
    window.startTime = context.startTime;
    window.stopTime = context.stopTime;
    window.timelineWidth = 100;
    std::vector<int> all;
    for (const auto& [token, location] : context.locations.locations)
        all.push_back(token);
    window.locationGroups.emplace(1000, CompressedSet<int>::fromValues(all));
    return window;
}

// Submits one query and runs the event loop until its answer is in.

class InternalServerSessionTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override { coreApplication(); }
};

TEST_P(InternalServerSessionTest, WholeSessionThroughTheConnection)
{
    const std::uint32_t workers = GetParam();
    testsupport::TempDir dir;
    const fs::path archive = writeArchive(dir.path());
    servertest::InternalServer server(workers);
    // The server offers its front end once its tree is up.
    ASSERT_TRUE(spinUntil([] { return ServiceApiThreadsC::pendingCount() > 0; }));

    auto socket = std::make_shared<InternalSocket>();
    std::vector<QString> failures;
    socket->setFailureReporter([&](const QString&, const QString& text) { failures.push_back(text); }, false);
    QueryCache cache(std::uint64_t { 64 } << 20);
    auto connection = std::make_shared<TransactionalServerConnection>(socket, &cache);
    connection->start();
    ASSERT_TRUE(spinUntil([&] {
        return connection->state() != TransactionalServerConnection::State::Checking
            && connection->state() != TransactionalServerConnection::State::Unconnected;
    }));
    ASSERT_EQ(connection->state(), TransactionalServerConnection::State::Ready)
        << connection->capabilities().m_checkMessage.toStdString();
    EXPECT_EQ(connection->capabilities().workerCount, workers);

    Keeper<OpenTraceQuery> openKeeper;
    const OpenTraceData opened = ask(connection,
        std::make_unique<OpenTraceQuery>(&openKeeper, Ctp::OpenTrace::ClientRequest { archive.string(), false }),
        openKeeper);
    ASSERT_TRUE(opened.success) << opened.message;

    Keeper<ContextQuery> contextKeeper;
    const Stp::TraceContext context = ask(connection, std::make_unique<ContextQuery>(&contextKeeper), contextKeeper);
    ASSERT_EQ(context.locations.locations.size(), 2u);

    // The load, with the status asked while it runs.
    Ctp::LoadEvents::ClientRequest load;
    std::vector<int> tokens;
    for (const auto& [token, location] : context.locations.locations)
        tokens.push_back(token);
    load.locationSelection = CompressedSet<int>::fromValues(tokens);
    TransactionManager loadManager(TransactionManager::KeepPending);
    loadManager.setConnection(connection);
    Keeper<LoadEventsQuery> loadKeeper(&loadManager);
    ASSERT_TRUE(loadManager.submitQuery(std::make_unique<LoadEventsQuery>(&loadKeeper, load)));
    std::vector<double> progress;
    Keeper<StatusQuery> statusKeeper;
    while (loadKeeper.received.empty()) {
        const StatusData status = ask(connection, std::make_unique<StatusQuery>(&statusKeeper), statusKeeper);
        ASSERT_TRUE(status.success) << status.message;
        progress.push_back(status.progress);
    }
    ASSERT_TRUE(loadKeeper.received[0].success) << loadKeeper.received[0].message;
    const StatusData after = ask(connection, std::make_unique<StatusQuery>(&statusKeeper), statusKeeper);
    EXPECT_DOUBLE_EQ(after.progress, 1.0);
    EXPECT_GE(after.time, 0.0);
    for (const double value : progress)
        EXPECT_TRUE(value >= 0.0 && value <= 1.0) << value;

    // A function filter is installed and removed again.
    TransactionManager filterManager(TransactionManager::KeepPending);
    filterManager.setConnection(connection);
    Keeper<AddFunctionFilterQuery> addKeeper(&filterManager);
    auto add = std::make_unique<AddFunctionFilterQuery>(&addKeeper);
    add->addCallLevelRule(1, false);
    filterManager.submitQuery(std::move(add));
    ASSERT_TRUE(spinUntil([&] { return !addKeeper.received.empty(); }));
    ASSERT_TRUE(addKeeper.received[0].success) << addKeeper.received[0].message;
    Keeper<RemoveFunctionFilterQuery> removeKeeper(&filterManager);
    filterManager.submitQuery(
        std::make_unique<RemoveFunctionFilterQuery>(&removeKeeper, addKeeper.received[0].filterId));
    ASSERT_TRUE(spinUntil([&] { return !removeKeeper.received.empty(); }));
    EXPECT_TRUE(removeKeeper.received[0].success) << removeKeeper.received[0].message;
    EXPECT_TRUE(filterManager.isIdle());

    Ctp::StateTimeline::ClientRequest timelineRequest;
    timelineRequest.timeline = windowOver(context);
    Keeper<StateTimelineQuery> timelineKeeper;
    const StateTimelineData timeline
        = ask(connection, std::make_unique<StateTimelineQuery>(&timelineKeeper, timelineRequest), timelineKeeper);
    ASSERT_TRUE(timeline.success) << timeline.message;
    ASSERT_TRUE(timeline.timelines.contains(1000));
    EXPECT_FALSE(timeline.timelines.at(1000).states.empty());

    // The same summary twice while the first is in flight: one request,
    // two answers; a third is answered from the cache.
    Ctp::StateSummary::ClientRequest summaryRequest;
    summaryRequest.startTime = context.startTime;
    summaryRequest.stopTime = context.stopTime;
    TransactionManager first(TransactionManager::KeepPending);
    TransactionManager second(TransactionManager::KeepPending);
    first.setConnection(connection);
    second.setConnection(connection);
    Keeper<StateSummaryQuery> firstKeeper(&first);
    Keeper<StateSummaryQuery> secondKeeper(&second);
    const std::uint64_t before = connection->sentRequestCount();
    first.submitQuery(std::make_unique<StateSummaryQuery>(&firstKeeper, summaryRequest));
    second.submitQuery(std::make_unique<StateSummaryQuery>(&secondKeeper, summaryRequest));
    EXPECT_EQ(connection->sentRequestCount(), before + 1);
    ASSERT_TRUE(spinUntil([&] { return !firstKeeper.received.empty() && !secondKeeper.received.empty(); }));
    ASSERT_TRUE(firstKeeper.received[0].success) << firstKeeper.received[0].message;
    EXPECT_TRUE(secondKeeper.received[0].success);
    EXPECT_EQ(firstKeeper.received[0].summaries, secondKeeper.received[0].summaries);
    EXPECT_EQ(firstKeeper.received[0].summaries.size(), 2u); // main and compute
    Keeper<StateSummaryQuery> cachedKeeper;
    const StateSummaryData cached
        = ask(connection, std::make_unique<StateSummaryQuery>(&cachedKeeper, summaryRequest), cachedKeeper);
    EXPECT_TRUE(cached.success);
    EXPECT_EQ(cached.summaries, firstKeeper.received[0].summaries);
    EXPECT_EQ(connection->sentRequestCount(), before + 1);

    Keeper<CloseTraceQuery> closeKeeper;
    EXPECT_TRUE(ask(connection, std::make_unique<CloseTraceQuery>(&closeKeeper), closeKeeper).success);

    // With no trace open the server answers with an error; asking again
    // goes to the server again instead of replaying the error.
    summaryRequest.stopTime = context.stopTime / 2;
    for (int round = 0; round < 2; ++round) {
        const std::uint64_t sentBefore = connection->sentRequestCount();
        const StateSummaryData refused
            = ask(connection, std::make_unique<StateSummaryQuery>(&cachedKeeper, summaryRequest), cachedKeeper);
        EXPECT_FALSE(refused.success);
        EXPECT_NE(refused.type, 0);
        EXPECT_EQ(connection->sentRequestCount(), sentBefore + 1);
    }
    EXPECT_EQ(connection->state(), TransactionalServerConnection::State::Ready);

    socket->shutdownServer();
    EXPECT_TRUE(server.finishedWithin(std::chrono::seconds(20)));
    EXPECT_TRUE(failures.empty());
}

// The same through the server connection, as the program opens it.
TEST_P(InternalServerSessionTest, WholeSessionThroughTheServerConnection)
{
    testsupport::TempDir dir;
    const fs::path archive = writeArchive(dir.path());
    servertest::InternalServer server(GetParam());
    ASSERT_TRUE(spinUntil([] { return ServiceApiThreadsC::pendingCount() > 0; }));

    ServerConfiguration configuration;
    configuration.server.clear();
    configuration.authenticationType = 1; // no login in process
    auto connection = std::make_shared<ServerConnection>(configuration, QList<ServerConfiguration> {});
    auto* socket = qobject_cast<InternalSocket*>(connection->socket().get());
    ASSERT_TRUE(socket);
    std::vector<QString> failures;
    socket->setFailureReporter([&](const QString&, const QString& text) { failures.push_back(text); }, false);
    QueryCache cache(std::uint64_t { 64 } << 20);
    auto transactions = std::make_shared<TransactionalServerConnection>(connection, &cache);
    transactions->start();
    ASSERT_TRUE(spinUntil([&] {
        return transactions->state() != TransactionalServerConnection::State::Unconnected
            && transactions->state() != TransactionalServerConnection::State::Checking;
    }));
    ASSERT_EQ(transactions->state(), TransactionalServerConnection::State::Ready)
        << transactions->capabilities().m_checkMessage.toStdString();
    EXPECT_TRUE(connection->isReady());
    EXPECT_EQ(transactions->capabilities().workerCount, GetParam());

    runTraceSession(transactions, archive);

    socket->shutdownServer();
    EXPECT_TRUE(server.finishedWithin(std::chrono::seconds(20)));
    EXPECT_TRUE(failures.empty());
}

INSTANTIATE_TEST_SUITE_P(Workers, InternalServerSessionTest, ::testing::Values(1u, 4u));

} // namespace
