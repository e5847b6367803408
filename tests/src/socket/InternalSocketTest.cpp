// The in-process transport against a bare in-process front end playing the
// server: connecting, lists both ways with replies delivered on the
// caller's thread, the shutdown request, and failures reported once.

#include "socket/InternalSocket.h"
#include "socket/BaseSocket.h"

#include "boss/service/ServiceApiThreadsC.h"

#include "serialization/Command.h"
#include "serialization/Envelope.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;

QCoreApplication& coreApplication()
{
    static int argc = 1;
    static char name[] = "socket-test";
    static char* argv[] = { name, nullptr };
    static QCoreApplication application(argc, argv);
    return application;
}

bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

std::optional<UniParListC> receiveOn(ServiceApiThreadsC& api)
{
    UniParListC list;
    for (int poll = 0; poll < 100; ++poll) {
        const ServiceApiC::Result result = api.receive(list);
        if (result == ServiceApiC::Success)
            return list;
        if (result == ServiceApiC::Failure)
            return std::nullopt;
    }
    return std::nullopt;
}

class InternalSocketTest : public ::testing::Test {
protected:
    void SetUp() override { coreApplication(); }

    std::unique_ptr<InternalSocket> makeSocket()
    {
        auto socket = std::make_unique<InternalSocket>();
        socket->setFailureReporter([this](const QString&, const QString& text) { failures.push_back(text); }, false);
        QObject::connect(socket.get(), &BaseSocket::connected, [this] { ++connectedCount; });
        QObject::connect(
            socket.get(), &BaseSocket::error, [this](QAbstractSocket::SocketError, const QString&) { ++errorCount; });
        QObject::connect(
            socket.get(), &BaseSocket::replyIncoming, socket.get(), [this](QSharedPointer<UniParListC> reply) {
                EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                replies.push_back(reply);
            });
        return socket;
    }

    std::vector<QString> failures;
    int connectedCount = 0;
    int errorCount = 0;
    std::vector<QSharedPointer<UniParListC>> replies;
};

TEST_F(InternalSocketTest, FactoryChoosesByHostAndIdsCount)
{
    std::unique_ptr<BaseSocket> first(BaseSocket::createSocket(QString(), 0));
    ASSERT_TRUE(dynamic_cast<InternalSocket*>(first.get()));
    std::unique_ptr<BaseSocket> second(BaseSocket::createSocket(QString(), 99999));
    std::unique_ptr<BaseSocket> third(BaseSocket::createSocket(QString(), 1));
    EXPECT_EQ(third->socketId(), first->socketId() + 2);
    first->assignNewId();
    EXPECT_EQ(first->socketId(), third->socketId() + 1);
    EXPECT_EQ(first->locationText(QStringLiteral("/a/b")), QStringLiteral("/a/b"));
}

TEST_F(InternalSocketTest, NoServerIsReportedAfterASecondWithoutSignal)
{
    auto socket = makeSocket();
    const auto start = std::chrono::steady_clock::now();
    socket->connectToHost();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(connectedCount, 0);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0], QStringLiteral("Error connecting to service API!"));
}

TEST_F(InternalSocketTest, ListsBothWaysThenShutdownThenServerGone)
{
    auto server = std::make_unique<ServiceApiThreadsC>();
    ASSERT_EQ(server->listen(), ServiceApiC::Success);
    server->acceptClient(0.0); // offers its pair
    auto socket = makeSocket();
    socket->connectToHost();
    ASSERT_EQ(connectedCount, 1);
    ASSERT_TRUE(spinUntil([&] { return server->acceptClient(10.0) == ServiceApiC::Success; }));

    UniParListC request;
    request.insert(Ctp::RequestKey::Command, static_cast<std::uint32_t>(Ctp::GET_STATE_SUMMARY));
    request.insert(Ctp::RequestKey::QueryReference, std::int32_t { 7 });
    *socket << request;
    const std::optional<UniParListC> received = receiveOn(*server);
    ASSERT_TRUE(received);
    EXPECT_EQ(*received, request);

    UniParListC reply;
    reply.insert(Ctp::ReplyKey::QueryReference, std::int32_t { 7 });
    ASSERT_EQ(server->send(reply), ServiceApiC::Success);
    ASSERT_TRUE(spinUntil([&] { return replies.size() == 1; }));
    EXPECT_EQ(*replies[0], reply);

    socket->shutdownServer();
    const std::optional<UniParListC> shutdown = receiveOn(*server);
    ASSERT_TRUE(shutdown);
    EXPECT_EQ(shutdown->version(), UniParListC::plainVersion);
    EXPECT_EQ(shutdown->find<std::uint32_t>(Ctp::RequestKey::Command), 2u);
    EXPECT_EQ(shutdown->find<std::int32_t>(Ctp::RequestKey::QueryReference), -1);
    EXPECT_EQ(shutdown->size(), 2u);

    // The server goes: sending fails, reported once with the error signal.
    server.reset();
    *socket << request;
    *socket << request;
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(errorCount, 1);
}

TEST_F(InternalSocketTest, ReceiveFailureIsReportedOnce)
{
    auto server = std::make_unique<ServiceApiThreadsC>();
    server->acceptClient(0.0);
    auto socket = makeSocket();
    socket->connectToHost();
    ASSERT_EQ(connectedCount, 1);
    server.reset();
    ASSERT_TRUE(spinUntil([&] { return !failures.empty(); }));
    EXPECT_EQ(failures[0], QStringLiteral("Receive error occurred in internal communication infrastructure!"));
    *socket << UniParListC(); // a later send error shows nothing more
    spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(errorCount, 1);
}

} // namespace
