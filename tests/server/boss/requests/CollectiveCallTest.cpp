// Worker calls of a boss session over the real in-process RPC: a boss and
// 1, 2 or 4 workers, each worker with the test's own functions.

#include "boss/requests/RequestHandler.h"
#include "boss/requests/RequestHandlerFactory.h"
#include "boss/requests/SessionInterface.h"

#include "server/worker/WorkerTreeTestSupport.h"
#include "support/RankOrder.h"
#include "support/ThreadWatch.h"

#include "serialization/Envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <numeric>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Boss::RequestHandler;
using Boss::RequestHandlerFactory;
using intercom::Channel;
using intercom::Priority;
using Replies = RequestHandler::Replies;
using Tags = std::vector<std::uint64_t>;

constexpr unsigned long sessionId = 42;
constexpr const char* tagFunction = "test::tag";
constexpr const char* countFunction = "test::count";
constexpr const char* failFunction = "test::fail";
constexpr const char* answeredFunction = "test::answered";
constexpr const char* waitFunction = "test::wait";

// Calls of countFunction, over all workers of the current tree.
std::atomic<int> g_counted { 0 };
// Releases the workers waiting in waitFunction.
std::atomic<bool> g_release { false };
// Workers that have entered waitFunction.
std::atomic<int> g_waiting { 0 };
// Orders the workers' answers to failFunction by rank.
testsupport::RankOrder g_failOrder;
// Whether every worker answered failFunction in its turn.
std::atomic<bool> g_failedInOrder { true };
// What a worker saw when it made callers of its own.
std::atomic<int> g_workerChecks { 0 };
std::atomic<int> g_workerCheckFailures { 0 };

std::string failureText(std::uint32_t worker)
{
    return "worker " + std::to_string(worker) + " failed";
}

