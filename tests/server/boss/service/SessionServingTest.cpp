#include "InternalServerTestSupport.h"
#include "TestHandlers.h"

#include "serialization/Command.h"
#include "serialization/CtpError.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace servertest;

// A server with two workers and one connected client; the server is shut
// down at the end of each test, which must finish in time.
class SessionServingTest : public testing::Test {
protected:
    explicit SessionServingTest(Boss::SessionLimits limits = {})
        : m_server(2, limits, registerSlowCallBack)
    {
        Gate::instance().close();
    }

    void SetUp() override { ASSERT_TRUE(m_client.connect()); }

    void TearDown() override
    {
        Gate::instance().open();
        Client stopper;
        ASSERT_TRUE(stopper.connect());
        ASSERT_EQ(stopper.send(request(Ctp::SHUTDOWN, 999)), ServiceApiC::Success);
        EXPECT_TRUE(m_server.finishedWithin(5s));
    }

    // The next reply that is not the session's own close.
    std::optional<UniParListC> nextReply(std::chrono::milliseconds limit = 5s)
    {
        std::optional<UniParListC> reply = m_client.receive(limit);
        while (reply && intAt(*reply, Ctp::ReplyKey::QueryReference) == -1
            && intAt(*reply, Ctp::ReplyKey::Command) == Ctp::CLOSE_TRACE)
            reply = m_client.receive(limit);
        return reply;
    }

    void expectEcho(std::int32_t queryRef)
    {
        std::optional<UniParListC> reply = nextReply();
        ASSERT_TRUE(reply) << "no reply to query " << queryRef;
        EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::Command), Echo);
        EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), queryRef);
        EXPECT_FALSE(isError(*reply)) << textAt(*reply, Ctp::ReplyKey::ErrorMessage);
    }

    InternalServer m_server;
    Client m_client;
};

struct MalformedCase {
    const char* name;
    std::function<UniParListC()> make;
    // The echoed header of the error reply.
    std::int64_t command;
    std::int64_t queryRef;
    // The error type; -1 where any type will do.
    std::int64_t type;
    // Part of the message; empty where any message will do.
    std::string text;
};

UniParListC listOf(const std::function<void(UniParListC&)>& fill)
{
    UniParListC list;
    fill(list);
    return list;
}

const std::vector<MalformedCase> malformedCases = {
    { "command is text",
        [] {
            return listOf([](UniParListC& l) {
                l.insert(0, "three");
                l.insert(3, 1);
            });
        },
        0, 1, 18, "command (key 0) is not an unsigned 32-bit integer" },
    { "command is negative",
        [] {
            return listOf([](UniParListC& l) {
                l.insert(0, -3);
                l.insert(3, 2);
            });
        },
        0, 2, 18, "command (key 0)" },
    { "command beyond 32 bits",
        [] {
            return listOf([](UniParListC& l) {
                l.insert(0, std::uint64_t(1) << 40);
                l.insert(3, 3);
            });
        },
        0, 3, 18, "command (key 0)" },
    { "query reference is text",
        [] {
            return listOf([](UniParListC& l) {
                l.insert(0, unsigned(Echo));
                l.insert(3, "x");
            });
        },
        Echo, -1, 18, "query reference (key 3) is not a signed 32-bit integer" },
    { "query reference beyond 32 bits",
        [] {
            return listOf([](UniParListC& l) {
                l.insert(0, unsigned(Echo));
                l.insert(3, std::uint64_t(1) << 33);
            });
        },
        Echo, -1, 18, "query reference (key 3)" },
    { "query reference missing", [] { return listOf([](UniParListC& l) { l.insert(0, unsigned(Echo)); }); }, Echo, -1,
        18, "no query reference (key 3)" },
    { "command missing", [] { return listOf([](UniParListC& l) { l.insert(3, 6); }); }, 0, 6, 18,
        "no command (key 0)" },
    { "command only where a reply has it",
        [] {
            return listOf([](UniParListC& l) {
                l.insert(1, unsigned(Echo));
                l.insert(3, 7);
            });
        },
        0, 7, 18, "no command (key 0)" },
    { "unknown command", [] { return request(1000, 8); }, 1000, 8, Ctp::Error::CommandUnknown, "" },
    { "control command given as text",
        [] {
            return listOf([](UniParListC& l) {
                l.insert(0, "5");
                l.insert(3, 9);
            });
        },
        0, 9, 18, "command (key 0)" },
    { "control command with a mistyped query reference",
        [] {
            return listOf([](UniParListC& l) {
                l.insert(0, unsigned(Ctp::STATUS));
                l.insert(3, 2.5);
            });
        },
        Ctp::STATUS, -1, 18, "query reference (key 3)" },
    { "payload of the wrong shape, read when the handler is made",
        [] {
            UniParListC l = request(ShapedPayload, 10);
            l.insert(Ctp::RequestKey::Payload, std::vector<int> { 1, 2 });
            return l;
        },
        ShapedPayload, 10, 18, "" },
    { "payload missing, looked up when the handler is made", [] { return request(ShapedPayload, 11); }, ShapedPayload,
        11, 18, "lacks a value that the command needs" },
    { "payload of the wrong shape, read by execute",
        [] {
            UniParListC l = request(CheckedPayload, 12);
            l.insert(Ctp::RequestKey::Payload, "not a list");
            return l;
        },
        CheckedPayload, 12, 18, "" },
    { "payload refused by the handler",
        [] {
            UniParListC l = request(CheckedPayload, 13);
            l.insert(Ctp::RequestKey::Payload, std::vector<int> { 4, -2 });
            return l;
        },
        CheckedPayload, 13, Ctp::Error::InvalidArgument, "negative value -2" },
    { "cancel with a payload of the wrong shape",
        [] {
            UniParListC l = request(9, 14);
            l.insert(Ctp::RequestKey::Payload, "all of them");
            return l;
        },
        9, 14, -1, "" },
};

