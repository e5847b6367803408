#include "worker/session/SessionManager.h"
#include "worker/session/BatchedTraceSummaries.h"

#include "worker/queries/AlignTraceQuery.h"
#include "worker/queries/GroupTimelines.h"
#include "worker/queries/IoSummaryQuery.h"
#include "worker/queries/MessageQueries.h"
#include "worker/queries/MetricQueries.h"
#include "worker/queries/StateQueries.h"
#include "worker/queries/SummaryQueries.h"

#include "rpc/ExceptionRegistry.h"
#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"

#include <malloc.h>

#include <cstddef>
#include <mutex>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Worker {

namespace {

// Gives freed memory back to the system after a session's data is gone. All
// workers share one process, so one trim at a time: concurrent calls race in
// the allocator's lazy set-up under AddressSanitizer, and one trim already
// covers every arena.
void returnFreedMemory()
{
    static std::mutex trimMutex;
    std::lock_guard lock(trimMutex);
    malloc_trim(0);
}

} // namespace

SessionManager::SessionManager(
    std::unique_ptr<intercom::RpcRegistry> registry, std::uint64_t maxOpenFiles, const Registrations& extra)
    : m_maxOpenFiles(maxOpenFiles)
    , m_registry(std::move(registry))
{
    if (!m_registry)
        throw std::invalid_argument("A worker needs its RPC registry.");
    registerCallbacks(*m_registry, extra);
    announceWorkerCount();
}

SessionManager::~SessionManager()
{
    tearDown();
}

void SessionManager::registerCallbacks(intercom::RpcRegistry& registry, const Registrations& extra)
{
    // In the order of the boss's table of worker functions; the queries
    // not built yet are missing from it.
    registry.registerFunction(openSessionFunction, [this](std::uint64_t id) { openSession(id); });
    registry.registerFunction(closeTraceFunction, [this](std::uint64_t id) { closeSession(id); });
    registry.registerFunction(shutdownFunction, [this]() { requestShutdown(); });
    registry.registerFunction(openTraceFunction, [this](std::uint64_t id, Stp::OpenTrace::BossRequest request) {
        return getSession(id)->openStreamedTrace(request);
    });
    registry.registerFunction(getStatusFunction, [this](std::uint64_t id) { return statusOf(id); });
    registry.registerFunction(readContextFunction,
        [this](std::uint64_t id, Stp::OpenTrace::ContextData request) { return getSession(id)->readContext(request); });
    registry.registerFunction(
        loadEventsFunction, [this](std::uint64_t id, std::uint64_t generation, Ctp::LoadEvents::ClientRequest request) {
            return getSession(id)->loadEvents(request, generation);
        });
    registry.registerFunction(abortLoadFunction,
        [this](std::uint64_t id, std::uint64_t generation) { getSession(id)->abortLoad(generation); });
    registry.registerFunction(appendFileChunkFunction,
        [this](std::uint64_t id, std::vector<std::byte> chunk) { getSession(id)->appendFileChunk(std::move(chunk)); });
    registry.registerFunction(addFunctionFilterFunction,
        [this](std::uint64_t id, std::uint32_t filterId, Ctp::FunctionFilter::AddFilterRequest request) {
            getSession(id)->addFunctionFilter(filterId, request);
        });
    registry.registerFunction(removeFunctionFilterFunction,
        [this](std::uint64_t id, std::int32_t filterId) { getSession(id)->removeFunctionFilter(filterId); });
    registerBatchedTraceSummaries(registry, *this);
    registerTimelineFunctions(registry, *this);
    registerStateQueryFunctions(registry, *this);
    registerSummaryQueryFunctions(registry, *this);
    registerAlignTraceFunction(registry, *this);
    registerMessageQueryFunctions(registry, *this);
    registerIoAnalysisFunctions(registry, *this);
    registerMetricFunctions(registry, *this);
    registry.registerFunction(ProxyWorker::enqueueUnmatchedMessagesFunction,
        [this](std::uint64_t id, std::vector<UnmatchedMessage> halves, bool last) {
            getSession(id)->enqueueUnmatchedMessages(std::move(halves), last);
        });
    registry.registerFunction(ProxyWorker::enqueueEventsToDistributeFunction,
        [this](std::uint64_t id, UniFmtTypes::EventsPerWorker events, bool last) {
            getSession(id)->enqueueEventsToDistribute(std::move(events), last);
        });
    if (extra)
        extra(registry, *this);
    registry.finalizeCallbacks();
}