void registerTestFunctions(intercom::RpcRegistry& registry, Worker::SessionManager&)
{
    intercom::RpcRegistry* self = &registry;
    // [session id, worker index]
    registry.registerFunction(tagFunction, [self](std::uint64_t id) { return Tags { id, self->workerIndex() }; });
    registry.registerFunction(countFunction, [](std::uint64_t) { ++g_counted; });
    // Worker w answers once the workers before it have (answeredFunction,
    // called right behind, marks a worker's answer out); the workers in
    // failing fail with a Ctp::Error of type errorType (a negative type: a
    // std::runtime_error).
    registry.registerFunction(
        failFunction, [self](std::uint64_t, std::vector<std::uint32_t> failing, std::int32_t errorType) {
            const std::uint32_t worker = self->workerIndex();
            if (!g_failOrder.waitForLowerRanks(worker, 30s))
                g_failedInOrder = false;
            if (std::find(failing.begin(), failing.end(), worker) != failing.end()) {
                if (errorType < 0)
                    throw std::runtime_error(failureText(worker));
                throw Ctp::Error(errorType, failureText(worker));
            }
            return std::int32_t(worker);
        });
    registry.registerFunction(
        answeredFunction, [self](std::uint64_t) { g_failOrder.markAnswered(self->workerIndex()); });
    registry.registerFunction(waitFunction, [](std::uint64_t) {
        ++g_waiting;
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        while (!g_release.load() && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(5ms);
    });

    // A worker has no channel down: its callers cannot be made there.
    intercom::WrappingRpcFunctionFactory<unsigned long> factory(7, &registry);
    const auto expectRefused = [&](Channel channel, const std::string& text) {
        ++g_workerChecks;
        try {
            factory.getCollectiveImpl<void>(channel, Priority::Low, countFunction, {}, std::tuple<> {});
            ++g_workerCheckFailures;
        } catch (const std::logic_error& error) {
            if (error.what() != text)
                ++g_workerCheckFailures;
        }
    };
    expectRefused(Channel::DOWN, "Communicator on Channel::DOWN does not exist.");
    expectRefused(Channel(7), "Communicator on Channel:: does not exist.");
}

class TreeSession : public Boss::SessionInterface {
public:
    explicit TreeSession(intercom::RpcRegistry& registry, std::uint32_t workers)
        : SessionInterface(
            Boss::SessionManager::Proxy { [workers] { return (unsigned long)workers; }, {}, {} }, sessionId, &registry)
    {
    }
    unsigned long workerCount() override { return SessionInterface::workerCount(); }
    bool cancelQueued(int) override { return false; }
};

const MsgPack& value(const UniParListC& list, std::int32_t key)
{
    return dynamic_cast<const MsgPack&>(list.at(key));
}

UniParListC request(std::uint32_t command, std::int32_t queryRef)
{
    UniParListC list(UniParListC::plainVersion);
    list.insert(Ctp::RequestKey::Command, command);
    list.insert(Ctp::RequestKey::QueryReference, queryRef);
    return list;
}

// Gathers [rank, session id, worker index] from every worker and answers
// them in rank order, the way analysis handlers fold their workers' parts.
class GatherRequest : public RequestHandler {
public:
    static constexpr std::uint32_t command = 61001;

    GatherRequest(Boss::SessionInterface& session, const UniParListC& request)
        : RequestHandler(request)
        , m_call(session.m_rpc.getCollectiveImpl<std::future<Tags>>(
              Channel::DOWN, Priority::Low, tagFunction,
              [](Tags&& gathered, Tags reply, unsigned long rank) {
                  gathered.insert(gathered.end(), { rank, reply.at(0), reply.at(1) });
                  return std::move(gathered);
              },
              std::tuple<> {}))
    {
    }
    void execute() override { m_future = m_call(); }
    std::optional<Replies> takeReplies() override
    {
        return collectReply(m_future, [this](Tags gathered) {
            std::vector<Tags> rows;
            for (std::size_t i = 0; i + 2 < gathered.size(); i += 3)
                rows.push_back({ gathered[i], gathered[i + 1], gathered[i + 2] });
            std::sort(rows.begin(), rows.end());
            Tags ordered;
            for (const Tags& row : rows)
                ordered.insert(ordered.end(), row.begin(), row.end());
            UniParListC reply = makeReply();
            writeReplyHeader(reply);
            reply.insert(Ctp::ReplyKey::Payload, ordered);
            return Replies { std::move(reply) };
        });
    }

private:
    std::function<intercom::CallFuture<Tags>()> m_call;
    intercom::CallFuture<Tags> m_future;
};

// Calls failFunction, with answeredFunction right behind it so that the
// workers answer in rank order; the reply holds the merged sum of the worker
// indices.
class FailRequest : public RequestHandler {
public:
    static constexpr std::uint32_t command = 61002;
    static inline std::atomic<int> merged { 0 };

    FailRequest(Boss::SessionInterface& session, const UniParListC& request)
        : RequestHandler(request)
        , m_call(session.m_rpc.getCollectiveImpl<std::future<std::int32_t>>(
              Channel::DOWN, Priority::Low, failFunction,
              [](std::int32_t sum, std::int32_t next, unsigned long) {
                  ++merged;
                  return sum + next;
              },
              std::tuple<std::vector<std::uint32_t>, std::int32_t> {}))
        , m_answeredCall(
              session.m_rpc.getCollectiveImpl<std::future<void>>(Channel::DOWN, Priority::Low, answeredFunction))
        , m_failing(dynamic_cast<const MsgPack&>(request.at(Ctp::RequestKey::Payload)).as<std::vector<std::uint32_t>>())
        , m_errorType(readSigned(request, Ctp::RequestKey::Payload + 1))
    {
    }
    void execute() override
    {
        m_future = m_call(m_failing, m_errorType);
        m_answered = m_answeredCall();
    }
    std::optional<Replies> takeReplies() override
    {
        // Both calls done: the next request starts with no worker busy.
        if (m_answered.valid() && m_answered.wait_for(0s) != std::future_status::ready)
            return std::nullopt;
        return collectReply(m_future, [this](std::int32_t sum) {
            UniParListC reply = makeReply();
            writeReplyHeader(reply);
            reply.insert(Ctp::ReplyKey::Payload, sum);
            return Replies { std::move(reply) };
        });
    }

private:
    std::function<intercom::CallFuture<std::int32_t>(std::vector<std::uint32_t>, std::int32_t)> m_call;
    std::function<intercom::CallFuture<void>()> m_answeredCall;
    intercom::CallFuture<std::int32_t> m_future;
    intercom::CallFuture<void> m_answered;
    std::vector<std::uint32_t> m_failing;
    std::int32_t m_errorType;
};

// Waits in waitFunction on every worker; answers once they return.
class WaitRequest : public RequestHandler {
public:
    static constexpr std::uint32_t command = 61003;

    WaitRequest(Boss::SessionInterface& session, const UniParListC& request)
        : RequestHandler(request)
        , m_call(session.m_rpc.getCollectiveImpl<std::future<void>>(Channel::DOWN, Priority::Low, waitFunction))
    {
    }
    void execute() override { m_future = m_call(); }
    std::optional<Replies> takeReplies() override
    {
        return collectReply(m_future, [this] {
            UniParListC reply = makeReply();
            writeReplyHeader(reply);
            return Replies { std::move(reply) };
        });
    }

private:
    std::function<intercom::CallFuture<void>()> m_call;
    intercom::CallFuture<void> m_future;
};

const bool waitRegistered = RequestHandlerFactory::registerRequest<WaitRequest>(Ctp::Command(WaitRequest::command));
const bool gatherRegistered
    = RequestHandlerFactory::registerRequest<GatherRequest>(Ctp::Command(GatherRequest::command));
const bool failRegistered = RequestHandlerFactory::registerRequest<FailRequest>(Ctp::Command(FailRequest::command));

// The session's way with one request: evaluate, then poll until answered.
Replies respond(Boss::SessionInterface& session, const UniParListC& list)
{
    RequestHandlerFactory::Prepared prepared = RequestHandlerFactory(session).prepare(list);
    if (!prepared.handler)
        return std::move(prepared.replies);
    std::optional<Replies> replies = prepared.handler->evaluate();
    while (!replies) {
        std::this_thread::sleep_for(1ms);
        replies = prepared.handler->poll();
    }
    return std::move(*replies);
}

void runTree(std::uint32_t workers, const std::function<void(intercom::RpcRegistry&)>& body)
{
    g_counted = 0;
    g_release = false;
    g_waiting = 0;
    g_failOrder.reset();
    g_failedInOrder = true;
    g_workerChecks = 0;
    g_workerCheckFailures = 0;
    workertreetest::runSessionTree(workers, registerTestFunctions, body, {}, 120s);
}

class CollectiveCall : public testing::TestWithParam<std::uint32_t> { };

TEST_P(CollectiveCall, HandlerGetsEveryWorkersReplyInRankOrder)
{
    const std::uint32_t workers = GetParam();
    ASSERT_TRUE(gatherRegistered);
    Replies replies;
    runTree(workers, [&](intercom::RpcRegistry& boss) {
        TreeSession session(boss, workers);
        replies = respond(session, request(GatherRequest::command, 3));
    });
    EXPECT_EQ(g_workerChecks.load(), int(2 * workers));
    EXPECT_EQ(g_workerCheckFailures.load(), 0);

    ASSERT_EQ(replies.size(), 1u);
    ASSERT_FALSE(replies[0].contains(Ctp::ReplyKey::ErrorCode))
        << value(replies[0], Ctp::ReplyKey::ErrorMessage).as<std::string>();
    const Tags rows = value(replies[0], Ctp::ReplyKey::Payload).as<Tags>();
    ASSERT_EQ(rows.size(), 3u * workers);
    std::set<std::uint64_t> indices;
    for (std::uint32_t i = 0; i < workers; ++i) {
        // Rank 0 on the channel down is the boss; the workers follow in order.
        EXPECT_EQ(rows[3 * i], i + 1u);
        EXPECT_EQ(rows[3 * i + 1], sessionId) << "the session id travels in front of the arguments";
        indices.insert(rows[3 * i + 2]);
    }
    EXPECT_EQ(indices.size(), workers);
    EXPECT_EQ(*indices.rbegin(), workers - 1u);
}

TEST_P(CollectiveCall, BlockingCallsMergeOrDiscardEveryReply)
{
    const std::uint32_t workers = GetParam();
    std::multiset<unsigned long> ranks;
    int calledAfterMerge = -1;
    Tags first;
    runTree(workers, [&](intercom::RpcRegistry& boss) {
        TreeSession session(boss, workers);
        auto counted = session.m_rpc.getCollectiveImpl<void>(
            Channel::DOWN, Priority::Low, countFunction, [&ranks](unsigned long rank) { ranks.insert(rank); },
            std::tuple<> {});
        counted();
        calledAfterMerge = g_counted.load();
        // No merge: a call without result discards the replies.
        session.m_rpc.getCollectiveImpl<void>(Channel::DOWN, Priority::High, countFunction, {}, std::tuple<> {})();
        // No merge: a call with result takes the first reply to arrive.
        first = session.m_rpc.getCollective<Tags()>(Channel::DOWN, Priority::Low, tagFunction)();
    });
    EXPECT_EQ(calledAfterMerge, int(workers)) << "the blocking call returned before every worker had answered";
    EXPECT_EQ(g_counted.load(), int(2 * workers));
    std::multiset<unsigned long> expected;
    for (std::uint32_t r = 1; r <= workers; ++r)
        expected.insert(r);
    EXPECT_EQ(ranks, expected);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0], sessionId);
    EXPECT_LT(first[1], workers);
}

