#include "InternalServerTestSupport.h"
#include "TestHandlers.h"

#include "boss/service/Session.h"

#include "serialization/Command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

namespace {

using namespace servertest;

// What a scripted connection saw.
struct ConnectionLog {
    std::mutex mutex;
    std::deque<UniParListC> incoming;
    std::vector<UniParListC> sent;
    std::atomic<int> sendsInFlight { 0 };
    std::atomic<int> mostSendsAtOnce { 0 };
    std::atomic<bool> hangUpWhenDrained { false };
    // Receives that found the script used up: every list before them has
    // been dealt with by the receive thread.
    std::atomic<int> idleReceives { 0 };
    // Receives that throw before the next list is delivered (-1: all).
    std::atomic<int> failingReceives { 0 };
};

// A connection that delivers a script of requests and notes every reply; a
// send takes a moment, so that two sends at once would overlap.
class ScriptedConnection : public ServiceApiC {
public:
    explicit ScriptedConnection(std::shared_ptr<ConnectionLog> log)
        : m_log(std::move(log))
    {
    }
    Result connect(double) override { return Failure; }
    Result listen() override { return Success; }
    Result acceptClient(double) override { return Success; }
    Result receive(UniParListC& out) override
    {
        const int failing = m_log->failingReceives.load();
        if (failing != 0) {
            if (failing > 0)
                --m_log->failingReceives;
            // What a frame decoder raises for a damaged frame.
            throw std::runtime_error("damaged frame");
        }
        {
            std::lock_guard lock(m_log->mutex);
            if (!m_log->incoming.empty()) {
                out = std::move(m_log->incoming.front());
                m_log->incoming.pop_front();
                return Success;
            }
        }
        if (m_log->hangUpWhenDrained.load())
            return Failure;
        ++m_log->idleReceives;
        std::this_thread::sleep_for(1ms);
        return Pending;
    }
    Result send(const UniParListC& list) override
    {
        const int now = ++m_log->sendsInFlight;
        int most = m_log->mostSendsAtOnce.load();
        while (now > most && !m_log->mostSendsAtOnce.compare_exchange_weak(most, now)) { }
        std::this_thread::sleep_for(200us);
        {
            std::lock_guard lock(m_log->mutex);
            m_log->sent.push_back(list);
        }
        --m_log->sendsInFlight;
        return Success;
    }

private:
    std::shared_ptr<ConnectionLog> m_log;
};

class SessionTest : public testing::Test {
protected:
    SessionTest() { Gate::instance().close(); }
    ~SessionTest() override { Gate::instance().open(); }

    // A session without workers: its worker calls fail.
    std::unique_ptr<Boss::Session> makeSession(std::size_t maxQueued = 1024)
    {
        Boss::SessionManager::Proxy proxy;
        proxy.workerCount = [] { return 2ul; };
        proxy.closeSession = [this] { ++m_closeCalls; };
        proxy.shutdown = [this] { ++m_shutdownCalls; };
        return std::make_unique<Boss::Session>(
            7, std::make_unique<ScriptedConnection>(m_log), std::move(proxy), nullptr, maxQueued);
    }

    void script(std::vector<UniParListC> lists)
    {
        std::lock_guard lock(m_log->mutex);
        for (UniParListC& list : lists)
            m_log->incoming.push_back(std::move(list));
    }

    std::vector<std::int64_t> sentRefs()
    {
        std::lock_guard lock(m_log->mutex);
        std::vector<std::int64_t> refs;
        for (const UniParListC& reply : m_log->sent)
            refs.push_back(intAt(reply, Ctp::ReplyKey::QueryReference).value_or(-99));
        return refs;
    }

    std::size_t sentCount()
    {
        std::lock_guard lock(m_log->mutex);
        return m_log->sent.size();
    }

