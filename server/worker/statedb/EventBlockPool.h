#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// Blocks of one size for the state databases' event buffers, carved from
// chunks of 2 MiB that the kernel may back with huge pages. The buffers grow
// by a small block per few dozen events, and on fresh memory each 4 KiB
// page costs a fault of its own: filling the buffers was paying more for
// those faults than for anything else. Released blocks are handed out
// again; the chunks are given back with the pool. One thread at a time.
class EventBlockPool {
public:
    explicit EventBlockPool(std::size_t blockSize);
    ~EventBlockPool();
    EventBlockPool(const EventBlockPool&) = delete;
    EventBlockPool& operator=(const EventBlockPool&) = delete;

    std::size_t blockSize() const { return m_blockSize; }
    void* allocate();
    void release(void* block);

private:
    struct ChunkRelease {
        void operator()(char* chunk) const;
    };

    std::size_t m_blockSize;
    std::vector<std::unique_ptr<char, ChunkRelease>> m_chunks;
    // The unused rest of the newest chunk.
    char* m_next = nullptr;
    char* m_end = nullptr;
    std::vector<void*> m_released;
};

// An allocator that takes the pool's blocks for allocations of exactly the
// pool's block size (a deque's nodes) and the heap's memory for the rest. A
// default-made one has no pool and uses the heap only.
template <typename T> class PooledAllocator {
public:
    using value_type = T;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;

    PooledAllocator() = default;
    explicit PooledAllocator(std::shared_ptr<EventBlockPool> pool)
        : m_pool(std::move(pool))
    {
    }
    template <typename U>
    PooledAllocator(const PooledAllocator<U>& other)
        : m_pool(other.pool())
    {
    }

    T* allocate(std::size_t n)
    {
        if (fromPool(n))
            return static_cast<T*>(m_pool->allocate());
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n)
    {
        if (fromPool(n))
            m_pool->release(p);
        else
            std::allocator<T>().deallocate(p, n);
    }

    const std::shared_ptr<EventBlockPool>& pool() const { return m_pool; }

    template <typename U> bool operator==(const PooledAllocator<U>& other) const { return m_pool == other.pool(); }

private:
    bool fromPool(std::size_t n) const { return m_pool && n * sizeof(T) == m_pool->blockSize(); }

    std::shared_ptr<EventBlockPool> m_pool;
};
