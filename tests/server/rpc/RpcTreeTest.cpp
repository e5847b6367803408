#include "RpcTestSupport.h"

#include "rpc/Intercom.h"

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <set>

using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;
using intercom::TreeLayer;

using namespace std::chrono_literals;

namespace {

std::vector<TreeLayer> sizes(std::initializer_list<std::uint32_t> layerSizes)
{
    std::vector<TreeLayer> layers;
    for (std::uint32_t size : layerSizes)
        layers.push_back(TreeLayer { size, [](std::unique_ptr<RpcRegistry>) {} });
    return layers;
}

struct ValidationCase {
    std::vector<std::uint32_t> sizes;
    const char* message;
};

} // namespace

TEST(RpcTreeSpecification, RulesAreCheckedInOrder)
{
    const std::vector<ValidationCase> cases {
        { {}, "The provided tree layout contains no layers." },
        { { 0, 3 }, "The size of every layer must be greater than 0." },
        { { 2, 4 }, "The size of the root layer must be 1." },
        { { 1, 3, 2 }, "The size of a layer must be greater or equal as the upper one." },
    };
    for (const ValidationCase& row : cases) {
        std::vector<TreeLayer> layers;
        for (std::uint32_t size : row.sizes)
            layers.push_back(TreeLayer { size, {} });
        try {
            intercom::validateTreeSpecification(layers);
            ADD_FAILURE() << row.message;
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), row.message);
        }
    }
    EXPECT_NO_THROW(intercom::validateTreeSpecification(sizes({ 1, 1, 4 })));
}

TEST(RpcTreeSpecification, LayersAndParents)
{
    const auto layers = sizes({ 1, 2, 5 });
    EXPECT_EQ(intercom::firstRankOfLayer(layers, 0), 0u);
    EXPECT_EQ(intercom::firstRankOfLayer(layers, 1), 1u);
    EXPECT_EQ(intercom::firstRankOfLayer(layers, 2), 3u);
    EXPECT_THROW(intercom::firstRankOfLayer(layers, 3), std::logic_error);
    const std::array<std::uint32_t, 8> parents { 0, 0, 0, 1, 1, 1, 2, 2 };
    for (std::uint32_t rank = 1; rank < 8; ++rank)
        EXPECT_EQ(intercom::parentOfRank(layers, rank), parents[rank]) << rank;
    EXPECT_EQ(intercom::layerOfRank(layers, 7), 2u);
}

// What one rank found in its communicator table: (size, rank) per channel, 0/none when absent.
using Seen = std::array<std::pair<std::uint32_t, std::uint32_t>, 4>;

