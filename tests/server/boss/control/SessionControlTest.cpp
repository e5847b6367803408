// Abort, cancel and close over the internal server with 1, 2 and 4 workers:
// each leaves the session serving the next request, and a session whose
// close fails still ends, so that shutdown finishes.

#include "ControlTestSupport.h"
#include "server/boss/service/TestHandlers.h"
#include "support/TestGate.h"
#include "support/ThreadWatch.h"

#include "boss/control/LoadQueue.h"
#include "boss/requests/RequestHandler.h"
#include "boss/requests/SessionInterface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace controltest;
using servertest::Echo;
using servertest::Gate;
using servertest::Gated;

void expectPlainReply(const std::optional<UniParListC>& reply, std::uint32_t command, std::int32_t queryRef)
{
    ASSERT_TRUE(reply);
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::Command), command);
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), queryRef);
    EXPECT_FALSE(isError(*reply)) << textAt(*reply, Ctp::ReplyKey::ErrorMessage);
    EXPECT_FALSE(servertest::valueAt(*reply, Ctp::ReplyKey::ErrorCode));
    EXPECT_FALSE(servertest::valueAt(*reply, Ctp::ReplyKey::Payload));
}

void expectNothingWithdrawn(const std::optional<UniParListC>& reply)
{
    ASSERT_TRUE(reply);
    EXPECT_TRUE(isError(*reply));
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::ErrorCode), Ctp::Error::Unspecified);
    EXPECT_EQ(textAt(*reply, Ctp::ReplyKey::ErrorMessage), "");
    EXPECT_FALSE(servertest::valueAt(*reply, Ctp::ReplyKey::ServerTime));
}

UniParListC cancelRequest(std::int32_t cancelled, std::int32_t queryRef)
{
    UniParListC list = request(Ctp::CANCEL, queryRef);
    list.insert(Ctp::RequestKey::Payload, cancelled);
    return list;
}

// Opens the test trace in the client's session; false when that failed.
bool openTrace(Client& client, std::int32_t queryRef)
{
    if (client.send(openRequest(bigTrace(), queryRef)) != ServiceApiC::Success)
        return false;
    std::optional<UniParListC> reply = replyTo(client, queryRef, nullptr, 30s);
    return reply && !isError(*reply);
}

// Whether the session still serves a queued request.
void expectServing(Client& client, std::int32_t queryRef)
{
    ASSERT_EQ(client.send(request(Echo, queryRef)), ServiceApiC::Success);
    const std::optional<UniParListC> reply = replyTo(client, queryRef);
    ASSERT_TRUE(reply);
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::Command), Echo);
    EXPECT_FALSE(isError(*reply));
}

// Keeps the workers' low-priority threads busy: a request whose handler
// runs the workers' hold function, which waits until the hold opens.
constexpr std::uint32_t HoldWorkers = 60020;
constexpr const char* holdFunction = "test::holdLowThread";

testsupport::TestGate& workerHold()
{
    static testsupport::TestGate hold;
    return hold;
}

void registerHold(intercom::RpcRegistry& registry, Worker::SessionManager&)
{
    registry.registerFunction(holdFunction, [](std::uint64_t) { workerHold().pass(30s); });
}

class HoldWorkersRequest : public Boss::RequestHandler {
public:
    HoldWorkersRequest(Boss::SessionInterface& session, const UniParListC& request)
        : RequestHandler(request)
        , m_session(session)
    {
    }
    void execute() override
    {
        m_call = m_session.m_rpc.getCollective<std::future<void>()>(
            intercom::Channel::DOWN, intercom::Priority::Low, holdFunction)();
    }
    std::optional<Replies> takeReplies() override
    {
        return collectReply(m_call, [this] {
            UniParListC reply = makeReply();
            writeReplyHeader(reply);
            Replies replies;
            replies.push_back(std::move(reply));
            return std::optional<Replies>(std::move(replies));
        });
    }

private:
    Boss::SessionInterface& m_session;
    intercom::CallFuture<void> m_call;
};

const bool holdRegistered
    = Boss::RequestHandlerFactory::registerRequest<HoldWorkersRequest>(static_cast<Ctp::Command>(HoldWorkers));

class SessionControlTest : public testing::TestWithParam<std::uint32_t> { };

