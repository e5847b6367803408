#include "worker/statedb/EventBlockPool.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

// The size of a huge page here; a chunk is one, aligned to it.
constexpr std::size_t eventChunkBytes = std::size_t { 2 } << 20;

// A fresh chunk: mapped with room to align it, the rest unmapped again.
char* mapEventChunk()
{
    const std::size_t mapped = 2 * eventChunkBytes;
    void* area = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(area);
    const std::uintptr_t aligned = (start + eventChunkBytes - 1) & ~(eventChunkBytes - 1);
    if (aligned > start)
        ::munmap(area, aligned - start);
    const std::uintptr_t tail = aligned + eventChunkBytes;
    if (tail < start + mapped)
        ::munmap(reinterpret_cast<void*>(tail), start + mapped - tail);
    char* chunk = reinterpret_cast<char*>(aligned);
    // Only advice: without huge pages the chunk works as well.
    ::madvise(chunk, eventChunkBytes, MADV_HUGEPAGE);
    return chunk;
}

} // namespace

void EventBlockPool::ChunkRelease::operator()(char* chunk) const
{
    ::munmap(chunk, eventChunkBytes);
}

EventBlockPool::EventBlockPool(std::size_t blockSize)
    : m_blockSize(blockSize)
{
    if (blockSize == 0 || blockSize > eventChunkBytes)
        throw std::invalid_argument("An event block must fit a chunk of 2 MiB");
}

EventBlockPool::~EventBlockPool() = default;

void* EventBlockPool::allocate()
{
    if (!m_released.empty()) {
        void* block = m_released.back();
        m_released.pop_back();
        return block;
    }
    if (static_cast<std::size_t>(m_end - m_next) < m_blockSize) {
        std::unique_ptr<char, ChunkRelease> chunk(mapEventChunk());
        m_next = chunk.get();
        m_chunks.push_back(std::move(chunk));
        m_end = m_next + eventChunkBytes;
    }
    void* block = m_next;
    m_next += m_blockSize;
    return block;
}

void EventBlockPool::release(void* block)
{
    m_released.push_back(block);
}
