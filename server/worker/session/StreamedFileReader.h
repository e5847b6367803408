#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Worker {

// Delivers a file's bytes in order to the trace reader that reads it.
class FileReader {
public:
    virtual ~FileReader() = default;

    // Stops all reading; returns once no read is in progress.
    virtual void abort() = 0;
    virtual bool isAborted() const = 0;
    // Copies the next bytes into buffer; fewer than size only at the end of
    // the input or after an abort, 0 when nothing is left.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // whence 0 from the beginning, 2 from the end.
    virtual std::uint64_t seek(std::int64_t offset, int whence) = 0;
    // Bytes delivered so far.
    virtual std::uint64_t tell() const = 0;
};

// The bytes of a trace that the boss sends in chunks, queued by the RPC
// thread that receives them (appendChunk) and read by the thread that reads
// the trace. At most ten chunks wait: the producer waits for the reader.
class StreamedFileReader : public FileReader {
public:
    static constexpr std::size_t maxQueuedChunks = 10;

    explicit StreamedFileReader(std::uint64_t expectedSize);
    ~StreamedFileReader() override;
    StreamedFileReader(const StreamedFileReader&) = delete;
    StreamedFileReader& operator=(const StreamedFileReader&) = delete;

    // Queues the next chunk in file order; an empty chunk ends the input.
    // Chunks after the end are dropped. More or fewer bytes than announced
    // are reported on standard error.
    void appendChunk(std::vector<std::byte> chunk);

    void abort() override;
    bool isAborted() const override;
    std::size_t read(char* buffer, std::size_t size) override;
    // std::invalid_argument: the stream is read once, from its start.
    std::uint64_t seek(std::int64_t offset, int whence) override;
    std::uint64_t tell() const override;

    bool isFinished() const { return m_finished.load(); }
    std::size_t queuedChunks() const;

private:
    // Drops the queued chunks that lie before the read position.
    void releaseConsumed();

    const std::uint64_t m_expectedSize;
    mutable std::mutex m_mutex;
    std::condition_variable m_dataAvailable;
    std::condition_variable m_spaceAvailable;
    std::vector<std::vector<std::byte>> m_chunks;
    std::uint64_t m_receivedSize = 0;
    // File offset of the first queued chunk's first byte.
    std::uint64_t m_queueStart = 0;
    std::uint64_t m_position = 0;
    std::atomic<bool> m_finished { false };
    std::atomic<std::int64_t> m_activeReads { 0 };
    std::atomic<bool> m_abortRequested { false };
};

} // namespace Worker