// An abort that comes after the boss sent the load, while the load still
// waits on the workers behind another session's call, stops that load when
// it starts there: it reads nothing and succeeds. (Should the abort overtake
// the load in the boss instead, the boss fails it before sending it.)
TEST_P(SessionControlTest, AnAbortBeforeTheWorkersStartTheLoadStopsIt)
{
    RealServer server(GetParam(), {}, registerHold);
    Client client;
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(openTrace(client, 1));

    Client holder;
    ASSERT_TRUE(holder.connect());
    workerHold().close();
    // Opened however the test ends, so that the workers stop.
    struct OpenAtEnd {
        ~OpenAtEnd() { workerHold().open(); }
    } openAtEnd;
    ASSERT_EQ(holder.send(request(HoldWorkers, 1)), ServiceApiC::Success);
    ASSERT_TRUE(workerHold().waitEntered(static_cast<int>(GetParam()), 10s));

    ASSERT_EQ(client.send(loadRequest(2)), ServiceApiC::Success);
    // The load has its turn: it goes to the workers as it takes it.
    ASSERT_TRUE(testsupport::eventually([] { return Boss::LoadQueue::instance().size() == 1; }));
    ASSERT_EQ(client.send(request(Ctp::ABORT_LOAD, 3)), ServiceApiC::Success);
    expectPlainReply(replyTo(client, 3), Ctp::ABORT_LOAD, 3);
    workerHold().open();

    const std::optional<UniParListC> loaded = replyTo(client, 2, nullptr, 30s);
    ASSERT_TRUE(loaded);
    if (isError(*loaded)) {
        EXPECT_EQ(intAt(*loaded, Ctp::ReplyKey::ErrorCode), Ctp::Error::Unspecified);
        EXPECT_EQ(textAt(*loaded, Ctp::ReplyKey::ErrorMessage), "The load was aborted.");
    } else {
        // The trace stays open: closed before it opens again.
        ASSERT_EQ(client.send(request(Ctp::CLOSE_TRACE, 6)), ServiceApiC::Success);
        const std::optional<UniParListC> closed = replyTo(client, 6, nullptr, 30s);
        ASSERT_TRUE(closed);
        EXPECT_FALSE(isError(*closed)) << textAt(*closed, Ctp::ReplyKey::ErrorMessage);
    }
    expectPlainReply(replyTo(holder, 1), HoldWorkers, 1);

    // The abort was this load's alone: the trace opens and loads again.
    ASSERT_TRUE(openTrace(client, 4));
    ASSERT_EQ(client.send(loadRequest(5)), ServiceApiC::Success);
    const std::optional<UniParListC> again = replyTo(client, 5, nullptr, 30s);
    ASSERT_TRUE(again);
    EXPECT_FALSE(isError(*again)) << textAt(*again, Ctp::ReplyKey::ErrorMessage);
    EXPECT_TRUE(shutDown(holder));
    EXPECT_TRUE(server.finishedWithin(5s));
}

// An abort sent while a load is pending is served at once, always as a
// success; the load ends (cut short or, when the abort came too late,
// complete) and the session goes on.
TEST_P(SessionControlTest, AbortDuringALoadLeavesTheSessionUsable)
{
    RealServer server(GetParam());
    Client client;
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(openTrace(client, 1));

    ASSERT_EQ(client.send(loadRequest(2)), ServiceApiC::Success);
    ASSERT_EQ(client.send(request(Ctp::ABORT_LOAD, 3)), ServiceApiC::Success);
    std::vector<UniParListC> others;
    const std::optional<UniParListC> aborted = replyTo(client, 3, &others);
    expectPlainReply(aborted, Ctp::ABORT_LOAD, 3);
    EXPECT_FALSE(servertest::valueAt(*aborted, Ctp::ReplyKey::ServerTime));

    std::optional<UniParListC> loaded;
    for (UniParListC& other : others) {
        if (intAt(other, Ctp::ReplyKey::QueryReference) == 2)
            loaded = std::move(other);
    }
    if (!loaded)
        loaded = replyTo(client, 2, nullptr, 30s);
    ASSERT_TRUE(loaded);
    if (isError(*loaded)) {
        EXPECT_EQ(intAt(*loaded, Ctp::ReplyKey::ErrorCode), Ctp::Error::Unspecified)
            << textAt(*loaded, Ctp::ReplyKey::ErrorMessage);
    }

    expectServing(client, 4);
    // Nothing is loading any more: a second abort comes back at once.
    ASSERT_EQ(client.send(request(Ctp::ABORT_LOAD, 5)), ServiceApiC::Success);
    expectPlainReply(replyTo(client, 5), Ctp::ABORT_LOAD, 5);
    EXPECT_TRUE(shutDown(client));
    EXPECT_TRUE(server.finishedWithin(5s));
}

