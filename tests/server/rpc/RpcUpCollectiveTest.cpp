#include "RpcTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>

using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;

using namespace std::chrono_literals;

// A collective call on UP goes to the parent alone and waits for its one
// reply: the parent answers every child's call as it comes, whether or not
// the other children make the same call. Each tree runs under a watchdog, so
// a call left unanswered ends the test instead of hanging it.

namespace {

// The parent's reply, taken as the merge result.
template <typename R> auto fromParent()
{
    return [](R, R next, unsigned rank) {
        EXPECT_EQ(rank, 0u);
        return next;
    };
}

class RpcUpCollective : public ::testing::TestWithParam<std::uint32_t> { };

} // namespace

// Only one worker calls, as the announcement of the worker count does.
TEST_P(RpcUpCollective, ALoneWorkersCallIsAnswered)
{
    const std::uint32_t workers = GetParam();
    std::atomic<int> runs { 0 };
    auto boss = [&](std::unique_ptr<RpcRegistry> registry) {
        registry->registerFunction("boss::setCount", [&](unsigned long count) {
            ++runs;
            return count * 10;
        });
        registry->registerFunction(
            "boss::refuse", [](unsigned long) -> int { throw std::invalid_argument("refused"); });
        registry->finalizeCallbacks();
    };
    auto worker = [&](std::unique_ptr<RpcRegistry> registry) {
        registry->finalizeCallbacks();
        if (registry->workerIndex() != 0)
            return;
        auto announce = registry->getCollective<unsigned long(unsigned long)>(
            Channel::UP, Priority::High, "boss::setCount", fromParent<unsigned long>());
        EXPECT_EQ(announce(workers), workers * 10ul);
        // The asynchronous form, and an error, reach the lone caller too.
        auto later = registry->getAsyncCollective<unsigned long(unsigned long)>(
            Channel::UP, Priority::Low, "boss::setCount", fromParent<unsigned long>());
        EXPECT_EQ(later(3).get(), 30ul);
        auto refuse = registry->getCollective<int(unsigned long)>(
            Channel::UP, Priority::Low, "boss::refuse", fromParent<int>());
        EXPECT_THROW(refuse(1), std::invalid_argument);
    };
    rpctest::runTree(workers, boss, worker, 30s);
    EXPECT_EQ(runs.load(), 2);
}

// Every worker calls, but their call ids for the name differ (worker 0 made a
// point-to-point call of it first); each gets the reply to its own call.
TEST_P(RpcUpCollective, EveryWorkersCallGetsItsOwnReply)
{
    const std::uint32_t workers = GetParam();
    std::mutex mutex;
    std::multiset<std::uint32_t> callers;
    auto boss = [&](std::unique_ptr<RpcRegistry> registry) {
        registry->registerFunction("boss::echo", [&](std::uint32_t index) {
            std::lock_guard lock(mutex);
            callers.insert(index);
            return index;
        });
        registry->finalizeCallbacks();
    };
    auto worker = [&](std::unique_ptr<RpcRegistry> registry) {
        registry->finalizeCallbacks();
        const std::uint32_t index = registry->workerIndex();
        if (index == 0) {
            EXPECT_EQ(
                registry->getFunction<std::uint32_t(std::uint32_t)>(Channel::UP, Priority::Low, "boss::echo")(0, 100),
                100u);
        }
        auto echo = registry->getCollective<std::uint32_t(std::uint32_t)>(
            Channel::UP, Priority::Low, "boss::echo", fromParent<std::uint32_t>());
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(echo(index), index);
    };
    rpctest::runTree(workers, boss, worker, 30s);
    EXPECT_EQ(callers.size(), 3 * workers + 1);
    EXPECT_EQ(callers.count(100), 1u);
    for (std::uint32_t index = 0; index < workers; ++index)
        EXPECT_EQ(callers.count(index), 3u) << "worker " << index;
}

INSTANTIATE_TEST_SUITE_P(Workers, RpcUpCollective, ::testing::Values(1u, 2u, 4u));

// Three layers: a leaf's call reaches its own parent in the middle layer, and
// a middle rank's call reaches the boss, each answered without its siblings.
TEST(RpcUpCollectiveTree, EachParentAnswersItsCallingChild)
{
    std::atomic<int> bossRuns { 0 };
    std::atomic<int> middleRuns { 0 };
    auto who = [](const RpcRegistry& registry) {
        return intercom::communicatorRank(registry.communicators(), Channel::WORLD);
    };
    auto boss = [&](std::unique_ptr<RpcRegistry> registry) {
        registry->registerFunction("parent::who", [&, rank = who(*registry)] {
            ++bossRuns;
            return rank;
        });
        registry->finalizeCallbacks();
    };
    auto middle = [&](std::unique_ptr<RpcRegistry> registry) {
        registry->registerFunction("parent::who", [&, rank = who(*registry)] {
            ++middleRuns;
            return rank;
        });
        registry->finalizeCallbacks();
        // Only the first middle rank calls the boss.
        if (intercom::communicatorRank(registry->communicators(), Channel::INTRA) == 0) {
            EXPECT_EQ(registry->getCollective<std::uint32_t()>(
                          Channel::UP, Priority::Low, "parent::who", fromParent<std::uint32_t>())(),
                0u);
        }
    };
    auto leaf = [&](std::unique_ptr<RpcRegistry> registry) {
        registry->finalizeCallbacks();
        // Layers 1, 2, 5: global ranks 3, 4, 5 belong to rank 1, ranks 6 and 7 to rank 2.
        const std::uint32_t rank = who(*registry);
        if (rank == 3 || rank == 6) {
            EXPECT_EQ(registry->getCollective<std::uint32_t()>(
                          Channel::UP, Priority::Low, "parent::who", fromParent<std::uint32_t>())(),
                rank == 3 ? 1u : 2u);
        }
    };
    rpctest::withTimeout(30s, [&] {
        intercom::IntercomSharedMemory tree({ { 1, boss }, { 2, middle }, { 5, leaf } });
        tree.run();
    });
    EXPECT_EQ(bossRuns.load(), 1);
    EXPECT_EQ(middleRuns.load(), 2);
}
