#include "worker/statedb/EventBlockPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <stdexcept>

namespace {

struct PooledEvent {
    double time = 0.0;
    std::uint64_t word = 0;
};

using PooledEvents = std::deque<PooledEvent, PooledAllocator<PooledEvent>>;

// Buffers that share a pool keep their own events over many chunks, and a
// released block serves the next buffer.
TEST(EventBlockPoolTest, BuffersSharingAPoolKeepTheirEventsAndReuseReleasedBlocks)
{
    const auto pool = std::make_shared<EventBlockPool>(512);
    // Past several chunks of 2 MiB, the buffers' nodes interleaved; the last
    // node partly filled, so that every node holds an event.
    constexpr std::uint64_t count = 400'010;
    auto first = std::make_unique<PooledEvents>(PooledAllocator<PooledEvent>(pool));
    PooledEvents second { PooledAllocator<PooledEvent>(pool) };
    for (std::uint64_t i = 0; i < count; ++i) {
        first->push_back({ static_cast<double>(i), i });
        second.push_back({ -static_cast<double>(i), ~i });
    }
    for (std::uint64_t i = 0; i < count; i += 997) {
        ASSERT_EQ((*first)[i].word, i);
        ASSERT_EQ(second[i].word, ~i);
        ASSERT_EQ(second[i].time, -static_cast<double>(i));
    }

    // A node holds 512 bytes: 32 events, the first at its start.
    std::set<const void*> firstNodes;
    for (std::uint64_t i = 0; i < count; i += 32)
        firstNodes.insert(&(*first)[i]);
    first.reset();
    PooledEvents third { PooledAllocator<PooledEvent>(pool) };
    third.push_back({ 1.0, 1 });
    EXPECT_TRUE(firstNodes.count(&third.front()));
    EXPECT_EQ(second.back().word, ~(count - 1));
}

TEST(EventBlockPoolTest, ABlockLargerThanAChunkIsRefused)
{
    EXPECT_THROW(EventBlockPool(0), std::invalid_argument);
    EXPECT_THROW(EventBlockPool((std::size_t { 2 } << 20) + 1), std::invalid_argument);
}

} // namespace
