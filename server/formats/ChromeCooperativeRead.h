#pragma once

#include "formats/ChromeEventListSplitter.h"
#include "formats/ChromeJsonReader.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One reading of a Chrome trace file shared by the workers of a session,
// which open it at the same time as threads of one process. The file is
// read and cut into blocks of whole events once (ChromeEventListSplitter),
// each block is parsed by whichever worker is free, and every worker hands
// every event, in file order, to its own parser: the parse is shared, what
// each worker makes of the events is its own. A block is dropped once every
// worker has taken its events, and only a few are kept at a time.
//
// Workers join while the first block has not been cut; one that comes later
// reads on its own. When the scan or a block's parse finds something it does
// not expect, the read fails for every worker, which then reads the document
// as a whole: the errors are those of the whole read.
class ChromeCooperativeRead {
public:
    enum class Outcome { Done, Aborted, Failed };
    using EventCallback = std::function<void(const ChromeRawEvent&)>;
    // True stops this worker's part quietly; given the bytes of the file
    // (as stored) read so far.
    using AbortCallback = std::function<bool(std::uint64_t position)>;

    // How long the first worker waits for the others before cutting the
    // first block.
    static constexpr std::chrono::milliseconds joinWait { 200 };

    // Joins the read of fileName that others are joining now, or starts
    // one; expected: the workers of the session.
    static std::shared_ptr<ChromeCooperativeRead> join(const std::string& fileName, std::uint32_t expected);

    ChromeCooperativeRead(std::string fileName, std::uint32_t expected);
    ~ChromeCooperativeRead();
    ChromeCooperativeRead(const ChromeCooperativeRead&) = delete;
    ChromeCooperativeRead& operator=(const ChromeCooperativeRead&) = delete;

    // Waits for the text before the event list; false when the read failed.
    bool waitForPrefix(const AbortCallback& abort, std::string& prefix);
    // Hands every event to onEvent in file order; next: this worker's next
    // block (0 to start), kept for leave().
    Outcome readEvents(std::size_t& next, const EventCallback& onEvent, const AbortCallback& abort);
    // After Done: the text after the event list, whether a bare array
    // lacked its closing bracket, and the events read.
    const std::string& suffix() const { return m_splitter->suffix(); }
    bool unterminated() const { return m_splitter->unterminated(); }
    std::uint64_t events() const { return m_events; }
    // A worker that is done, at its next block, or gives up there.
    void leave(std::size_t next);

private:
    struct Block {
        enum class State { Cut, Parsing, Parsed };
        State state = State::Cut;
        ChromeEventListSplitter::Block text;
        std::vector<ChromeRawEvent> events;
        std::size_t eventCount = 0;
        std::uint64_t firstOrdinal = 0;
        // The position in the file as stored after it.
        std::uint64_t endPosition = 0;
        // Workers still to take its events.
        std::uint32_t remaining = 0;
    };

    Block* block(std::size_t index);
    // Opens the file and finds the event list; under m_producing.
    bool start();
    // Cuts the next block; under m_producing.
    ChromeEventListSplitter::Step cut(Block& block);
    static bool parse(Block& block);
    void dropTakenBlocks();
    bool mayJoin() const;

    const std::string m_fileName;
    const std::uint32_t m_expected;
    const std::size_t m_window;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::unique_ptr<std::istream> m_input;
    // The gzip reader of m_input, for the position as stored.
    std::function<std::int64_t()> m_storedPosition;
    std::unique_ptr<ChromeEventListSplitter> m_splitter;
    std::deque<std::unique_ptr<Block>> m_blocks;
    // Dropped blocks, for their buffers.
    std::vector<std::unique_ptr<Block>> m_spare;
    // The index of m_blocks.front().
    std::size_t m_firstKept = 0;
    std::size_t m_blocksCut = 0;
    std::uint64_t m_events = 0;
    std::uint32_t m_joined = 0;
    bool m_started = false;
    bool m_prefixKnown = false;
    bool m_producing = false;
    bool m_allCut = false;
    bool m_failed = false;
    std::chrono::steady_clock::time_point m_created;
    std::string m_prefix;

    friend class ChromeCooperativeReadRegistry;
};
