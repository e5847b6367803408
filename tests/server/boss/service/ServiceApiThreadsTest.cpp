#include "boss/service/ServiceApiThreadsC.h"

#include "serialization/UniParListC.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

UniParListC listWith(int command, int queryRef)
{
    UniParListC list;
    list.insert(0, static_cast<unsigned int>(command));
    list.insert(3, queryRef);
    return list;
}

int commandOf(const UniParListC& list)
{
    return static_cast<const MsgPack&>(list.at(0)).as<int>();
}

// A server-side object with a client joined to it.
struct ConnectedPair {
    std::unique_ptr<ServiceApiThreadsC> server = std::make_unique<ServiceApiThreadsC>();
    std::unique_ptr<ServiceApiThreadsC> client = std::make_unique<ServiceApiThreadsC>();

    ConnectedPair()
    {
        EXPECT_EQ(server->acceptClient(0), ServiceApiC::Pending);
        EXPECT_EQ(client->connect(1000), ServiceApiC::Success);
        EXPECT_EQ(server->acceptClient(1000), ServiceApiC::Success);
    }
};

TEST(ServiceApiThreadsTest, UnconnectedObjectFailsAtOnce)
{
    ServiceApiThreadsC api;
    UniParListC list;
    EXPECT_EQ(api.receive(list), ServiceApiC::Failure);
    EXPECT_EQ(api.send(listWith(5, 1)), ServiceApiC::Failure);
    EXPECT_EQ(api.listen(), ServiceApiC::Success);
}

TEST(ServiceApiThreadsTest, ConnectWithoutServerFailsAfterTimeout)
{
    ServiceApiThreadsC client;
    const auto start = Clock::now();
    EXPECT_EQ(client.connect(30), ServiceApiC::Failure);
    EXPECT_GE(Clock::now() - start, 25ms);
    EXPECT_EQ(client.connect(0), ServiceApiC::Failure);
}

TEST(ServiceApiThreadsTest, ListsTravelBothWaysInOrder)
{
    ConnectedPair pair;
    EXPECT_EQ(pair.client->send(listWith(3, 1)), ServiceApiC::Success);
    EXPECT_EQ(pair.client->send(listWith(4, 2)), ServiceApiC::Success);
    UniParListC received;
    ASSERT_EQ(pair.server->receive(received), ServiceApiC::Success);
    EXPECT_EQ(received, listWith(3, 1));
    ASSERT_EQ(pair.server->receive(received), ServiceApiC::Success);
    EXPECT_EQ(commandOf(received), 4);

    EXPECT_EQ(pair.server->send(listWith(8, 7)), ServiceApiC::Success);
    ASSERT_EQ(pair.client->receive(received), ServiceApiC::Success);
    EXPECT_EQ(received, listWith(8, 7));
}

TEST(ServiceApiThreadsTest, SentListIsACopy)
{
    ConnectedPair pair;
    UniParListC list = listWith(3, 1);
    ASSERT_EQ(pair.client->send(list), ServiceApiC::Success);
    list.get(0).setUnsigned(99);
    UniParListC received;
    ASSERT_EQ(pair.server->receive(received), ServiceApiC::Success);
    EXPECT_EQ(commandOf(received), 3);
}

TEST(ServiceApiThreadsTest, EmptyReceiveIsPendingAfterItsWait)
{
    ConnectedPair pair;
    UniParListC received;
    const auto start = Clock::now();
    EXPECT_EQ(pair.server->receive(received), ServiceApiC::Pending);
    EXPECT_GE(Clock::now() - start, 40ms);
}

TEST(ServiceApiThreadsTest, ReceiveWakesWhenAListArrives)
{
    ConnectedPair pair;
    auto sender = std::async(std::launch::async, [&pair] {
        std::this_thread::sleep_for(10ms);
        return pair.client->send(listWith(6, 1));
    });
    UniParListC received;
    ServiceApiC::Result result = ServiceApiC::Pending;
    for (int i = 0; i < 20 && result == ServiceApiC::Pending; ++i)
        result = pair.server->receive(received);
    EXPECT_EQ(sender.get(), ServiceApiC::Success);
    EXPECT_EQ(result, ServiceApiC::Success);
}

