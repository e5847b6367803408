// The undoable changes of a trace on the stand-alone server over loopback.

#include "TraceDbUndoTable.h"

#include "../ContextFixture.h"

#include "server/boss/network/ServerProcessSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace contexttest;
using namespace tracetest;
namespace fs = std::filesystem;

TEST(TraceDbServerProcessTest, EveryUndoableChangeUndoesAndRedoesOverTcp)
{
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
    runUndoTable(configuration, archive);
}

} // namespace