struct FailureRow {
    std::string name;
    // Failing workers, by index; std::nullopt: all.
    std::optional<std::vector<std::uint32_t>> failing;
    std::int32_t workerType; // negative: std::runtime_error
    std::int32_t replyType;
};

TEST_P(CollectiveCall, WorkerFailuresReachTheHandlerWithTheirType)
{
    const std::uint32_t workers = GetParam();
    const std::vector<FailureRow> rows = {
        { "none", std::vector<std::uint32_t> {}, 3, -1 },
        { "last worker, Ctp::Error", std::vector<std::uint32_t> { workers - 1 }, Ctp::Error::TraceOpenFailed, 3 },
        { "first worker, Ctp::Error type 0", std::vector<std::uint32_t> { 0 }, Ctp::Error::Unspecified, 0 },
        { "all workers, Ctp::Error", std::nullopt, Ctp::Error::InvalidArgument, 7 },
        { "all workers, std::runtime_error", std::nullopt, -1, 18 },
    };
    struct Outcome {
        Replies replies;
        int merged = 0;
    };
    std::vector<Outcome> outcomes;
    runTree(workers, [&](intercom::RpcRegistry& boss) {
        TreeSession session(boss, workers);
        for (const FailureRow& row : rows) {
            std::vector<std::uint32_t> failing(workers);
            std::iota(failing.begin(), failing.end(), 0u);
            UniParListC list = request(FailRequest::command, 5);
            list.insert(Ctp::RequestKey::Payload, row.failing.value_or(failing));
            list.insert(Ctp::RequestKey::Payload + 1, row.workerType);
            FailRequest::merged = 0;
            g_failOrder.reset();
            testing::internal::CaptureStderr();
            Outcome outcome { respond(session, list), 0 };
            testing::internal::GetCapturedStderr();
            outcome.merged = FailRequest::merged.load();
            outcomes.push_back(std::move(outcome));
        }
    });
    ASSERT_EQ(outcomes.size(), rows.size());
    EXPECT_TRUE(g_failedInOrder.load()) << "the workers did not answer in rank order";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const FailureRow& row = rows[i];
        SCOPED_TRACE(row.name);
        ASSERT_EQ(outcomes[i].replies.size(), 1u);
        const UniParListC& reply = outcomes[i].replies[0];
        EXPECT_EQ(value(reply, Ctp::ReplyKey::Command).as<unsigned int>(), FailRequest::command);
        EXPECT_EQ(value(reply, Ctp::ReplyKey::QueryReference).as<int>(), 5);
        if (row.replyType < 0) {
            EXPECT_FALSE(reply.contains(Ctp::ReplyKey::ErrorCode));
            EXPECT_EQ(value(reply, Ctp::ReplyKey::Payload).as<int>(), int(workers * (workers - 1) / 2));
            EXPECT_EQ(outcomes[i].merged, int(workers));
            continue;
        }
        EXPECT_EQ(value(reply, Ctp::ReplyKey::Status).as<unsigned int>(), 1u);
        EXPECT_EQ(value(reply, Ctp::ReplyKey::ErrorCode).as<int>(), row.replyType);
        // The workers answer in rank order: with several failures the last
        // one to arrive, the highest index, is the one the handler sees.
        const std::uint32_t expectedWorker = row.failing ? row.failing->back() : workers - 1;
        const std::string message = value(reply, Ctp::ReplyKey::ErrorMessage).as<std::string>();
        EXPECT_EQ(message.rfind(failureText(expectedWorker), 0), 0u) << message;
        EXPECT_EQ(outcomes[i].merged, 0) << "a failed call merges nothing";
    }
}