// Each malformed request gets exactly one error reply, and the session goes
// on: the well-formed request sent after it is the next one answered.
TEST_F(SessionServingTest, MalformedRequestsGetOneErrorReplyEach)
{
    std::int32_t nextEcho = 100;
    for (const MalformedCase& row : malformedCases) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ(m_client.send(row.make()), ServiceApiC::Success);
        const std::int32_t echo = nextEcho++;
        ASSERT_EQ(m_client.send(request(Echo, echo)), ServiceApiC::Success);

        std::optional<UniParListC> reply = nextReply();
        ASSERT_TRUE(reply);
        EXPECT_TRUE(isError(*reply));
        EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::Command), row.command);
        EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), row.queryRef);
        if (row.type >= 0) {
            EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::ErrorCode), row.type);
        }
        EXPECT_NE(textAt(*reply, Ctp::ReplyKey::ErrorMessage).find(row.text), std::string::npos)
            << textAt(*reply, Ctp::ReplyKey::ErrorMessage);
        expectEcho(echo);
    }
    // Nothing more was owed.
    EXPECT_FALSE(nextReply(200ms));
}

// A control command is answered while an ordinary request is still pending
// and another waits behind it; the ordinary ones keep their order.
TEST_F(SessionServingTest, ControlCommandOvertakesPendingWork)
{
    ASSERT_EQ(m_client.send(request(Gated, 1)), ServiceApiC::Success);
    ASSERT_TRUE(Gate::instance().waitEntered(1, 5s));
    ASSERT_EQ(m_client.send(request(Echo, 2)), ServiceApiC::Success);
    ASSERT_EQ(m_client.send(request(Ctp::STATUS, 3)), ServiceApiC::Success);

    std::optional<UniParListC> reply = nextReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), 3);
    EXPECT_FALSE(nextReply(100ms));

    Gate::instance().open();
    reply = nextReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), 1);
    expectEcho(2);
}

class SmallQueueTest : public SessionServingTest {
protected:
    SmallQueueTest()
        : SessionServingTest(limits())
    {
    }
    static Boss::SessionLimits limits()
    {
        Boss::SessionLimits l;
        l.maxQueuedRequests = 2;
        return l;
    }
};

// Beyond the queue's bound a request is refused at once with a clear error;
// the queued ones are still served.
TEST_F(SmallQueueTest, RequestsBeyondTheQueueBoundAreRefused)
{
    ASSERT_EQ(m_client.send(request(Gated, 1)), ServiceApiC::Success);
    ASSERT_TRUE(Gate::instance().waitEntered(1, 5s));
    for (std::int32_t ref = 2; ref <= 5; ++ref)
        ASSERT_EQ(m_client.send(request(Echo, ref)), ServiceApiC::Success);

    std::set<std::int64_t> refused;
    for (int i = 0; i < 2; ++i) {
        std::optional<UniParListC> reply = nextReply();
        ASSERT_TRUE(reply);
        EXPECT_TRUE(isError(*reply));
        EXPECT_NE(textAt(*reply, Ctp::ReplyKey::ErrorMessage).find("at most 2"), std::string::npos);
        refused.insert(*intAt(*reply, Ctp::ReplyKey::QueryReference));
    }
    EXPECT_EQ(refused, (std::set<std::int64_t> { 4, 5 }));

    Gate::instance().open();
    std::optional<UniParListC> reply = nextReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), 1);
    expectEcho(2);
    expectEcho(3);
}

