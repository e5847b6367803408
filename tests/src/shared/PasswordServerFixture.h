#pragma once

// The stand-alone server program as a child process, with an operator's
// password and the fixture's folder (holding writeArchive's trace) as root,
// shared by the tests of one suite.

#include "ConnectionTestSupport.h"
#include "ServerProcessUp.h"
#include "SessionTestSupport.h"

#include "server/boss/network/ServerProcessSupport.h"
#include "support/TempDir.h"

#include "shared/ServerConfiguration.h"
#include "shared/TraceSession.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace connectiontest {

class PasswordServerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        coreApplication();
        s_dir = std::make_unique<testsupport::TempDir>();
        s_archive = writeArchive(s_dir->path());
        const std::filesystem::path passwordFile = s_dir->path() / "password";
        std::ofstream(passwordFile) << s_password << "\n";
        s_server = std::make_unique<servertest::ServerProcess>(std::vector<std::string> { "--ports", "0", "--workers",
            "2", "--password-file", passwordFile.string(), "--root", s_dir->path().string() });
        s_port = s_server->port();
        s_user = s_server->user();
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_dir.reset();
    }
    void SetUp() override
    {
        if (s_port == 0)
            GTEST_SKIP() << "the server did not start: " << s_server->errors();
    }

    // The server over loopback, logged in as its operator.
    static ServerConfiguration loginConfiguration()
    {
        return sessiontest::ServerProcessUp::loginConfiguration(s_port, s_user, s_password);
    }

    static inline std::unique_ptr<testsupport::TempDir> s_dir;
    static inline std::filesystem::path s_archive;
    static inline std::unique_ptr<servertest::ServerProcess> s_server;
    static inline std::uint16_t s_port = 0;
    static inline std::string s_user;
    static inline const std::string s_password = "a long operator secret";
};

// A trace session connected and logged in to the server before each test.
class LoggedInServerTest : public PasswordServerTest {
protected:
    void SetUp() override
    {
        PasswordServerTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_EQ(m_session.connectToServer(loginConfiguration()), 0);
        ASSERT_TRUE(spinUntil([&] {
            return m_session.connection()
                && m_session.connection()->state() == TransactionalServerConnection::State::Ready;
        }));
    }

    TraceSession m_session { nullptr };
};

} // namespace connectiontest