TEST_P(CollectiveCall, AWaitingCallCanBeLeft)
{
    const std::uint32_t workers = GetParam();
    bool blockingCancelled = false;
    bool laterCallWorks = false;
    std::chrono::steady_clock::duration dropTook {};
    runTree(workers, [&](intercom::RpcRegistry& boss) {
        TreeSession session(boss, workers);
        // Dropping the future of a call that still waits returns at once.
        auto waiting = session.m_rpc.getCollective<std::future<void>()>(Channel::DOWN, Priority::Low, waitFunction);
        {
            auto future = waiting();
            EXPECT_EQ(future.wait_for(50ms), std::future_status::timeout);
            const auto start = std::chrono::steady_clock::now();
            intercom::CallFuture<void> dropped = std::move(future);
            dropped = intercom::CallFuture<void>();
            dropTook = std::chrono::steady_clock::now() - start;
        }
        // A blocking call ends when the session cancels its calls, e.g. when
        // the client aborts or goes away. It is cancelled once every worker
        // has entered it, besides the dropped call above that still waits.
        auto blocking = session.m_rpc.getCollective<void()>(Channel::DOWN, Priority::High, waitFunction);
        std::thread canceller([&] {
            EXPECT_TRUE(testsupport::eventually([&] { return g_waiting.load() == int(2 * workers); }, 30s));
            session.m_rpc.cancelCalls();
        });
        try {
            blocking();
        } catch (const intercom::CallCancelled&) {
            blockingCancelled = true;
        }
        canceller.join();
        g_release = true;
        // Cancelling ends only the calls that were running.
        laterCallWorks = session.m_rpc.getCollective<Tags()>(Channel::DOWN, Priority::High, tagFunction)().size() == 2;
    });
    EXPECT_LT(dropTook, 10s) << "dropping a waiting call blocked";
    EXPECT_TRUE(blockingCancelled);
    EXPECT_TRUE(laterCallWorks);
}

