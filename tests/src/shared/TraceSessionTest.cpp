// The trace session against the internal server with 1, 2 and 4 workers:
// it opens a written archive, loads it with progress polling, fetches and
// derives the context, aborts, fails and closes.

#include "ConnectionTestSupport.h"
#include "ContextFixture.h"
#include "InternalServerUp.h"
#include "TraceSessionTestSupport.h"

#include "server/boss/service/InternalServerTestSupport.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace connectiontest;
using namespace contexttest;
using namespace sessiontest;
namespace fs = std::filesystem;

class TraceSessionInternalTest : public ::testing::TestWithParam<std::uint32_t> {
protected:
    void SetUp() override { coreApplication(); }
};

// Open, context, load with progress, context again and close on the
// internal server: the same tables whatever the number of workers.
TEST_P(TraceSessionInternalTest, ContextTablesAndOrdersMatchTheFixture)
{
    testsupport::TempDir dir;
    const fs::path archive = writeContextArchive(dir.path());
    InternalServerUp server(GetParam());
    ASSERT_TRUE(server.up);
    SessionRun run(InternalServerUp::configuration());
    EXPECT_EQ(run.session.capabilities().workerCount, GetParam());

    run.open(archive);
    EXPECT_EQ(describe(run.session.context()), expectedTables(false));
    EXPECT_EQ(run.session.fileName(), QString::fromStdString(archive.string()));

    run.loadAll();
    run.expectRisingProgress();
    EXPECT_EQ(describe(run.session.context()), expectedTables(true));
    const ContextData& context = run.session.context();
    // The first context started the session's range at 0; every location
    // was loaded, and so was every group holding one.
    EXPECT_EQ(context.startTime, 0.0);
    EXPECT_TRUE(run.session.isLocationLoaded(context.processIds.front()));
    for (auto it = context.locationGroups.cbegin(); it != context.locationGroups.cend(); ++it)
        EXPECT_EQ(run.session.groupsWithLoadedLocations().contains(it.key()), !it->members.isEmpty())
            << it->name.toStdString();

    run.closeAndShutDown();
}

// An abort during a load cuts that load's context at most (or fails the
// load, which closes the trace on the server); the next load runs to its
// end and its context is whole.
TEST_P(TraceSessionInternalTest, AbortCutsOneLoadAndTheNextRunsFully)
{
    testsupport::TempDir dir;
    const fs::path archive = writeContextArchive(dir.path());
    InternalServerUp server(GetParam());
    ASSERT_TRUE(server.up);
    SessionRun run(InternalServerUp::configuration());
    run.open(archive);
    const double fullStop = run.session.context().stopTime;

    ProcessFilter all = run.session.locationSelection();
    const int before = run.heard.contexts;
    run.session.loadEvents(0, 0, false, all, {}, {}, true, true, true);
    run.session.abortLoad();
    // The server either ends the load early (an unsuccessful load reply) or
    // had finished it; a context after it is cut at most.
    ASSERT_TRUE(spinUntil(
        [&] { return !run.heard.canceled.empty() && (run.heard.contexts > before || !run.heard.errors.empty()); }));
    if (run.heard.contexts > before) {
        EXPECT_LE(run.session.context().stopTime, fullStop);
    }
    run.heard.errors.clear();

    // A failed load closes the trace on the server, and an abort that came
    // after the load had ended would stop the server's next load: open the
    // trace again, after closing it when the load had ended before the
    // abort came.
    if (run.session.isTraceLoaded()) {
        TransactionManager manager(TransactionManager::KeepPending);
        manager.setConnection(run.session.connection());
        Keeper<CloseTraceQuery> closed(&manager);
        manager.submitQuery(std::make_unique<CloseTraceQuery>(&closed));
        ASSERT_TRUE(spinUntil([&] { return !closed.received.empty(); }));
    }
    run.open(archive);
    run.loadAll();
    EXPECT_EQ(run.session.context().stopTime, fullStop);
    EXPECT_EQ(describe(run.session.context()), expectedTables(true));
    run.closeAndShutDown();
}

// A trace that cannot be opened: the server's text reaches the error
// signal, polling stops and the file name is cleared.
TEST_P(TraceSessionInternalTest, FailedOpenStopsPollingWithTheServersText)
{
    testsupport::TempDir dir;
    InternalServerUp server(GetParam());
    ASSERT_TRUE(server.up);
    SessionRun run(InternalServerUp::configuration());
    const fs::path missing = dir.path() / "missing.otf2";
    run.session.openTrace(QString::fromStdString(missing.string()), false);
    ASSERT_TRUE(spinUntil([&] { return !run.heard.errors.empty(); }));
    EXPECT_TRUE(run.heard.errors.front().text.contains(QString::fromStdString(missing.string())))
        << run.heard.errors.front().text.toStdString();
    EXPECT_NE(run.heard.errors.front().error, 0);
    EXPECT_FALSE(run.session.isPollingProgress());
    EXPECT_TRUE(run.session.fileName().isNull());
    ASSERT_FALSE(run.heard.updates.empty());
    EXPECT_EQ(run.heard.updates.back().text, QStringLiteral("Error while loading trace"));
    // Nothing more is asked after the failure.
    const std::size_t updates = run.heard.updates.size();
    spinUntil([] { return false; }, std::chrono::milliseconds(3 * TraceSession::progressIntervalMs));
    EXPECT_EQ(run.heard.updates.size(), updates);
    EXPECT_EQ(run.session.connection()->numberOfRequests(), 0u);
    run.closeAndShutDown();
}

INSTANTIATE_TEST_SUITE_P(Workers, TraceSessionInternalTest, ::testing::Values(1u, 2u, 4u));

} // namespace

namespace {

// The real traces of the test data give contexts that hold together: none
// is refused by the checks on server input.
TEST(TraceSessionRealTraceTest, RealTracesGiveSoundContexts)
{
    const fs::path root = testsupport::realTrace("real");
    if (root.empty())
        return;
    coreApplication();
    std::vector<fs::path> archives;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        if (entry.path().extension() == ".otf2" || entry.path().string().ends_with(".json.gz"))
            archives.push_back(entry.path());
    if (archives.empty()) {
        testsupport::missingRealData("no trace below " + root.string());
        return;
    }
    std::sort(archives.begin(), archives.end());
    for (const fs::path& archive : archives) {
        SCOPED_TRACE(archive.string());
        InternalServerUp server(2);
        ASSERT_TRUE(server.up);
        SessionRun run(InternalServerUp::configuration());
        run.open(archive);
        EXPECT_TRUE(run.session.context().success) << run.session.context().message;
        EXPECT_FALSE(run.session.context().processIds.isEmpty());
        run.closeAndShutDown();
    }
}

} // namespace
