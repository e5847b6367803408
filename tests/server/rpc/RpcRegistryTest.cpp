#include "RpcTestSupport.h"

#include "serialization/CtpError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;
using intercom::meta::signatureHash;

using namespace std::chrono_literals;

namespace {

// The text and type of what a call raised.
template <typename T, typename F> std::string failureOf(F&& call)
{
    try {
        call();
    } catch (const T& e) {
        if (typeid(e) != typeid(T))
            return std::string("wrong dynamic type ") + typeid(e).name();
        return e.what();
    } catch (const std::exception& e) {
        return std::string("wrong type ") + typeid(e).name() + ": " + e.what();
    }
    return "no error";
}

// Waits until every rank's three RPC threads carry their names.
void expectRpcThreadNames(int ranks)
{
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::map<std::string, int> names;
    do {
        names = rpctest::threadNames();
        if (names["RpcProgress"] == ranks && names["RPC Exec (High)"] == ranks && names["RPC Exec (Low)"] == ranks)
            return;
        std::this_thread::sleep_for(5ms);
    } while (std::chrono::steady_clock::now() < deadline);
    EXPECT_EQ(names["RpcProgress"], ranks);
    EXPECT_EQ(names["RPC Exec (High)"], ranks);
    EXPECT_EQ(names["RPC Exec (Low)"], ranks);
}

::testing::AssertionResult beginsWith(const std::string& text, const std::string& prefix)
{
    if (text.rfind(prefix, 0) == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << text << "\" does not begin with \"" << prefix << "\"";
}

// The server's log line of a failed call: where it failed and its text.
std::string logLine(
    const std::string& function, const std::string& rank, const std::string& channel, const std::string& text)
{
    return "[Error] RPC: " + function + " failed on Rank: " + rank + " of Channel::" + channel + ": " + text + "\n";
}

class RpcRegistryTree : public ::testing::TestWithParam<std::uint32_t> { };

} // namespace

TEST_P(RpcRegistryTree, BossAndWorkersCallEachOtherPointToPointAndCollectively)
{
    const std::uint32_t workers = GetParam();
    const testsupport::ThreadWatch threads;
    std::atomic<int> barrierRuns { 0 };
    std::atomic<int> intraRuns { 0 };
    std::mutex barrierMutex;
    std::set<int> barrierReplies;

    auto boss = [&](std::unique_ptr<RpcRegistry> registry) {
        registry->registerFunction("boss::hello", [](std::uint32_t index) { return "hello " + std::to_string(index); });
        registry->registerFunction("boss::barrier", [&] { return ++barrierRuns; });
        registry->finalizeCallbacks();

        auto square = registry->getFunction<int(int)>(Channel::DOWN, Priority::Low, "worker::square");
        for (std::uint32_t worker = 1; worker <= workers; ++worker)
            EXPECT_EQ(square(worker, static_cast<int>(worker) + 1), static_cast<int>((worker + 1) * (worker + 1)));

        std::map<unsigned, std::vector<int>> replies;
        auto identify = registry->getCollective<std::vector<int>(int)>(Channel::DOWN, Priority::High,
            "worker::identify", [&](std::vector<int>, std::vector<int> next, unsigned rank) {
                replies[rank] = next;
                return next;
            });
        identify(7);
        ASSERT_EQ(replies.size(), workers);
        for (const auto& [rank, reply] : replies)
            EXPECT_EQ(reply, (std::vector<int> { static_cast<int>(rank) - 1, 7 }));

        auto squareSum = registry->getAsyncCollective<int(int)>(
            Channel::DOWN, Priority::Low, "worker::square", [](int sum, int next, unsigned) { return sum + next; });
        std::future<int> sum = squareSum(3);
        EXPECT_EQ(sum.get(), 9 * static_cast<int>(workers));

        // A void collective needs no merge.
        registry->getCollective<void()>(Channel::DOWN, Priority::High, "worker::nothing")();

        auto isRegistered = registry->getFunction<int(std::string, unsigned long)>(
            Channel::DOWN, Priority::High, "RpcRegistry::isFunctionRegistered");
        EXPECT_EQ(isRegistered(1, "worker::square", signatureHash<int(int)>()), 1);
        EXPECT_EQ(isRegistered(1, "worker::square", signatureHash<void()>()), 0);
        EXPECT_EQ(isRegistered(1, "worker::missing", signatureHash<int(int)>()), 0);

        expectRpcThreadNames(static_cast<int>(workers) + 1);
    };

    auto worker = [&](std::unique_ptr<RpcRegistry> registry) {
        const std::uint32_t index = registry->workerIndex();
        EXPECT_EQ(registry->workerCount(), workers);
        registry->registerFunction("worker::square", [](int value) { return value * value; });
        registry->registerFunction("worker::identify", [index](int tag) {
            return std::vector<int> { static_cast<int>(index), tag };
        });
        registry->registerFunction("worker::nothing", [] {});
        registry->registerFunction("worker::intraIndex", [&, index] {
            ++intraRuns;
            return index;
        });
        registry->finalizeCallbacks();

        auto hello = registry->getFunction<std::string(std::uint32_t)>(Channel::UP, Priority::Low, "boss::hello");
        EXPECT_EQ(hello(0, index), "hello " + std::to_string(index));

        if (workers > 1) {
            std::set<unsigned> repliers;
            auto intraIndex = registry->getCollective<std::uint32_t()>(Channel::INTRA, Priority::High,
                "worker::intraIndex", [&](std::uint32_t count, std::uint32_t next, unsigned rank) {
                    EXPECT_EQ(next, rank);
                    repliers.insert(rank);
                    return count + 1;
                });
            EXPECT_EQ(intraIndex(), workers - 1);
            EXPECT_EQ(repliers.size(), workers - 1);
            EXPECT_EQ(repliers.count(index), 0u);

            auto square = registry->getFunction<int(int)>(Channel::INTRA, Priority::Low, "worker::square");
            EXPECT_EQ(square((index + 1) % workers, 5), 25);
        } else {
            EXPECT_FALSE(intercom::hasCommunicator(registry->communicators(), Channel::INTRA));
        }

        // Every worker makes this call; the boss answers each of them on its own, with its own run.
        auto barrier = registry->getCollective<int()>(
            Channel::UP, Priority::Low, "boss::barrier", [](int, int next, unsigned rank) {
                EXPECT_EQ(rank, 0u);
                return next;
            });
        const int run = barrier();
        std::lock_guard lock(barrierMutex);
        barrierReplies.insert(run);
    };

    rpctest::runTree(workers, boss, worker);
    std::set<int> everyRun;
    for (int run = 1; run <= static_cast<int>(workers); ++run)
        everyRun.insert(run);
    EXPECT_EQ(barrierReplies, everyRun);
    // Each worker ran the layer's collective once for every other worker.
    EXPECT_EQ(intraRuns.load(), static_cast<int>(workers * (workers - 1)));
    EXPECT_EQ(barrierRuns.load(), static_cast<int>(workers));
    EXPECT_TRUE(threads.settlesAt(0));
}

TEST_P(RpcRegistryTree, AHighCallIsNotHeldUpByALowOne)
{
    const std::uint32_t workers = GetParam();
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::mutex mutex;
    std::vector<int> order;

    auto boss = [&](std::unique_ptr<RpcRegistry> registry) {
        registry->finalizeCallbacks();
        // The Low call blocks its worker's Low thread until the High call opens the gate:
        // a High call queued behind it would never run.
        auto waiting = registry->startCall(
            Channel::DOWN, Priority::Low, "worker::waitForGate", 1, intercom::meta::packArguments());
        registry->getFunction<void()>(Channel::DOWN, Priority::High, "worker::openGate")(1);
        auto results = waiting.get();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(std::get<1>(results[0]).as<std::string>(), "passed");

        // Two Low calls run one after the other in the order they were sent.
        auto first
            = registry->startCall(Channel::DOWN, Priority::Low, "worker::record", 1, intercom::meta::packArguments(1));
        auto second
            = registry->startCall(Channel::DOWN, Priority::Low, "worker::record", 1, intercom::meta::packArguments(2));
        first.get();
        second.get();
    };
    auto worker = [&](std::unique_ptr<RpcRegistry> registry) {
        registry->registerFunction("worker::waitForGate", [&] {
            opened.wait();
            return std::string("passed");
        });
        registry->registerFunction("worker::openGate", [&] { gate.set_value(); });
        registry->registerFunction("worker::record", [&](int value) {
            std::this_thread::sleep_for(value == 1 ? 20ms : 0ms);
            std::lock_guard lock(mutex);
            order.push_back(value);
        });
        registry->finalizeCallbacks();
    };
    rpctest::runTree(workers, boss, worker);
    EXPECT_EQ(order, (std::vector<int> { 1, 2 }));
}

TEST_P(RpcRegistryTree, RemoteExceptionsKeepTheirTypeAndTheEnginesGoOn)
{
    const std::uint32_t workers = GetParam();

    auto boss = [&](std::unique_ptr<RpcRegistry> registry) {
        registry->finalizeCallbacks();
        auto fail = registry->getFunction<void(std::string)>(Channel::DOWN, Priority::Low, "worker::fail");
        // The caller gets the error's own text; where it failed goes to the
        // log of the side that failed.
        testing::internal::CaptureStderr();
        EXPECT_EQ(failureOf<std::runtime_error>([&] { fail(1, "runtime"); }), "bad state");
        const std::string logged = testing::internal::GetCapturedStderr();
        EXPECT_NE(logged.find(logLine("worker::fail", "4294967295", "DOWN", "bad state")), std::string::npos) << logged;
        EXPECT_EQ(failureOf<std::out_of_range>([&] { fail(workers, "range"); }), "no such location");
        EXPECT_EQ(failureOf<std::logic_error>([&] { fail(1, "int"); }),
            "[Unknown exception]: An error not derived from std::exception");
        // Without a text it is still a failure, not an empty success.
        EXPECT_EQ(failureOf<std::runtime_error>([&] { fail(1, "quiet"); }), "An error without a description");
        try {
            registry->getFunction<void(unsigned long)>(
                Channel::DOWN, Priority::Low, "worker::session::getMetricTimeline")(workers, 3);
            ADD_FAILURE() << "expected a Ctp::Error";
        } catch (const Ctp::Error& e) {
            EXPECT_EQ(e.type(), Ctp::Error::InvalidArgument);
            EXPECT_EQ(std::string(e.what()), "No metric for session 3");
        }

        // One failing worker fails the whole collective call.
        auto failOn = registry->getCollective<int(std::uint32_t)>(
            Channel::DOWN, Priority::High, "worker::failOn", [](int sum, int next, unsigned) { return sum + next; });
        EXPECT_EQ(failureOf<std::runtime_error>([&] { failOn(workers - 1); }),
            "worker " + std::to_string(workers - 1) + " failed");
        // The same workers go on serving.
        EXPECT_EQ(failOn(1000), static_cast<int>(workers));
        EXPECT_EQ(registry->droppedMessages(), 0u);
    };
    auto worker = [&](std::unique_ptr<RpcRegistry> registry) {
        const std::uint32_t index = registry->workerIndex();
        registry->registerFunction("worker::fail", [](std::string kind) {
            if (kind == "runtime")
                throw std::runtime_error("bad state");
            if (kind == "range")
                throw std::out_of_range("no such location");
            if (kind == "quiet")
                throw std::runtime_error("");
            throw 7;
        });
        registry->registerFunction("worker::session::getMetricTimeline", [](unsigned long session) {
            throw Ctp::Error(Ctp::Error::InvalidArgument, "No metric for session " + std::to_string(session));
        });
        registry->registerFunction("worker::failOn", [index](std::uint32_t which) {
            if (which == index)
                throw std::runtime_error("worker " + std::to_string(index) + " failed");
            return 1;
        });
        registry->finalizeCallbacks();
    };
    rpctest::runTree(workers, boss, worker);
}

TEST_P(RpcRegistryTree, UnknownFunctionsAndCollectiveErrorsReachEveryCaller)
{
    const std::uint32_t workers = GetParam();
    std::atomic<int> workerFailuresSeen { 0 };
    const std::string unknownWorker = "The function \"worker::nope\" has no registered callback.";
    const std::string unknownBoss = "The function \"boss::nope\" has no registered callback.";

    auto boss = [&](std::unique_ptr<RpcRegistry> registry) {
        registry->registerFunction("boss::failingBarrier", []() -> int { throw std::runtime_error("boss refused"); });
        registry->finalizeCallbacks();
        EXPECT_EQ(failureOf<std::out_of_range>(
                      [&] { registry->getFunction<int(int)>(Channel::DOWN, Priority::Low, "worker::nope")(1, 3); }),
            unknownWorker);
        EXPECT_TRUE(beginsWith(failureOf<std::out_of_range>([&] {
            registry->getCollective<void()>(Channel::DOWN, Priority::High, "worker::nope")();
        }),
            unknownWorker));
        // Still serving.
        EXPECT_EQ(registry->getFunction<int(int)>(Channel::DOWN, Priority::Low, "worker::square")(workers, 4), 16);
    };
    auto worker = [&](std::unique_ptr<RpcRegistry> registry) {
        const std::uint32_t index = registry->workerIndex();
        registry->registerFunction("worker::square", [](int value) { return value * value; });
        registry->registerFunction("worker::intraFail", [index]() -> std::uint32_t {
            if (index == 0)
                throw std::runtime_error("worker 0 cannot");
            return index;
        });
        registry->finalizeCallbacks();

        EXPECT_TRUE(beginsWith(failureOf<std::out_of_range>(
                                   [&] { registry->getFunction<void()>(Channel::UP, Priority::Low, "boss::nope")(0); }),
            unknownBoss));

        // Each worker's call is answered by the boss, here with the error.
        EXPECT_EQ(failureOf<std::runtime_error>([&] {
            registry->getCollective<int()>(
                Channel::UP, Priority::Low, "boss::failingBarrier", [](int, int next, unsigned) { return next; })();
        }),
            "boss refused");
        EXPECT_TRUE(beginsWith(failureOf<std::out_of_range>([&] {
            registry->getCollective<void()>(Channel::UP, Priority::High, "boss::nope")();
        }),
            unknownBoss));

        if (workers > 1) {
            // Gathered on every worker from all others: worker 0's error reaches each of them.
            auto intraFail = registry->getCollective<std::uint32_t()>(Channel::INTRA, Priority::High,
                "worker::intraFail", [](std::uint32_t, std::uint32_t next, unsigned) { return next; });
            if (index == 0) {
                EXPECT_NO_THROW(intraFail());
            } else {
                EXPECT_EQ(failureOf<std::runtime_error>([&] { intraFail(); }), "worker 0 cannot");
                ++workerFailuresSeen;
            }
            EXPECT_TRUE(beginsWith(failureOf<std::out_of_range>([&] {
                registry->getCollective<void()>(Channel::INTRA, Priority::Low, "worker::nope")();
            }),
                unknownWorker));
            auto square = registry->getFunction<int(int)>(Channel::INTRA, Priority::Low, "worker::square");
            EXPECT_EQ(square((index + 1) % workers, 6), 36);
        }
    };
    rpctest::runTree(workers, boss, worker);
    EXPECT_EQ(workerFailuresSeen.load(), static_cast<int>(workers > 1 ? workers - 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(Workers, RpcRegistryTree, ::testing::Values(1u, 2u, 4u));
