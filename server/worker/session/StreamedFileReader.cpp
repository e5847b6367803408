#include "worker/session/StreamedFileReader.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <thread>

namespace Worker {

namespace {

constexpr std::chrono::milliseconds abortPollInterval { 20 };

class ActiveRead {
public:
    explicit ActiveRead(std::atomic<std::int64_t>& count)
        : m_count(count)
    {
        ++m_count;
    }
    ~ActiveRead() { --m_count; }
    ActiveRead(const ActiveRead&) = delete;
    ActiveRead& operator=(const ActiveRead&) = delete;

private:
    std::atomic<std::int64_t>& m_count;
};

} // namespace

StreamedFileReader::StreamedFileReader(std::uint64_t expectedSize)
    : m_expectedSize(expectedSize)
{
}

StreamedFileReader::~StreamedFileReader()
{
    abort();
}

void StreamedFileReader::appendChunk(std::vector<std::byte> chunk)
{
    std::unique_lock lock(m_mutex);
    if (m_finished.load())
        return;
    if (chunk.empty()) {
        if (m_receivedSize < m_expectedSize)
            std::cerr << "[Warning] Got less file data than expected.\n";
        m_finished.store(true);
        m_dataAvailable.notify_all();
        return;
    }
    m_receivedSize += chunk.size();
    if (m_receivedSize > m_expectedSize)
        std::cerr << "[Warning] Got more file data than expected.\n";
    if (m_receivedSize >= m_expectedSize)
        m_finished.store(true);
    m_spaceAvailable.wait(lock, [this] { return m_chunks.size() < maxQueuedChunks || m_abortRequested.load(); });
    m_chunks.push_back(std::move(chunk));
    m_dataAvailable.notify_all();
}

void StreamedFileReader::releaseConsumed()
{
    std::size_t consumed = 0;
    while (consumed < m_chunks.size() && m_position >= m_queueStart + m_chunks[consumed].size()) {
        m_queueStart += m_chunks[consumed].size();
        ++consumed;
    }
    if (consumed == 0)
        return;
    m_chunks.erase(m_chunks.begin(), m_chunks.begin() + static_cast<std::ptrdiff_t>(consumed));
    m_spaceAvailable.notify_all();
}

std::size_t StreamedFileReader::read(char* buffer, std::size_t size)
{
    ActiveRead active(m_activeReads);
    std::unique_lock lock(m_mutex);
    std::size_t copied = 0;
    while (copied < size) {
        if (m_abortRequested.load())
            return copied;
        releaseConsumed();
        if (m_chunks.empty()) {
            if (m_finished.load())
                return copied;
            m_dataAvailable.wait(
                lock, [this] { return !m_chunks.empty() || m_finished.load() || m_abortRequested.load(); });
            continue;
        }
        // Copy from the chunks in order, beginning at the read position.
        std::uint64_t chunkStart = m_queueStart;
        for (const std::vector<std::byte>& chunk : m_chunks) {
            if (copied == size)
                break;
            const std::uint64_t chunkEnd = chunkStart + chunk.size();
            if (m_position < chunkEnd) {
                const std::size_t offset = static_cast<std::size_t>(m_position - chunkStart);
                const std::size_t n = std::min(chunk.size() - offset, size - copied);
                std::memcpy(buffer + copied, chunk.data() + offset, n);
                copied += n;
                m_position += n;
            }
            chunkStart = chunkEnd;
        }
    }
    return copied;
}

void StreamedFileReader::abort()
{
    m_abortRequested.store(true);
    {
        std::lock_guard lock(m_mutex);
        m_dataAvailable.notify_all();
        m_spaceAvailable.notify_all();
    }
    while (m_activeReads.load() != 0)
        std::this_thread::sleep_for(abortPollInterval);
}

bool StreamedFileReader::isAborted() const
{
    return m_abortRequested.load();
}

std::uint64_t StreamedFileReader::seek(std::int64_t, int)
{
    throw std::invalid_argument("Seeking not supported.");
}

std::uint64_t StreamedFileReader::tell() const
{
    std::lock_guard lock(m_mutex);
    return m_position;
}

std::size_t StreamedFileReader::queuedChunks() const
{
    std::lock_guard lock(m_mutex);
    return m_chunks.size();
}

} // namespace Worker
