#include "InternalServerTestSupport.h"
#include "TestHandlers.h"

#include "serialization/Command.h"

#include <gtest/gtest.h>

namespace {

using namespace servertest;

class InternalServerTest : public testing::TestWithParam<std::uint32_t> { };

// Start, serve a control command and an ordinary request, shut down: within
// five seconds of the shutdown request the boss, the workers and every
// session thread are gone.
TEST_P(InternalServerTest, StartsServesAndShutsDown)
{
    const testsupport::ThreadWatch watch;
    {
        InternalServer server(GetParam());
        Client client;
        ASSERT_TRUE(client.connect());

        // A control command, answered on the receive thread.
        ASSERT_EQ(client.send(request(Ctp::STATUS, 11)), ServiceApiC::Success);
        std::optional<UniParListC> reply = client.receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::Command), Ctp::STATUS);
        EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), 11);

        ASSERT_EQ(client.send(request(Echo, 12)), ServiceApiC::Success);
        reply = client.receive();
        ASSERT_TRUE(reply);
        EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::Command), Echo);
        EXPECT_FALSE(isError(*reply));

        const std::map<std::string, int> names = rpctest::threadNames();
        EXPECT_EQ(names.count("Boss <- Client") ? names.at("Boss <- Client") : 0, 1);
        EXPECT_EQ(names.count("Boss Session") ? names.at("Boss Session") : 0, 1);

        const auto start = Clock::now();
        ASSERT_EQ(client.send(request(Ctp::SHUTDOWN, 13)), ServiceApiC::Success);
        // No reply to the shutdown itself: whatever still comes is the
        // session's own close, never an answer to query reference 13.
        const auto limit = 5s;
        bool closed = false;
        while (!closed && Clock::now() - start < limit) {
            std::optional<UniParListC> late = client.receive(100ms);
            if (late) {
                EXPECT_NE(intAt(*late, Ctp::ReplyKey::QueryReference), 13);
            } else {
                closed = client.closedWithin(10ms);
            }
        }
        EXPECT_TRUE(closed);
        EXPECT_TRUE(server.finishedWithin(
            std::chrono::duration_cast<std::chrono::milliseconds>(limit - (Clock::now() - start))));
    }
    EXPECT_TRUE(watch.settlesAt(0));
}

INSTANTIATE_TEST_SUITE_P(Workers, InternalServerTest, testing::Values(1u, 2u, 4u));

// Reads and drops lists until the server side has gone.
bool drainUntilClosed(Client& client, std::chrono::milliseconds limit = 5s)
{
    const auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        if (!client.receive(50ms) && client.closedWithin(1ms))
            return true;
    }
    return false;
}

TEST(InternalServerSessionsTest, ShutdownEndsEverySession)
{
    InternalServer server(2);
    Client first;
    Client second;
    ASSERT_TRUE(first.connect());
    ASSERT_TRUE(second.connect());
    for (Client* client : { &first, &second }) {
        ASSERT_EQ(client->send(request(Echo, 1)), ServiceApiC::Success);
        ASSERT_TRUE(client->receive());
    }
    ASSERT_EQ(second.send(request(Ctp::SHUTDOWN, 2)), ServiceApiC::Success);
    EXPECT_TRUE(drainUntilClosed(first));
    EXPECT_TRUE(drainUntilClosed(second));
    EXPECT_TRUE(server.finishedWithin(5s));
}

TEST(InternalServerSessionsTest, ClientLeavingEndsOnlyItsSession)
{
    InternalServer server(1);
    Client staying;
    ASSERT_TRUE(staying.connect());
    {
        Client leaving;
        ASSERT_TRUE(leaving.connect());
        ASSERT_EQ(leaving.send(request(Echo, 1)), ServiceApiC::Success);
        ASSERT_TRUE(leaving.receive());
    }
    // A new client is still accepted, and the first one is still served.
    Client later;
    ASSERT_TRUE(later.connect());
    ASSERT_EQ(later.send(request(Echo, 2)), ServiceApiC::Success);
    EXPECT_TRUE(later.receive());
    ASSERT_EQ(staying.send(request(Echo, 3)), ServiceApiC::Success);
    std::optional<UniParListC> reply = staying.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), 3);
    ASSERT_EQ(staying.send(request(Ctp::SHUTDOWN, 4)), ServiceApiC::Success);
    EXPECT_TRUE(server.finishedWithin(5s));
}

TEST(InternalServerSessionsTest, ClientBeyondTheSessionCapIsToldWhy)
{
    Boss::SessionLimits limits;
    limits.maxSessions = 1;
    InternalServer server(1, limits);
    Client first;
    ASSERT_TRUE(first.connect());
    ASSERT_EQ(first.send(request(Echo, 1)), ServiceApiC::Success);
    ASSERT_TRUE(first.receive());

    Client refused;
    ASSERT_TRUE(refused.connect());
    std::optional<UniParListC> reply = refused.receive();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(isError(*reply));
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::ErrorCode), Ctp::Error::ServerException);
    EXPECT_NE(textAt(*reply, Ctp::ReplyKey::ErrorMessage).find("maximum of 1 sessions"), std::string::npos);
    EXPECT_TRUE(refused.closedWithin(2s));

    // The first client is unaffected.
    ASSERT_EQ(first.send(request(Echo, 2)), ServiceApiC::Success);
    EXPECT_TRUE(first.receive());
    ASSERT_EQ(first.send(request(Ctp::SHUTDOWN, 3)), ServiceApiC::Success);
    EXPECT_TRUE(server.finishedWithin(5s));
}

} // namespace
