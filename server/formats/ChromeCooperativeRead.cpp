#include "formats/ChromeCooperativeRead.h"

#include "utils/FileAccess.h"
#include "utils/GzipStream.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <map>
#include <utility>

namespace {

constexpr auto pollInterval = std::chrono::milliseconds(20);

// The bytes of a block: a small part of each worker's share of the file,
// so that every worker finds blocks to parse, and small enough that the
// parsed events of the blocks in memory stay in the caches.
std::size_t blockSizeFor(std::uint64_t fileSize, std::uint32_t workers, bool compressed)
{
    constexpr std::uint64_t smallest = 4096;
    constexpr std::uint64_t largest = 256 * 1024;
    if (compressed)
        return largest;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(fileSize / (16 * workers), smallest, largest));
}

} // namespace

// The reads that workers may still join, by file name.
class ChromeCooperativeReadRegistry {
public:
    static std::shared_ptr<ChromeCooperativeRead> join(const std::string& fileName, std::uint32_t expected)
    {
        static std::mutex mutex;
        static std::map<std::string, std::weak_ptr<ChromeCooperativeRead>> reads;
        std::lock_guard lock(mutex);
        std::erase_if(reads, [](const auto& entry) { return entry.second.expired(); });
        if (const auto found = reads.find(fileName); found != reads.end()) {
            if (auto read = found->second.lock()) {
                std::lock_guard readLock(read->m_mutex);
                if (read->m_expected == expected && read->mayJoin()) {
                    ++read->m_joined;
                    read->m_changed.notify_all();
                    return read;
                }
            }
        }
        auto read = std::make_shared<ChromeCooperativeRead>(fileName, expected);
        read->m_joined = 1;
        reads[fileName] = read;
        return read;
    }
};

std::shared_ptr<ChromeCooperativeRead> ChromeCooperativeRead::join(const std::string& fileName, std::uint32_t expected)
{
    return ChromeCooperativeReadRegistry::join(fileName, expected);
}

ChromeCooperativeRead::ChromeCooperativeRead(std::string fileName, std::uint32_t expected)
    : m_fileName(std::move(fileName))
    , m_expected(std::max<std::uint32_t>(expected, 1))
    , m_window(2 * std::size_t { m_expected } + 2)
    , m_created(std::chrono::steady_clock::now())
{
}

ChromeCooperativeRead::~ChromeCooperativeRead() = default;

bool ChromeCooperativeRead::mayJoin() const
{
    return m_blocksCut == 0 && !m_failed && m_joined < m_expected;
}

ChromeCooperativeRead::Block* ChromeCooperativeRead::block(std::size_t index)
{
    if (index < m_firstKept || index - m_firstKept >= m_blocks.size())
        return nullptr;
    return m_blocks[index - m_firstKept].get();
}

bool ChromeCooperativeRead::start()
{
    PlainOrGzipFile file = openPlainOrGzip(m_fileName);
    if (!file.plain->is_open() || (file.compressed && !file.gzip))
        return false;
    if (file.gzip) {
        gzifstream* raw = file.gzip.get();
        m_storedPosition = [raw] { return raw->compressed_offset(); };
        m_input = std::move(file.gzip);
    } else {
        std::istream* raw = file.plain.get();
        m_storedPosition = [raw] { return static_cast<std::int64_t>(raw->tellg()); };
        m_input = std::move(file.plain);
    }
    std::uint64_t size = 0;
    try {
        size = utils::fileSize(m_fileName);
    } catch (const std::exception&) {
        return false;
    }
    m_splitter = std::make_unique<ChromeEventListSplitter>(*m_input, blockSizeFor(size, m_expected, file.compressed));
    if (!m_splitter->findEventList())
        return false;
    m_prefix = m_splitter->prefix();
    return true;
}

ChromeEventListSplitter::Step ChromeCooperativeRead::cut(Block& block)
{
    const ChromeEventListSplitter::Step step = m_splitter->next(block.text);
    const std::int64_t position = m_storedPosition();
    block.endPosition = position > 0 ? static_cast<std::uint64_t>(position) : 0;
    block.eventCount = 0;
    return step;
}

bool ChromeCooperativeRead::parse(Block& block)
{
    std::size_t handedOut = 0;
    const std::string& text = block.text.text;
    ChromeJsonReader reader([&](char* out, std::size_t size) {
        const std::size_t n = std::min(size, text.size() - handedOut);
        std::copy_n(text.data() + handedOut, n, out);
        handedOut += n;
        return n;
    });
    // The scan counted the objects: the slots are there before the parse.
    if (block.events.size() < block.text.objects)
        block.events.resize(block.text.objects);
    try {
        const ChromeJsonReader::Result result = reader.read(
            [&block](ChromeRawEvent& event) {
                if (block.eventCount == block.events.size())
                    block.events.emplace_back();
                // The reader clears its event before the next one: the
                // block's slot and the reader's buffers trade places.
                ChromeRawEvent& kept = block.events[block.eventCount++];
                kept.swap(event);
                kept.ordinal += block.firstOrdinal;
            },
            [](const std::string&, const ChromeJsonValue&) {}, ChromeJsonReader::AbortCallback {});
        return result.document && !result.unterminated && result.events == block.text.objects;
    } catch (const std::exception&) {
        return false;
    }
}