    std::shared_ptr<ConnectionLog> m_log = std::make_shared<ConnectionLog>();
    std::atomic<int> m_closeCalls { 0 };
    std::atomic<int> m_shutdownCalls { 0 };
};

// Replies from the receive thread (control commands) and from the session
// thread go out one at a time, never two sends at once.
TEST_F(SessionTest, RepliesFromBothThreadsNeverOverlap)
{
    std::vector<UniParListC> lists;
    for (int i = 0; i < 200; ++i)
        lists.push_back(request(i % 2 == 0 ? Ctp::STATUS : std::uint32_t(Echo), i));
    script(std::move(lists));
    auto session = makeSession();
    ASSERT_TRUE(testsupport::eventually([this] { return sentCount() == 200; }, 10s));
    EXPECT_EQ(m_log->mostSendsAtOnce.load(), 1);
}

// The own close request ends the session through the manager even when the
// close cannot be carried out (here: no workers to close the trace on).
TEST_F(SessionTest, FailedCloseStillEndsTheSession)
{
    m_log->hangUpWhenDrained = true;
    auto session = makeSession();
    ASSERT_TRUE(testsupport::eventually([this] { return m_closeCalls.load() > 0; }, 5s));
    // Gone, the session can close nothing more.
    session.reset();
    EXPECT_EQ(m_closeCalls.load(), 1);
}

// A receive that throws (a damaged frame) costs that frame only.
TEST_F(SessionTest, DamagedFramesDoNotEndTheSession)
{
    m_log->failingReceives = 3;
    script({ request(Echo, 1) });
    auto session = makeSession();
    ASSERT_TRUE(testsupport::eventually([this] { return sentCount() == 1; }, 5s));
    EXPECT_EQ(sentRefs(), std::vector<std::int64_t> { 1 });
    EXPECT_EQ(m_closeCalls.load(), 0);
}

// A connection that only ever throws counts as broken: the session ends.
TEST_F(SessionTest, ConnectionThatOnlyThrowsEndsTheSession)
{
    m_log->failingReceives = -1;
    auto session = makeSession();
    EXPECT_TRUE(testsupport::eventually([this] { return m_closeCalls.load() == 1; }, 5s));
}

TEST_F(SessionTest, ShutdownRequestPostsTheStopAndGetsNoReply)
{
    UniParListC shutdown = request(Ctp::SHUTDOWN, 1);
    shutdown.insert(Ctp::RequestKey::Payload, "ignored");
    script({ shutdown, request(Echo, 2) });
    auto session = makeSession();
    ASSERT_TRUE(testsupport::eventually([this] { return sentCount() == 1; }, 5s));
    EXPECT_EQ(sentRefs(), std::vector<std::int64_t> { 2 });
    EXPECT_EQ(m_shutdownCalls.load(), 1);
}

// cancelQueued removes waiting requests with that reference only; an entry
// whose reference cannot be read is skipped, not an error.
TEST_F(SessionTest, CancelRemovesOnlyQueuedRequestsOfThatReference)
{
    UniParListC unreadable = request(Echo, 0);
    unreadable.erase(Ctp::RequestKey::QueryReference);
    unreadable.insert(Ctp::RequestKey::QueryReference, "five");
    script({ request(Gated, 1), request(Echo, 5), unreadable, request(Echo, 6), request(Echo, 5) });
    auto session = makeSession();
    ASSERT_TRUE(Gate::instance().waitEntered(1, 5s));
    // All queued once the receive thread found nothing more to read.
    ASSERT_TRUE(testsupport::eventually([this] { return m_log->idleReceives.load() > 0; }, 5s));

    EXPECT_TRUE(session->cancelQueued(5));
    EXPECT_FALSE(session->cancelQueued(5));
    EXPECT_FALSE(session->cancelQueued(1));
    Gate::instance().open();
    ASSERT_TRUE(testsupport::eventually([this] { return sentCount() == 3; }, 5s));
    EXPECT_EQ(sentRefs(), (std::vector<std::int64_t> { 1, -1, 6 }));
}

// clearPending drops the pending handler without a reply; the next request
// is served.
TEST_F(SessionTest, ClearPendingDropsPendingHandlers)
{
    script({ request(Gated, 1), request(Echo, 2) });
    auto session = makeSession();
    ASSERT_TRUE(Gate::instance().waitEntered(1, 5s));
    // The handler joins the pending list just after it started; the echo
    // can only be served once the gated handler is gone.
    ASSERT_TRUE(testsupport::eventually(
        [this, &session] {
            session->clearPending();
            return sentCount() == 1;
        },
        5s));
    Gate::instance().open();
    // Gone, the session can send nothing more.
    session.reset();
    EXPECT_EQ(sentRefs(), std::vector<std::int64_t> { 2 });
}

// A session whose threads only wait goes quickly; its threads are named.
TEST_F(SessionTest, IdleSessionStopsQuickly)
{
    const testsupport::ThreadWatch watch;
    auto session = makeSession();
    ASSERT_TRUE(watch.settlesAt(2));
    EXPECT_TRUE(testsupport::eventually(
        [] {
            const std::map<std::string, int> names = rpctest::threadNames();
            return names.count("Boss <- Client") == 1 && names.count("Boss Session") == 1;
        },
        5s));
    // Idle for a while, so that the session thread polls at its longest
    // interval: this wait is the situation under test, not a wait for an
    // event.
    ASSERT_TRUE(testsupport::eventually([this] { return m_log->idleReceives.load() > 0; }, 5s));
    std::this_thread::sleep_for(200ms);
    const auto start = Clock::now();
    session.reset();
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_TRUE(watch.settlesAt(0));
}

TEST_F(SessionTest, WorkerCountAndIdsComeFromTheManager)
{
    auto session = makeSession();
    EXPECT_EQ(session->workerCount(), 2ul);
    EXPECT_EQ(session->nextId(), 1u);
    EXPECT_EQ(session->nextId(), 2u);
    EXPECT_EQ(session->id(), 7ul);
}

} // namespace