TEST_P(CollectiveCall, AHandlerStaysPendingUntilEveryWorkerHasAnswered)
{
    const std::uint32_t workers = GetParam();
    ASSERT_TRUE(waitRegistered);
    std::vector<bool> answered;
    Replies replies;
    runTree(workers, [&](intercom::RpcRegistry& boss) {
        TreeSession session(boss, workers);
        auto handler = RequestHandlerFactory(session).createHandler(request(WaitRequest::command, 21));
        ASSERT_NE(handler, nullptr);
        answered.push_back(handler->evaluate().has_value());
        // Every worker is inside the call and held there.
        EXPECT_TRUE(testsupport::eventually([&] { return g_waiting.load() == int(workers); }, 30s));
        answered.push_back(handler->poll().has_value());
        g_release = true;
        std::optional<Replies> done;
        while (!(done = handler->poll()))
            std::this_thread::sleep_for(1ms);
        replies = std::move(*done);
    });
    EXPECT_EQ(answered, (std::vector<bool> { false, false }));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0].contains(Ctp::ReplyKey::ErrorCode));
    EXPECT_EQ(value(replies[0], Ctp::ReplyKey::QueryReference).as<int>(), 21);
}

INSTANTIATE_TEST_SUITE_P(Workers, CollectiveCall, testing::Values(1u, 2u, 4u),
    [](const testing::TestParamInfo<std::uint32_t>& info) { return std::to_string(info.param) + "Workers"; });

} // namespace