TEST(ServiceApiThreadsTest, ListsQueuedBeforeTheClientGoesAreStillDelivered)
{
    ConnectedPair pair;
    ASSERT_EQ(pair.client->send(listWith(3, 1)), ServiceApiC::Success);
    ASSERT_EQ(pair.client->send(listWith(2, 2)), ServiceApiC::Success);
    pair.client.reset();
    UniParListC received;
    EXPECT_EQ(pair.server->receive(received), ServiceApiC::Success);
    EXPECT_EQ(pair.server->receive(received), ServiceApiC::Success);
    EXPECT_EQ(commandOf(received), 2);
    EXPECT_EQ(pair.server->receive(received), ServiceApiC::Failure);
    EXPECT_EQ(pair.server->send(listWith(1, 1)), ServiceApiC::Failure);
}

TEST(ServiceApiThreadsTest, ServerGoingFailsTheClient)
{
    ConnectedPair pair;
    pair.server.reset();
    UniParListC received;
    EXPECT_EQ(pair.client->receive(received), ServiceApiC::Failure);
    EXPECT_EQ(pair.client->send(listWith(1, 1)), ServiceApiC::Failure);
}

TEST(ServiceApiThreadsTest, SecondConnectFails)
{
    ConnectedPair pair;
    EXPECT_EQ(pair.client->connect(0), ServiceApiC::Failure);
}

TEST(ServiceApiThreadsTest, RepeatedAcceptKeepsOnePair)
{
    const std::size_t before = ServiceApiThreadsC::pendingCount();
    ServiceApiThreadsC server;
    EXPECT_EQ(server.acceptClient(0), ServiceApiC::Pending);
    EXPECT_EQ(server.acceptClient(1), ServiceApiC::Pending);
    EXPECT_EQ(ServiceApiThreadsC::pendingCount(), before + 1);
    ServiceApiThreadsC client;
    ASSERT_EQ(client.connect(100), ServiceApiC::Success);
    EXPECT_EQ(ServiceApiThreadsC::pendingCount(), before);
    EXPECT_EQ(server.acceptClient(0), ServiceApiC::Success);
}

TEST(ServiceApiThreadsTest, WithdrawnPairIsNotFound)
{
    {
        ServiceApiThreadsC server;
        EXPECT_EQ(server.acceptClient(0), ServiceApiC::Pending);
    }
    EXPECT_EQ(ServiceApiThreadsC::pendingCount(), 0u);
    ServiceApiThreadsC client;
    EXPECT_EQ(client.connect(0), ServiceApiC::Failure);
}

// A client that joined and left before the server looked still counts as
// accepted, so the listening object does not wait on a dead pair for ever.
TEST(ServiceApiThreadsTest, ClientThatCameAndWentIsAccepted)
{
    ServiceApiThreadsC server;
    EXPECT_EQ(server.acceptClient(0), ServiceApiC::Pending);
    {
        ServiceApiThreadsC client;
        ASSERT_EQ(client.connect(100), ServiceApiC::Success);
    }
    EXPECT_EQ(server.acceptClient(0), ServiceApiC::Success);
    UniParListC received;
    EXPECT_EQ(server.receive(received), ServiceApiC::Failure);
}

// A server-side object that goes while a client connects: the client either
// finds nothing or a pair that reports the server gone, never a pair that
// stays silent for ever.
TEST(ServiceApiThreadsTest, ServerGoingWhileAClientConnects)
{
    for (int round = 0; round < 200; ++round) {
        auto server = std::make_unique<ServiceApiThreadsC>();
        ASSERT_EQ(server->acceptClient(0), ServiceApiC::Pending);
        ServiceApiThreadsC client;
        auto going = std::async(std::launch::async, [&server] { server.reset(); });
        const ServiceApiC::Result connected = client.connect(2);
        going.get();
        if (connected == ServiceApiC::Success) {
            UniParListC received;
            ServiceApiC::Result result = client.receive(received);
            if (result == ServiceApiC::Pending)
                result = client.receive(received);
            ASSERT_EQ(result, ServiceApiC::Failure) << "round " << round;
        }
    }
    EXPECT_EQ(ServiceApiThreadsC::pendingCount(), 0u);
}

TEST(ServiceApiThreadsTest, AcceptWaitsForALateClient)
{
    ServiceApiThreadsC server;
    EXPECT_EQ(server.acceptClient(0), ServiceApiC::Pending);
    auto client = std::async(std::launch::async, [] {
        auto api = std::make_unique<ServiceApiThreadsC>();
        std::this_thread::sleep_for(10ms);
        api->connect(1000);
        return api;
    });
    EXPECT_EQ(server.acceptClient(2000), ServiceApiC::Success);
    client.get();
}

} // namespace
