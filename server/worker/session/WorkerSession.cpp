#include "worker/session/WorkerSession.h"

#include "worker/session/StreamedFileReader.h"
#include "worker/store/UniFmt.h"

#include "rpc/RpcRegistry.h"

#include <chrono>
#include <limits>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

namespace Worker {

namespace {

constexpr std::chrono::milliseconds chunkPollInterval { 20 };

// Ships every entry that has grown past the threshold, or every entry when
// last is set, in ascending worker order; a shipped entry is left empty.
template <typename Pending, typename SizeOf, typename Ship>
void shipPending(Pending& pending, bool last, SizeOf sizeOf, Ship ship)
{
    for (auto& [worker, batch] : pending) {
        if (!last && sizeOf(batch) <= SessionInterface::shipmentThreshold)
            continue;
        auto moved = std::move(batch);
        batch = {};
        // A full shipment is followed by another: grow the next one at
        // once instead of by doubling, which moves every record again.
        if constexpr (requires { batch.reserve(std::size_t {}); }) {
            if (!last)
                batch.reserve(SessionInterface::shipmentThreshold + 1);
        }
        ship(worker, std::move(moved));
    }
}

} // namespace

SessionLinks SessionLinks::fromRegistry(const intercom::RpcRegistry* registry, std::uint64_t maxOpenFiles)
{
    SessionLinks links;
    links.maxOpenFiles = maxOpenFiles;
    if (!registry)
        return links;
    links.workerCount = registry->workerCount();
    links.workerRank = registry->workerIndex();
    links.proxy = ProxyWorker(registry);
    if (intercom::hasCommunicator(registry->communicators(), intercom::Channel::UP)) {
        links.thumbnailSender = registry->getFunctionImpl<void>(intercom::Channel::UP, intercom::Priority::Low,
            Session::setThumbnailsFunction, std::tuple<std::uint64_t, Ctp::Thumbnail::Thumbnails> {});
    }
    return links;
}

Session::Session(std::uint64_t sessionId, SessionManager* manager, SessionLinks links)
    : m_sessionId(sessionId)
    , m_manager(manager)
    , m_workerCount(links.workerCount == 0 ? 1 : links.workerCount)
    , m_workerRank(links.workerRank)
    , m_maxOpenFiles(links.maxOpenFiles)
    , m_thumbnailSender(std::move(links.thumbnailSender))
    , m_enqueueUnmatchedMessages(std::move(links.proxy.enqueueUnmatchedMessages))
    , m_enqueueEventsToDistribute(std::move(links.proxy.enqueueEventsToDistribute))
{
    if (m_workerRank >= m_workerCount)
        throw std::invalid_argument("A worker's rank must be below the worker count.");
}

Session::~Session()
{
    abortLoad();
}

std::uint32_t Session::workerCount() const
{
    return m_workerCount;
}

std::uint32_t Session::workerRank() const
{
    return m_workerRank;
}

bool Session::isMaster() const
{
    return m_workerRank == 0;
}

std::uint64_t Session::maxOpenFiles() const
{
    return m_maxOpenFiles;
}

bool Session::isAborted() const
{
    const std::uint64_t abortedUpTo = m_abortedUpTo.load();
    return abortedUpTo != 0 && abortedUpTo >= m_loadGeneration.load();
}

void Session::sendUnmatchedMessages(PendingUnmatchedMessages& pending, bool last)
{
    shipPending(
        pending, last, [](const std::vector<UnmatchedMessage>& halves) { return halves.size(); },
        [&](std::uint32_t worker, std::vector<UnmatchedMessage>&& halves) {
            m_enqueueUnmatchedMessages(worker, m_sessionId, std::move(halves), last);
        });
}

void Session::sendEventsToDistribute(PendingEvents& pending, bool last)
{
    shipPending(
        pending, last, [](const UniFmtTypes::EventsPerWorker& events) { return events.size(); },
        [&](std::uint32_t worker, UniFmtTypes::EventsPerWorker&& events) {
            m_enqueueEventsToDistribute(worker, m_sessionId, std::move(events), last);
        });
}

UniFmt& Session::openTraceFormat() const
{
    if (!m_traceFormat)
        throw std::logic_error("No trace is open in session " + std::to_string(m_sessionId) + ".");
    return *m_traceFormat;
}

void Session::enqueueEventsToDistribute(UniFmtTypes::EventsPerWorker events, bool last)
{
    openTraceFormat().exchange().receiveEvents(std::move(events), last);
}

void Session::enqueueUnmatchedMessages(std::vector<UnmatchedMessage> halves, bool last)
{
    openTraceFormat().exchange().receiveUnmatchedMessages(std::move(halves), last);
}

void Session::setTraceFormat(std::unique_ptr<UniFmt> reader)
{
    if (reader && &reader->session() != this)
        throw std::invalid_argument("The reader fills another session.");
    m_traceFormat = std::move(reader);
}

void Session::sendThumbnails(Ctp::Thumbnail::Thumbnails thumbnails)
{
    m_thumbnailSender(0, m_sessionId, std::move(thumbnails));
}

void Session::setStreamReady()
{
    {
        std::lock_guard lock(m_streamMutex);
        m_streamReady.store(true);
    }
    m_streamCondition.notify_all();
}

void Session::waitForStreamReady()
{
    std::unique_lock lock(m_streamMutex);
    m_streamCondition.wait(lock, [this] { return m_streamReady.load(); });
}

void Session::abortLoad()
{
    abortLoad(std::numeric_limits<std::uint64_t>::max());
}

void Session::abortLoad(std::uint64_t generation)
{
    std::uint64_t upTo = m_abortedUpTo.load();
    while (upTo < generation && !m_abortedUpTo.compare_exchange_weak(upTo, generation)) { }
    // An abort of an earlier load leaves the running one alone; one of a
    // load still to come is kept for its start.
    if (!isAborted())
        return;
    // Before the stream lock: a chunk call holds it while it waits for room.
    if (const std::shared_ptr<StreamedFileReader> reader = streamedReader())
        reader->abort();
    setStreamReady();
    if (m_traceFormat)
        m_traceFormat->exchange().wake();
    while (m_activeChunkCalls.load() != 0)
        std::this_thread::sleep_for(chunkPollInterval);
}

Session::ChunkCall::ChunkCall(Session& session)
    : m_session(session)
{
    ++m_session.m_activeChunkCalls;
}

Session::ChunkCall::~ChunkCall()
{
    --m_session.m_activeChunkCalls;
}

} // namespace Worker