void ChromeCooperativeRead::dropTakenBlocks()
{
    while (!m_blocks.empty() && m_blocks.front()->remaining == 0 && m_blocks.front()->state != Block::State::Parsing) {
        if (m_spare.size() < m_window)
            m_spare.push_back(std::move(m_blocks.front()));
        m_blocks.pop_front();
        ++m_firstKept;
    }
}

bool ChromeCooperativeRead::waitForPrefix(const AbortCallback& abort, std::string& prefix)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_failed)
            return false;
        if (m_prefixKnown) {
            prefix = m_prefix;
            return true;
        }
        if (!m_started && !m_producing
            && (m_joined >= m_expected || std::chrono::steady_clock::now() - m_created >= joinWait)) {
            m_started = true;
            m_producing = true;
            lock.unlock();
            bool ok = false;
            try {
                ok = start();
            } catch (const std::exception&) {
                ok = false;
            }
            lock.lock();
            m_producing = false;
            m_failed = m_failed || !ok;
            m_prefixKnown = ok;
            m_changed.notify_all();
            continue;
        }
        if (abort && abort(0)) {
            return false;
        }
        m_changed.wait_for(lock, pollInterval);
    }
}

ChromeCooperativeRead::Outcome ChromeCooperativeRead::readEvents(
    std::size_t& next, const EventCallback& onEvent, const AbortCallback& abort)
{
    std::unique_lock lock(m_mutex);
    std::uint64_t position = 0;
    for (;;) {
        if (m_failed)
            return Outcome::Failed;
        if (Block* ready = block(next); ready && ready->state == Block::State::Parsed) {
            lock.unlock();
            for (std::size_t i = 0; i < ready->eventCount; ++i)
                onEvent(ready->events[i]);
            position = ready->endPosition;
            const bool stop = abort && abort(position);
            lock.lock();
            --ready->remaining;
            ++next;
            dropTakenBlocks();
            m_changed.notify_all();
            if (stop)
                return Outcome::Aborted;
            continue;
        }
        if (m_allCut && next >= m_blocksCut)
            return Outcome::Done;
        const auto waiting = std::find_if(m_blocks.begin(), m_blocks.end(),
            [](const std::unique_ptr<Block>& b) { return b->state == Block::State::Cut; });
        if (waiting != m_blocks.end()) {
            Block& todo = **waiting;
            todo.state = Block::State::Parsing;
            lock.unlock();
            const bool ok = parse(todo);
            lock.lock();
            todo.state = Block::State::Parsed;
            m_failed = m_failed || !ok;
            dropTakenBlocks();
            m_changed.notify_all();
            continue;
        }
        if (!m_producing && !m_allCut && m_blocks.size() < m_window) {
            m_producing = true;
            std::unique_ptr<Block> fresh;
            if (!m_spare.empty()) {
                fresh = std::move(m_spare.back());
                m_spare.pop_back();
            } else
                fresh = std::make_unique<Block>();
            lock.unlock();
            using Step = ChromeEventListSplitter::Step;
            Step step = Step::Unsupported;
            try {
                step = cut(*fresh);
            } catch (const std::exception&) {
                step = Step::Unsupported;
            }
            lock.lock();
            m_producing = false;
            if (step == Step::Block) {
                fresh->state = Block::State::Cut;
                fresh->remaining = m_joined;
                fresh->firstOrdinal = m_events;
                m_events += fresh->text.objects;
                m_blocks.push_back(std::move(fresh));
                ++m_blocksCut;
            }
            m_allCut = m_allCut || step == Step::End || m_splitter->finished();
            m_failed = m_failed || step == Step::Unsupported;
            m_changed.notify_all();
            continue;
        }
        if (abort && abort(position))
            return Outcome::Aborted;
        m_changed.wait_for(lock, pollInterval);
    }
}

void ChromeCooperativeRead::leave(std::size_t next)
{
    std::lock_guard lock(m_mutex);
    for (std::size_t i = std::max(next, m_firstKept); i < m_firstKept + m_blocks.size(); ++i)
        --block(i)->remaining;
    --m_joined;
    dropTakenBlocks();
    m_changed.notify_all();
}
