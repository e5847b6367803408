// The trace session against the stand-alone server program over loopback.

#include "ConnectionTestSupport.h"
#include "ContextFixture.h"
#include "ServerProcessUp.h"
#include "TraceSessionTestSupport.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace connectiontest;
using namespace contexttest;
using namespace sessiontest;
namespace fs = std::filesystem;

// The same session against the stand-alone program over loopback.
TEST(TraceSessionServerProcessTest, OpensLoadsAndClosesOverTcp)
{
    coreApplication();
    testsupport::TempDir dir;
    const fs::path archive = writeContextArchive(dir.path());
    ServerProcessUp server(dir.path());
    ASSERT_NE(server.port, 0) << server.server.errors();

    SessionRun run(server.configuration());
    run.open(archive);
    EXPECT_EQ(describe(run.session.context()), expectedTables(false));
    run.loadAll();
    run.expectRisingProgress();
    EXPECT_EQ(describe(run.session.context()), expectedTables(true));
    EXPECT_EQ(run.session.traceLocation().isEmpty(), false);
    run.closeAndShutDown();
}

} // namespace
