#include "RpcTestSupport.h"

#include "rpc/AtomicQueue.h"
#include "rpc/SharedMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

UniParListC tagged(int tag)
{
    UniParListC list(UniParListC::plainVersion);
    list.insert(1, tag);
    return list;
}

int tagOf(const network::Message& message)
{
    return dynamic_cast<const MsgPack&>(message.payload.at(1)).as<int>();
}

} // namespace

TEST(RpcAtomicQueue, PopsInOrderAndTimesOut)
{
    utils::AtomicQueue<int> queue;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(queue.pop(0ms));
    // Bounded loosely: on a busy machine the thread alone can stall for a while.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    queue.push(1);
    queue.push(2);
    EXPECT_EQ(queue.pop(0ms), 1);
    EXPECT_EQ(queue.pop(0ms), 2);
    EXPECT_FALSE(queue.pop(10ms));
}

TEST(RpcAtomicQueue, AWaitingPopTakesALatePush)
{
    rpctest::withTimeout(30s, [] {
        utils::AtomicQueue<int> queue;
        std::thread pusher([&] {
            std::this_thread::sleep_for(20ms);
            queue.push(7);
        });
        EXPECT_EQ(queue.pop(20s), 7);
        pusher.join();
    });
}

TEST(RpcAtomicQueue, CloseReleasesWaitersAndDeliversNothingMore)
{
    rpctest::withTimeout(30s, [] {
        utils::AtomicQueue<int> queue;
        queue.push(1);
        std::thread closer([&] {
            std::this_thread::sleep_for(20ms);
            queue.close();
        });
        EXPECT_EQ(queue.popOrClosed(), 1);
        EXPECT_FALSE(queue.popOrClosed()); // returns once closed
        closer.join();
        queue.push(2);
        EXPECT_FALSE(queue.pop(0ms));
        EXPECT_TRUE(queue.isClosed());
    });
}

TEST(RpcAtomicQueue, ArrivalSignalCountsPushes)
{
    utils::AtomicQueue<int> a;
    utils::AtomicQueue<int> b;
    auto signal = std::make_shared<utils::ArrivalSignal>();
    a.setArrivalSignal(signal);
    b.setArrivalSignal(signal);
    const auto seen = signal->count();
    b.push(1);
    EXPECT_NE(signal->waitFor(seen, 0ms), seen);
    a.push(1);
    EXPECT_EQ(signal->count(), seen + 2);
}

TEST(RpcSharedMemory, SendReceiveCloneAndBroadcast)
{
    auto group = network::SharedMemory::createGroup(4);
    ASSERT_EQ(group.size(), 4u);
    EXPECT_EQ(group[2]->size(), 4u);
    EXPECT_EQ(group[2]->rank(), 2u);
    EXPECT_TRUE(group[0]->isRoot());
    EXPECT_FALSE(group[3]->isRoot());

    // To the own rank.
    group[1]->send(1, tagged(10));
    auto own = group[1]->receive(0ms);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->source, 1u);
    EXPECT_EQ(tagOf(*own), 10);

    // A clone reads the same queue: what one took, the other does not see.
    auto clone = group[3]->clone();
    group[0]->send(3, tagged(11));
    auto viaClone = clone->receive(0ms);
    ASSERT_TRUE(viaClone);
    EXPECT_EQ(viaClone->source, 0u);
    EXPECT_FALSE(group[3]->receive(0ms));

    EXPECT_THROW(group[0]->send(4, tagged(0)), std::out_of_range);

    // Every member but the sender gets exactly one copy.
    group[1]->broadcast(tagged(12));
    for (std::uint32_t member : { 0u, 2u, 3u }) {
        auto got = group[member]->receive(0ms);
        ASSERT_TRUE(got) << member;
        EXPECT_EQ(got->source, 1u);
        EXPECT_EQ(tagOf(*got), 12);
        EXPECT_FALSE(group[member]->receive(0ms));
    }
    EXPECT_FALSE(group[1]->receive(0ms));

    // A group of one delivers nothing.
    auto single = network::SharedMemory::createGroup(1);
    single[0]->broadcast(tagged(13));
    EXPECT_FALSE(single[0]->receive(0ms));
}

TEST(RpcSharedMemory, MessagesOfOneSenderKeepTheirOrder)
{
    auto group = network::SharedMemory::createGroup(2);
    for (int i = 0; i < 100; ++i)
        group[0]->send(1, tagged(i));
    for (int i = 0; i < 100; ++i) {
        auto got = group[1]->receive(0ms);
        ASSERT_TRUE(got);
        EXPECT_EQ(tagOf(*got), i);
    }
}

TEST(RpcSharedMemory, SplitGroupsByColourAndOrdersByKey)
{
    rpctest::withTimeout(60s, [] {
        network::SharedMemory transport(3);
        const int colours[3] = { 5, 5, -1 };
        const unsigned keys[3] = { 5, 2, 0 };
        std::unique_ptr<network::Communicator> results[3];
        unsigned worldRanks[3] = {};
        std::vector<std::thread> threads;
        for (int i = 0; i < 3; ++i) {
            threads.emplace_back([&, i] {
                transport.attachThread();
                worldRanks[i] = transport.communicator()->rank();
                results[i] = transport.split(colours[i], keys[i]);
            });
        }
        for (auto& thread : threads)
            thread.join();
        // Attaching threads get distinct consecutive ranks.
        EXPECT_EQ(std::set<unsigned>(worldRanks, worldRanks + 3), (std::set<unsigned> { 0, 1, 2 }));
        ASSERT_TRUE(results[0]);
        ASSERT_TRUE(results[1]);
        EXPECT_FALSE(results[2]);
        EXPECT_EQ(results[0]->rank(), 1u);
        EXPECT_EQ(results[1]->rank(), 0u);
        EXPECT_EQ(results[0]->size(), 2u);
        // Member k of the group reads what is sent to k, whoever made the queue.
        results[1]->send(1, tagged(3));
        auto got = results[0]->receive(0ms);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->source, 0u);
        // A thread that never attached has no world communicator.
        EXPECT_EQ(transport.communicator(), nullptr);
    });
}

TEST(RpcSharedMemory, EverySplitOfAllMinusOneGivesNothing)
{
    rpctest::withTimeout(60s, [] {
        network::SharedMemory transport(2);
        std::atomic<int> nulls { 0 };
        std::vector<std::thread> threads;
        for (unsigned i = 0; i < 2; ++i) {
            threads.emplace_back([&, i] {
                if (!transport.split(-1, i))
                    ++nulls;
            });
        }
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(nulls.load(), 2);
    });
}