// An abort with nothing loading has nothing to stop: the next load of the
// same trace runs to its end.
TEST_P(SessionControlTest, AbortWithNothingLoadingLeavesTheNextLoadAlone)
{
    RealServer server(GetParam());
    Client client;
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(openTrace(client, 1));
    ASSERT_EQ(client.send(request(Ctp::ABORT_LOAD, 2)), ServiceApiC::Success);
    expectPlainReply(replyTo(client, 2), Ctp::ABORT_LOAD, 2);

    ASSERT_EQ(client.send(loadRequest(3)), ServiceApiC::Success);
    const std::optional<UniParListC> loaded = replyTo(client, 3, nullptr, 30s);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(isError(*loaded)) << textAt(*loaded, Ctp::ReplyKey::ErrorMessage);
    EXPECT_TRUE(shutDown(client));
    EXPECT_TRUE(server.finishedWithin(5s));
}

// Abort without any trace, and with workers that fail to abort: still the
// plain success reply.
TEST_P(SessionControlTest, AbortIsAlwaysASuccess)
{
    WorkerScript script;
    script.abortLoad = [](std::uint32_t rank) {
        throw Ctp::Error(Ctp::Error::TraceReadFailed, "cannot abort on " + std::to_string(rank));
    };
    ScriptedServer scripted(GetParam(), script);
    Client client;
    ASSERT_TRUE(client.connect());
    ASSERT_EQ(client.send(request(Ctp::ABORT_LOAD, 1)), ServiceApiC::Success);
    expectPlainReply(replyTo(client, 1), Ctp::ABORT_LOAD, 1);
    EXPECT_TRUE(shutDown(client));
    EXPECT_TRUE(scripted.finishedWithin(5s));

    RealServer real(GetParam());
    Client other;
    ASSERT_TRUE(other.connect());
    ASSERT_EQ(other.send(request(Ctp::ABORT_LOAD, 2)), ServiceApiC::Success);
    expectPlainReply(replyTo(other, 2), Ctp::ABORT_LOAD, 2);
    EXPECT_TRUE(shutDown(other));
    EXPECT_TRUE(real.finishedWithin(5s));
}

// While one request runs, the ones behind it wait in the queue; a cancel
// withdraws every waiting one of its reference, leaves the others in order
// and does not touch the running one.
TEST_P(SessionControlTest, CancelWithdrawsWaitingRequests)
{
    Gate::instance().close();
    RealServer server(GetParam());
    // A test that fails half-way must not leave the session stuck.
    struct OpenGateAtEnd {
        ~OpenGateAtEnd() { Gate::instance().open(); }
    } openGateAtEnd;
    Client client;
    ASSERT_TRUE(client.connect());

    ASSERT_EQ(client.send(request(Gated, 10)), ServiceApiC::Success);
    ASSERT_TRUE(Gate::instance().waitEntered(1, 5s));
    for (std::int32_t ref : { 11, 12, 11, 13 })
        ASSERT_EQ(client.send(request(Echo, ref)), ServiceApiC::Success);

    ASSERT_EQ(client.send(cancelRequest(11, 20)), ServiceApiC::Success);
    const std::optional<UniParListC> withdrawn = replyTo(client, 20);
    expectPlainReply(withdrawn, 9, 20);
    EXPECT_FALSE(servertest::valueAt(*withdrawn, Ctp::ReplyKey::ServerTime));
    // Nothing of that reference waits any more; the running one is not
    // touched either.
    ASSERT_EQ(client.send(cancelRequest(11, 21)), ServiceApiC::Success);
    expectNothingWithdrawn(replyTo(client, 21));
    ASSERT_EQ(client.send(cancelRequest(10, 22)), ServiceApiC::Success);
    expectNothingWithdrawn(replyTo(client, 22));
    // Without the reference to cancel: an error, and nothing withdrawn.
    ASSERT_EQ(client.send(request(9, 23)), ServiceApiC::Success);
    const std::optional<UniParListC> malformed = replyTo(client, 23);
    ASSERT_TRUE(malformed);
    EXPECT_TRUE(isError(*malformed));

    Gate::instance().open();
    std::vector<std::int32_t> answered;
    for (int i = 0; i < 3; ++i) {
        std::optional<UniParListC> reply = client.receive();
        ASSERT_TRUE(reply);
        answered.push_back(static_cast<std::int32_t>(*intAt(*reply, Ctp::ReplyKey::QueryReference)));
    }
    EXPECT_EQ(answered, (std::vector<std::int32_t> { 10, 12, 13 }));
    expectServing(client, 14);
    EXPECT_TRUE(shutDown(client));
    EXPECT_TRUE(server.finishedWithin(5s));
}