void SessionManager::announceWorkerCount()
{
    using intercom::Channel;
    const intercom::CommunicatorTable& communicators = m_registry->communicators();
    if (!intercom::hasCommunicator(communicators, Channel::UP))
        throw std::logic_error("Communicator on Channel::" + intercom::channelName(Channel::UP) + " does not exist.");
    if (intercom::hasCommunicator(communicators, Channel::INTRA)
        && intercom::communicatorRank(communicators, Channel::INTRA) != 0)
        return;
    const std::uint64_t count = m_registry->workerCount();
    if (intercom::communicatorRank(communicators, Channel::UP) == 0)
        throw std::logic_error("Cannot make a remote function call to self.");
    // The boss is rank 0 of the channel towards it.
    auto announce
        = m_registry->getFunction<void(std::uint64_t)>(Channel::UP, intercom::Priority::High, setWorkerCountFunction);
    announce(0, count);
}

Session* SessionManager::getSession(std::uint64_t id) const
{
    std::lock_guard lock(m_sessionMutex);
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end())
        throw std::out_of_range("unordered_map::at");
    return found->second.get();
}

void SessionManager::openSession(std::uint64_t id)
{
    auto session = std::make_unique<Session>(id, this, SessionLinks::fromRegistry(m_registry.get(), m_maxOpenFiles));
    std::lock_guard lock(m_sessionMutex);
    m_sessions.try_emplace(id, std::move(session));
}

void SessionManager::closeSession(std::uint64_t id)
{
    std::unique_ptr<Session> closed;
    {
        std::lock_guard lock(m_sessionMutex);
        const auto found = m_sessions.find(id);
        if (found != m_sessions.end()) {
            closed = std::move(found->second);
            m_sessions.erase(found);
        }
    }
    // Destroyed outside the lock: its abort may wait for running chunk
    // calls, and other sessions' lookups need not wait for that.
    closed.reset();
    returnFreedMemory();
}

Stp::Status::WorkerReply SessionManager::statusOf(std::uint64_t id) const
{
    // Under the lock: a close of the session waits until it is read.
    std::lock_guard lock(m_sessionMutex);
    const auto found = m_sessions.find(id);
    if (found == m_sessions.end())
        return {};
    return found->second->status();
}

std::size_t SessionManager::sessionCount() const
{
    std::lock_guard lock(m_sessionMutex);
    return m_sessions.size();
}

void SessionManager::requestShutdown()
{
    {
        std::lock_guard lock(m_shutdownMutex);
        m_shutdownRequested = true;
    }
    m_shutdownCondition.notify_all();
}

void SessionManager::waitForShutdown()
{
    {
        std::unique_lock lock(m_shutdownMutex);
        m_shutdownCondition.wait(lock, [this] { return m_shutdownRequested; });
    }
    tearDown();
}

void SessionManager::tearDown()
{
    // The endpoint first: no callback runs once it is gone.
    m_registry.reset();
    std::unordered_map<std::uint64_t, std::unique_ptr<Session>> sessions;
    {
        std::lock_guard lock(m_sessionMutex);
        sessions.swap(m_sessions);
    }
    sessions.clear();
}

void workerThreadMain(std::unique_ptr<intercom::RpcRegistry> registry, std::uint64_t maxOpenFiles)
{
    SessionManager manager(std::move(registry), maxOpenFiles);
    manager.waitForShutdown();
}

} // namespace Worker