// The session is removed while its handler waits for the workers, whose
// call comes back up to the boss for the session (as the thumbnails of an
// opening trace do) and whose handler waits for them when destroyed. Its
// removal must not hold up that call, and the server goes on.
TEST_F(SessionServingTest, RemovalRacingAPendingWorkerCall)
{
    const auto start = Clock::now();
    ASSERT_EQ(m_client.send(request(WorkerCallThenEnd, 1)), ServiceApiC::Success);
    EXPECT_TRUE(m_client.closedWithin(5s));
    EXPECT_LT(Clock::now() - start, 5s);

    Client next;
    ASSERT_TRUE(next.connect());
    ASSERT_EQ(next.send(request(WorkerCall, 2)), ServiceApiC::Success);
    std::optional<UniParListC> reply = next.receive();
    ASSERT_TRUE(reply);
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), 2);
    EXPECT_FALSE(isError(*reply)) << textAt(*reply, Ctp::ReplyKey::ErrorMessage);
}

// The client goes while a worker call is pending and more requests wait:
// the session still ends.
TEST_F(SessionServingTest, ClientLeavingWithRequestsInFlight)
{
    ASSERT_EQ(m_client.send(request(WorkerCall, 1)), ServiceApiC::Success);
    ASSERT_EQ(m_client.send(request(Echo, 2)), ServiceApiC::Success);
    ASSERT_EQ(m_client.send(request(WorkerCall, 3)), ServiceApiC::Success);
    m_client.disconnect();

    Client other;
    ASSERT_TRUE(other.connect());
    ASSERT_EQ(other.send(request(Echo, 4)), ServiceApiC::Success);
    EXPECT_TRUE(other.receive());
}

// A shutdown from a second client while the first has a worker call pending
// and more queued: every queued request is still answered, then both
// sessions end and the server stops, in time.
TEST(SessionShutdownTest, ShutdownWithRequestsInFlight)
{
    const testsupport::ThreadWatch watch;
    {
        InternalServer server(4, {}, registerSlowCallBack);
        Client busy;
        Client stopper;
        ASSERT_TRUE(busy.connect());
        // Connecting does not wait for the server's session; a shutdown that
        // came first would close the busy client before it was served.
        ASSERT_EQ(busy.send(request(Echo, -1)), ServiceApiC::Success);
        ASSERT_TRUE(busy.receive(20s));
        ASSERT_TRUE(stopper.connect());
        ASSERT_EQ(busy.send(request(WorkerCall, 1)), ServiceApiC::Success);
        ASSERT_EQ(busy.send(request(Echo, 2)), ServiceApiC::Success);
        ASSERT_EQ(busy.send(request(WorkerCall, 3)), ServiceApiC::Success);
        ASSERT_EQ(busy.send(request(Echo, 4)), ServiceApiC::Success);

        const auto start = Clock::now();
        ASSERT_EQ(stopper.send(request(Ctp::SHUTDOWN, 5)), ServiceApiC::Success);

        std::vector<std::int64_t> answered;
        while (Clock::now() - start < 5s) {
            std::optional<UniParListC> reply = busy.receive(100ms);
            if (!reply) {
                if (busy.closedWithin(1ms))
                    break;
                continue;
            }
            const std::int64_t ref = *intAt(*reply, Ctp::ReplyKey::QueryReference);
            if (ref > 0) {
                answered.push_back(ref);
                EXPECT_FALSE(isError(*reply)) << textAt(*reply, Ctp::ReplyKey::ErrorMessage);
            }
        }
        EXPECT_EQ(answered, (std::vector<std::int64_t> { 1, 2, 3, 4 }));
        EXPECT_TRUE(
            server.finishedWithin(std::chrono::duration_cast<std::chrono::milliseconds>(5s - (Clock::now() - start))));
    }
    EXPECT_TRUE(watch.settlesAt(0));
}

} // namespace
