// A whole client session over TCP against the stand-alone program with two
// workers, and the same session on the in-process internal server: the
// context and the state timeline must be the same on both.

#include "ServerProcessSupport.h"
#include "SessionScript.h"

#include "support/TempDir.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace servertest;

class SocketTransport : public sessiontest::Transport {
public:
    explicit SocketTransport(ConnectionSocket& connection)
        : m_connection(connection)
    {
    }
    bool send(const UniParListC& list) override { return m_connection.send(list); }
    std::optional<UniParListC> receive(std::chrono::milliseconds limit) override
    {
        return receiveWithin(m_connection, limit);
    }

private:
    ConnectionSocket& m_connection;
};

// The fixture written by the test, or a real archive of the test data.
class SessionOverTcpTest : public testing::TestWithParam<const char*> { };

TEST_P(SessionOverTcpTest, TheProgramAnswersASessionAsTheInProcessServerDoes)
{
    testsupport::TempDir dir;
    std::string anchor;
    if (*GetParam()) {
        anchor = testsupport::realOtf2Archive(GetParam()).string();
        if (anchor.empty())
            return;
    } else {
        anchor = sessiontest::writeFixture(dir.path());
    }

    // The program opens traces only below its roots.
    const std::string root = std::filesystem::path(anchor).parent_path().string();
    ServerProcess process({ "--ports", "0", "--workers", "2", "--root", root });
    const std::uint16_t port = process.port();
    ASSERT_NE(port, 0) << process.errors();
    const std::string user = process.user();
    const std::string password = process.password();
    ASSERT_FALSE(password.empty()) << process.output();
    std::unique_ptr<ConnectionSocket> connection = login(port, user, password);
    ASSERT_TRUE(connection);

    SocketTransport transport(*connection);
    const sessiontest::Answers overTcp = sessiontest::runSession(transport, anchor);
    EXPECT_TRUE(overTcp.capabilitiesAnswered);
    EXPECT_TRUE(overTcp.closed);
    ASSERT_TRUE(connection->send(request(Ctp::SHUTDOWN, 999)));
    const std::optional<int> status = process.waitExit(5s);
    ASSERT_TRUE(status) << "the program did not stop within 5 s";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << process.errors();

    const sessiontest::Answers inProcess = sessiontest::runInProcess(anchor, 2);
    EXPECT_TRUE(inProcess.capabilitiesAnswered);
    EXPECT_GT(inProcess.context.eventCounts.states, 0u);
    ASSERT_FALSE(inProcess.state.timelines.empty());
    EXPECT_EQ(overTcp.context, inProcess.context);
    EXPECT_EQ(overTcp.state, inProcess.state);
}

INSTANTIATE_TEST_SUITE_P(Traces, SessionOverTcpTest, testing::Values("", "ping-pong-otf2"),
    [](const testing::TestParamInfo<const char*>& info) {
        std::string name = *info.param ? info.param : "fixture";
        for (char& c : name)
            c = c == '-' ? '_' : c;
        return name;
    });

} // namespace