// A close sent while a load is pending waits for it and then closes: the
// load is answered, the close gets the plain header (with its processing
// time), and the workers hold nothing of the session any more.
TEST_P(SessionControlTest, CloseDuringALoadEndsCleanly)
{
    RealServer server(GetParam());
    Client client;
    ASSERT_TRUE(client.connect());
    ASSERT_TRUE(openTrace(client, 1));
    ASSERT_EQ(client.send(loadRequest(2)), ServiceApiC::Success);
    ASSERT_EQ(client.send(request(Ctp::CLOSE_TRACE, 42)), ServiceApiC::Success);
    std::vector<UniParListC> before;
    const std::optional<UniParListC> closed = replyTo(client, 42, &before, 30s);
    expectPlainReply(closed, Ctp::CLOSE_TRACE, 42);
    EXPECT_TRUE(servertest::valueAt(*closed, Ctp::ReplyKey::ServerTime));
    ASSERT_EQ(before.size(), 1u);
    EXPECT_EQ(intAt(before.front(), Ctp::ReplyKey::QueryReference), 2);

    // The workers dropped the session: nobody reports a status.
    ASSERT_EQ(client.send(request(Ctp::STATUS, 43)), ServiceApiC::Success);
    const std::optional<UniParListC> status = replyTo(client, 43);
    ASSERT_TRUE(status);
    ASSERT_FALSE(isError(*status));
    const std::optional<Payload> payload = payloadOf(*status);
    ASSERT_TRUE(payload);
    EXPECT_EQ(mapValue(payload->object(), "Progress")->as<double>(), 0.0);

    // The same trace opens again in the same session.
    EXPECT_TRUE(openTrace(client, 44));
    expectServing(client, 45);
    EXPECT_TRUE(shutDown(client));
    EXPECT_TRUE(server.finishedWithin(5s));
}

// A client that goes away in the middle of a load: its session closes the
// trace by itself and ends, and a shutdown from another client finishes.
TEST_P(SessionControlTest, ClientLeavingDuringALoadEndsItsSession)
{
    RealServer server(GetParam());
    {
        Client leaving;
        ASSERT_TRUE(leaving.connect());
        ASSERT_TRUE(openTrace(leaving, 1));
        ASSERT_EQ(leaving.send(loadRequest(2)), ServiceApiC::Success);
    }
    Client other;
    ASSERT_TRUE(other.connect());
    expectServing(other, 3);
    EXPECT_TRUE(shutDown(other));
    EXPECT_TRUE(server.finishedWithin(5s));
}

// Closing when no trace is open is no error; the session serves on.
TEST_P(SessionControlTest, CloseWithoutATrace)
{
    RealServer server(GetParam());
    Client client;
    ASSERT_TRUE(client.connect());
    for (std::int32_t ref : { 42, 43 }) {
        ASSERT_EQ(client.send(request(Ctp::CLOSE_TRACE, ref)), ServiceApiC::Success);
        expectPlainReply(replyTo(client, ref), Ctp::CLOSE_TRACE, ref);
    }
    expectServing(client, 44);
    EXPECT_TRUE(shutDown(client));
    EXPECT_TRUE(server.finishedWithin(5s));
}

