// The trace session against the stand-alone server program over loopback.

#include "ConnectionTestSupport.h"
#include "ContextFixture.h"
#include "TraceSessionTestSupport.h"

#include "server/boss/network/ServerProcessSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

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
    const fs::path passwordFile = dir.path() / "password";
    const std::string password = "a long operator secret";
    std::ofstream(passwordFile) << password << "\n";
    servertest::ServerProcess server(
        { "--ports", "0", "--workers", "2", "--password-file", passwordFile.string(), "--root", dir.path().string() });
    const std::uint16_t port = server.port();
    ASSERT_NE(port, 0) << server.errors();

    ServerConfiguration configuration;
    configuration.server = QStringLiteral("127.0.0.1");
    configuration.socketPort = port;
    configuration.authenticationType = 1;
    configuration.displayUser = QString::fromStdString(server.user());
    configuration.auxiliaryText = QString::fromStdString(password);
    SessionRun run(configuration);
    run.open(archive);
    EXPECT_EQ(describe(run.session.context()), expectedTables(false));
    run.loadAll();
    run.expectRisingProgress();
    EXPECT_EQ(describe(run.session.context()), expectedTables(true));
    EXPECT_EQ(run.session.traceLocation().isEmpty(), false);
    run.closeAndShutDown();
}

} // namespace