TEST(RpcTree, ThreeLayersGetTheirGroupsAndTalkAlongThem)
{
    const testsupport::ThreadWatch threads;
    std::mutex mutex;
    std::map<std::uint32_t, Seen> seen;
    std::map<std::uint32_t, std::set<std::uint32_t>> childrenAnswering;

    auto body = [&](std::unique_ptr<RpcRegistry> registry) {
        const auto& table = registry->communicators();
        const std::uint32_t me = intercom::communicatorRank(table, Channel::WORLD);
        Seen mine {};
        for (Channel channel : { Channel::WORLD, Channel::UP, Channel::DOWN, Channel::INTRA }) {
            mine[static_cast<std::size_t>(channel)]
                = { intercom::communicatorSize(table, channel), intercom::communicatorRank(table, channel) };
        }
        registry->registerFunction("tree::whoami", [me] { return me; });
        registry->finalizeCallbacks();
        std::set<std::uint32_t> children;
        if (intercom::hasCommunicator(table, Channel::DOWN)) {
            registry->getCollective<std::uint32_t()>(
                Channel::DOWN, Priority::High, "tree::whoami", [&](std::uint32_t, std::uint32_t next, unsigned) {
                    children.insert(next);
                    return next;
                })();
        }
        std::lock_guard lock(mutex);
        seen[me] = mine;
        childrenAnswering[me] = children;
    };

    rpctest::withTimeout(60s, [&] {
        intercom::IntercomSharedMemory tree({ { 1, body }, { 2, body }, { 5, body } });
        tree.run();
    });

    constexpr std::uint32_t none = intercom::noRank;
    // (size, rank) for WORLD, UP, DOWN, INTRA.
    const std::map<std::uint32_t, Seen> expected {
        { 0, { { { 8, 0 }, { 0, none }, { 3, 0 }, { 0, none } } } },
        { 1, { { { 8, 1 }, { 3, 1 }, { 4, 0 }, { 2, 0 } } } },
        { 2, { { { 8, 2 }, { 3, 2 }, { 3, 0 }, { 2, 1 } } } },
        { 3, { { { 8, 3 }, { 4, 1 }, { 0, none }, { 5, 0 } } } },
        { 4, { { { 8, 4 }, { 4, 2 }, { 0, none }, { 5, 1 } } } },
        { 5, { { { 8, 5 }, { 4, 3 }, { 0, none }, { 5, 2 } } } },
        { 6, { { { 8, 6 }, { 3, 1 }, { 0, none }, { 5, 3 } } } },
        { 7, { { { 8, 7 }, { 3, 2 }, { 0, none }, { 5, 4 } } } },
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(childrenAnswering[0], (std::set<std::uint32_t> { 1, 2 }));
    EXPECT_EQ(childrenAnswering[1], (std::set<std::uint32_t> { 3, 4, 5 }));
    EXPECT_EQ(childrenAnswering[2], (std::set<std::uint32_t> { 6, 7 }));
    EXPECT_TRUE(childrenAnswering[5].empty());
    EXPECT_TRUE(threads.settlesAt(0));
}

TEST(RpcTree, SmallTrees)
{
    std::mutex mutex;
    std::vector<Seen> seen;
    auto record = [&](std::unique_ptr<RpcRegistry> registry) {
        const auto& table = registry->communicators();
        Seen mine {};
        for (Channel channel : { Channel::WORLD, Channel::UP, Channel::DOWN, Channel::INTRA }) {
            mine[static_cast<std::size_t>(channel)]
                = { intercom::communicatorSize(table, channel), intercom::communicatorRank(table, channel) };
        }
        std::lock_guard lock(mutex);
        seen.push_back(mine);
    };
    constexpr std::uint32_t none = intercom::noRank;

    rpctest::withTimeout(60s, [&] { intercom::IntercomSharedMemory({ { 1, record } }).run(); });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Seen { { { 1, 0 }, { 0, none }, { 0, none }, { 0, none } } }));

    seen.clear();
    rpctest::withTimeout(60s, [&] { intercom::IntercomSharedMemory({ { 1, record }, { 1, record } }).run(); });
    ASSERT_EQ(seen.size(), 2u);
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen[0], (Seen { { { 2, 0 }, { 0, none }, { 2, 0 }, { 0, none } } }));
    EXPECT_EQ(seen[1], (Seen { { { 2, 1 }, { 2, 1 }, { 0, none }, { 0, none } } }));
}

TEST(RpcTree, FailuresOfRanksComeOutOfRun)
{
    // Nothing to run.
    rpctest::withTimeout(30s, [] { intercom::IntercomSharedMemory(std::vector<TreeLayer> {}).run(); });

    // A bad tree fails on every rank at the same step; none is left waiting.
    rpctest::withTimeout(60s, [] {
        intercom::IntercomSharedMemory tree(sizes({ 2, 4 }));
        EXPECT_THROW(tree.run(), std::logic_error);
    });

    // A failing body ends its rank; the others still shut down with it.
    rpctest::withTimeout(60s, [] {
        auto fine = [](std::unique_ptr<RpcRegistry> registry) { registry->finalizeCallbacks(); };
        auto failing = [](std::unique_ptr<RpcRegistry>) { throw std::runtime_error("worker failed"); };
        intercom::IntercomSharedMemory tree({ { 1, fine }, { 3, failing } });
        try {
            tree.run();
            ADD_FAILURE() << "expected the worker's error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "worker failed");
        }
    });

    // A layer without a body.
    rpctest::withTimeout(60s, [] {
        intercom::IntercomSharedMemory tree({ { 1, [](std::unique_ptr<RpcRegistry>) {} }, { 2, {} } });
        EXPECT_THROW(tree.run(), std::bad_function_call);
    });
}