// Workers that fail to close: the client's close gets the worker's error,
// the session still serves, and its own close at the end fails as well; the
// session ends all the same, so the shutdown finishes in time.
TEST_P(SessionControlTest, AFailedCloseStillEndsTheSession)
{
    WorkerScript script;
    script.closeTrace = [](std::uint32_t) { throw Ctp::Error(Ctp::Error::TraceReadFailed, "Trace read failed"); };
    for (bool clientLeavesFirst : { false, true }) {
        SCOPED_TRACE(clientLeavesFirst ? "client leaves, then shutdown" : "shutdown from the client");
        ScriptedServer server(GetParam(), script);
        Client client;
        ASSERT_TRUE(client.connect());
        ASSERT_EQ(client.send(request(Ctp::CLOSE_TRACE, 42)), ServiceApiC::Success);
        const std::optional<UniParListC> failed = replyTo(client, 42);
        ASSERT_TRUE(failed);
        EXPECT_TRUE(isError(*failed));
        EXPECT_EQ(intAt(*failed, Ctp::ReplyKey::ErrorCode), Ctp::Error::TraceReadFailed);
        EXPECT_EQ(textAt(*failed, Ctp::ReplyKey::ErrorMessage).rfind("Trace read failed", 0), 0u);
        expectServing(client, 43);

        const auto start = Clock::now();
        if (clientLeavesFirst) {
            client.disconnect();
            Client other;
            ASSERT_TRUE(other.connect());
            EXPECT_TRUE(shutDown(other));
        } else {
            EXPECT_TRUE(shutDown(client));
        }
        EXPECT_TRUE(
            server.finishedWithin(std::chrono::duration_cast<std::chrono::milliseconds>(5s - (Clock::now() - start))));
    }
}

// While the workers take their time to close, a status request is answered
// at once and an abort as well; a queued request waits for the close. (Sent
// once the close has reached the workers: a status still pending when the
// close starts is discarded with the session's other pending handlers.)
TEST_P(SessionControlTest, ControlCommandsOvertakeAPendingClose)
{
    const std::uint32_t workers = GetParam();
    auto entered = std::make_shared<std::atomic<std::uint32_t>>(0);
    WorkerScript script;
    script.closeTrace = [entered](std::uint32_t) {
        ++*entered;
        std::this_thread::sleep_for(400ms);
    };
    ScriptedServer server(workers, script);
    Client client;
    ASSERT_TRUE(client.connect());
    ASSERT_EQ(client.send(request(Ctp::CLOSE_TRACE, 42)), ServiceApiC::Success);
    ASSERT_EQ(client.send(request(Echo, 43)), ServiceApiC::Success);
    ASSERT_TRUE(testsupport::eventually([&] { return entered->load() == workers; }, 5s));
    ASSERT_EQ(client.send(request(Ctp::STATUS, 44)), ServiceApiC::Success);
    ASSERT_EQ(client.send(request(Ctp::ABORT_LOAD, 45)), ServiceApiC::Success);
    std::vector<std::int32_t> order;
    for (int i = 0; i < 4; ++i) {
        std::optional<UniParListC> reply = client.receive();
        ASSERT_TRUE(reply);
        EXPECT_FALSE(isError(*reply));
        order.push_back(static_cast<std::int32_t>(*intAt(*reply, Ctp::ReplyKey::QueryReference)));
    }
    // The control commands first (in either order), then the close, then
    // the request that waited behind it.
    EXPECT_EQ(std::set<std::int32_t>(order.begin(), order.begin() + 2), (std::set<std::int32_t> { 44, 45 }));
    EXPECT_EQ(order[2], 42);
    EXPECT_EQ(order[3], 43);
    EXPECT_TRUE(shutDown(client));
    EXPECT_TRUE(server.finishedWithin(5s));
}

// A session that ends closes its trace by its own close request (command 8,
// query reference -1, key 64): every worker is asked to close the session,
// once, before the session is gone.
TEST_P(SessionControlTest, AnEndingSessionClosesItsTraceOnEveryWorker)
{
    const std::uint32_t workers = GetParam();
    auto closes = std::make_shared<std::atomic<int>>(0);
    WorkerScript script;
    script.closeTrace = [closes](std::uint32_t) { ++*closes; };
    ScriptedServer server(workers, script);
    {
        Client leaving;
        ASSERT_TRUE(leaving.connect());
        ASSERT_EQ(leaving.send(request(Ctp::STATUS, 1)), ServiceApiC::Success);
        ASSERT_TRUE(replyTo(leaving, 1));
    }
    EXPECT_TRUE(testsupport::eventually([&] { return closes->load() == static_cast<int>(workers); }, 5s));
    Client other;
    ASSERT_TRUE(other.connect());
    EXPECT_TRUE(shutDown(other));
    EXPECT_TRUE(server.finishedWithin(5s));
    // The shutdown closed the other session the same way (a session may
    // queue its own close more than once; closing twice is harmless).
    EXPECT_GE(closes->load(), static_cast<int>(2 * workers));
}

INSTANTIATE_TEST_SUITE_P(Workers, SessionControlTest, testing::Values(1u, 2u, 4u));

} // namespace
