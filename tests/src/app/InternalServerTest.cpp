#include "InternalServer.h"

#include "socket/InternalSocket.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A client of the internal server that reports failures to the test instead
// of ending the event loop.
struct TestClient {
    TestClient()
    {
        socket.setFailureReporter([this](const QString&, const QString& text) { failures.append(text); }, false);
    }
    bool connect()
    {
        QSignalSpy connected(&socket, &BaseSocket::connected);
        socket.connectToHost();
        return connected.count() == 1;
    }

    InternalSocket socket;
    QStringList failures;
};

TEST(InternalServerWorkers, ConfiguredCountsStayWithinFourPerCore)
{
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const std::vector<std::pair<int, std::uint32_t>> cases {
        { 1, 1 },
        { 3, 3 },
        { -4, 1 },
        { cores * 4, static_cast<std::uint32_t>(cores * 4) },
        { cores * 4 + 1, static_cast<std::uint32_t>(cores * 4) },
        { 100000, static_cast<std::uint32_t>(cores * 4) },
    };
    for (const auto& [configured, expected] : cases)
        EXPECT_EQ(InternalServer::workerCount(configured), expected) << configured;
}

TEST(InternalServerWorkers, ZeroIsEstimatedAsAPowerOfTwoUpToFour)
{
    const std::uint32_t workers = InternalServer::workerCount(0);
    EXPECT_TRUE(workers == 1 || workers == 2 || workers == 4) << workers;
}

TEST(InternalServerLifetime, ServesClientsUntilShutDown)
{
    InternalServer server;
    EXPECT_EQ(server.shutdown(), InternalServer::Shutdown::NotRunning);
    server.start(2);
    EXPECT_TRUE(server.isStarted());
    EXPECT_THROW(server.start(1), std::logic_error);
    {
        TestClient client;
        EXPECT_TRUE(client.connect()) << client.failures.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(server.hasEnded());
    }
    EXPECT_EQ(server.shutdown(), InternalServer::Shutdown::Finished);
    EXPECT_FALSE(server.isStarted());
    EXPECT_EQ(server.shutdown(), InternalServer::Shutdown::NotRunning);

    // Another server can follow once the first has gone.
    server.start(1);
    TestClient client;
    EXPECT_TRUE(client.connect());
    EXPECT_EQ(server.shutdown(), InternalServer::Shutdown::Finished);
}

// A server that a client already shut down is joined without a new
// connection (which would wait for a front end that is gone).
TEST(InternalServerLifetime, AnEndedServerIsOnlyJoined)
{
    InternalServer server;
    server.start(1);
    TestClient client;
    ASSERT_TRUE(client.connect());
    client.socket.shutdownServer();
    ASSERT_TRUE(QTest::qWaitFor([&server] { return server.hasEnded(); }, 10000));
    EXPECT_EQ(server.shutdown(0ms), InternalServer::Shutdown::Finished);
    EXPECT_FALSE(server.isStarted());
}

TEST(InternalServerLifetime, TheDestructorShutsARunningServerDown)
{
    {
        InternalServer server;
        server.start(1);
    }
    // The in-process front end is free for the next server.
    InternalServer next;
    next.start(1);
    TestClient client;
    EXPECT_TRUE(client.connect());
    EXPECT_EQ(next.shutdown(), InternalServer::Shutdown::Finished);
}

} // namespace
