#include "boss/service/SessionManager.h"

#include "boss/network/ServiceApiSocketsC.h"
#include "boss/service/Poller.h"
#include "boss/service/ServiceApiThreadsC.h"
#include "boss/service/Session.h"

#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"
#include "serialization/Envelope.h"
#include "serialization/UniParListC.h"
#include "worker/session/SessionManager.h"
#include "worker/store/ThumbnailTypes.h"

#include <chrono>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

namespace Boss {

namespace {

constexpr std::uint32_t managerMaxSleepMs = 100;
constexpr std::uint32_t managerSleepStepMs = 10;

void logError(const std::string& what)
{
    std::cerr << "Error: " << what << '\n';
}

} // namespace

SessionManager::SessionManager(
    std::unique_ptr<intercom::RpcRegistry> registry, std::uint32_t serviceApiType, SessionLimits limits)
    : m_serviceApiType(serviceApiType)
    , m_limits(limits)
{
    if (!registry)
        throw std::invalid_argument("The boss needs its RPC registry.");
    m_registry = registerCallbacks(std::move(registry));
    using intercom::Channel;
    if (!intercom::hasCommunicator(m_registry->communicators(), Channel::DOWN))
        throw std::logic_error("Communicator on Channel::" + intercom::channelName(Channel::DOWN) + " does not exist.");
    m_shutdownWorkers
        = m_registry->getCollective<void()>(Channel::DOWN, intercom::Priority::Low, shutdownWorkersFunction);
}

SessionManager::~SessionManager()
{
    // Sessions first: their threads may still post tasks until joined.
    std::map<unsigned long, std::unique_ptr<Session>> sessions;
    {
        std::lock_guard lock(m_sessionsMutex);
        sessions.swap(m_sessions);
    }
    sessions.clear();
    {
        std::lock_guard lock(m_tasksMutex);
        m_tasks.clear();
    }
    // Without this the workers, and with them the RPC endpoint, would wait
    // for ever (main not run, or left by an exception).
    try {
        shutdownWorkers();
    } catch (const std::exception& error) {
        logError(std::string("Could not shut the workers down: ") + error.what());
    }
    // The endpoint serves calls until the workers are going too, and those
    // calls use this manager's members: it goes while they are all alive.
    m_registry.reset();
}

std::unique_ptr<intercom::RpcRegistry> SessionManager::registerCallbacks(
    std::unique_ptr<intercom::RpcRegistry> registry)
{
    registry->registerFunction(setWorkerCountFunction, [this](std::uint64_t count) { storeWorkerCount(count); });
    registry->registerFunction(setThumbnailsFunction, [this](std::uint64_t id, Ctp::Thumbnail::Thumbnails thumbnails) {
        // Stored under the lock: a session is erased under it
        // before it is destroyed, so one found here is alive.
        std::lock_guard lock(m_sessionsMutex);
        m_sessions.at(id)->setThumbnails(std::move(thumbnails));
    });
    registry->finalizeCallbacks();
    return registry;
}

void SessionManager::storeWorkerCount(std::uint64_t count)
{
    {
        std::lock_guard lock(m_workerCountMutex);
        m_workerCount.store(count);
    }
    m_workerCountChanged.notify_all();
}

void SessionManager::main()
{
    {
        std::unique_lock lock(m_workerCountMutex);
        m_workerCountChanged.wait(lock, [this] { return m_workerCount.load() != 0; });
    }

    std::unique_ptr<ServiceApiC> listening = createServiceApi();
    if (listening->listen() == ServiceApiC::Failure) {
        closeAllSessions();
        shutdownWorkers();
        throw std::runtime_error("Could not initialize analysis engine");
    }

    {
        utils::Poller poller({ [this, &listening](unsigned int budget) { return acceptSource(budget, listening); },
                                 [this](unsigned int budget) { return taskSource(budget); } },
            managerMaxSleepMs, managerSleepStepMs);
        while (!m_stop.load())
            poller.poll();
    }
    // No new client from here on.
    listening.reset();
    while (sessionCount() != 0)
        taskSource(managerMaxSleepMs);
    // A stop without any session ends no session, so nobody else tells the
    // workers.
    shutdownWorkers();
}

std::unique_ptr<ServiceApiC> SessionManager::createServiceApi() const
{
    switch (m_serviceApiType) {
    case inProcessService:
        return std::make_unique<ServiceApiThreadsC>();
    case socketService:
        return ServiceApiSocketsC::create();
    default:
        throw std::invalid_argument("Unknown service API type!");
    }
}

void SessionManager::refuseClient(ServiceApiC& connection) const
{
    const std::string message = "The server already serves its maximum of " + std::to_string(m_limits.maxSessions)
        + " sessions; try again later.";
    logError(message);
    UniParListC reply;
    reply.insert(Ctp::ReplyKey::Command, 0u);
    reply.insert(Ctp::ReplyKey::QueryReference, -1);
    reply.insert(Ctp::ReplyKey::Status, static_cast<unsigned int>(Ctp::ReplyStatus::Error));
    reply.insert(Ctp::ReplyKey::ErrorCode, Ctp::Error::ServerException);
    reply.insert(Ctp::ReplyKey::ErrorMessage, message);
    connection.send(reply);
}

void SessionManager::createSession(std::unique_ptr<ServiceApiC> connection)
{
    if (sessionCount() >= m_limits.maxSessions) {
        // The client reads the error, then sees its connection close.
        refuseClient(*connection);
        return;
    }
    const unsigned long id = m_nextSessionId.fetch_add(1);
    // Made under the lock: the session serves its client from the moment it
    // exists, and a worker's thumbnails for its first open must find it.
    std::lock_guard lock(m_sessionsMutex);
    auto session = std::make_unique<Session>(
        id, std::move(connection), makeProxy(id), m_registry.get(), m_limits.maxQueuedRequests);
    // A client accepted while the stop ran would otherwise be served on.
    if (m_stop.load())
        session->enqueueClose();
    m_sessions.try_emplace(id, std::move(session));
}

SessionManager::Proxy SessionManager::makeProxy(unsigned long id)
{
    Proxy proxy;
    proxy.workerCount = [this] { return static_cast<unsigned long>(m_workerCount.load()); };
    proxy.closeSession = [this, id] { postTask([this, id] { removeSession(id); }); };
    proxy.shutdown = [this] { postTask([this] { closeAllSessions(); }); };
    return proxy;
}

void SessionManager::postTask(std::function<void()> body)
{
    {
        std::lock_guard lock(m_tasksMutex);
        m_tasks.push_back(std::async(std::launch::deferred, std::move(body)));
    }
    m_tasksChanged.notify_all();
}

void SessionManager::removeSession(unsigned long id)
{
    std::unique_ptr<Session> ended;
    bool empty = false;
    {
        std::lock_guard lock(m_sessionsMutex);
        const auto found = m_sessions.find(id);
        if (found != m_sessions.end()) {
            ended = std::move(found->second);
            m_sessions.erase(found);
        }
        empty = m_sessions.empty();
    }
    // Destroyed outside the lock: its threads may be inside work (a worker's
    // thumbnails call) that needs the sessions lock.
    ended.reset();
    if (empty && m_stop.load())
        shutdownWorkers();
}

void SessionManager::closeAllSessions()
{
    m_stop.store(true);
    std::lock_guard lock(m_sessionsMutex);
    for (auto& [id, session] : m_sessions)
        session->enqueueCloseAfterArrived();
}

void SessionManager::shutdownWorkers()
{
    if (m_workersShutDown)
        return;
    m_workersShutDown = true;
    m_shutdownWorkers();
}

bool SessionManager::acceptSource(unsigned int budgetMs, std::unique_ptr<ServiceApiC>& listening)
{
    if (!listening)
        return false;
    switch (listening->acceptClient(budgetMs)) {
    case ServiceApiC::Success: {
        std::unique_ptr<ServiceApiC> connection = std::move(listening);
        listening = createServiceApi();
        createSession(std::move(connection));
        return true;
    }
    case ServiceApiC::Failure:
        std::cerr << "Error: The service thread died unexpectedly. Active sessions will be continued.\n";
        listening.reset();
        return true;
    case ServiceApiC::Rejected:
        return true;
    default:
        return false;
    }
}

bool SessionManager::taskSource(unsigned int budgetMs)
{
    std::future<void> task;
    {
        std::unique_lock lock(m_tasksMutex);
        if (!m_tasksChanged.wait_for(lock, std::chrono::milliseconds(budgetMs), [this] { return !m_tasks.empty(); }))
            return false;
        task = std::move(m_tasks.front());
        m_tasks.pop_front();
    }
    // A failed task must not end the server for every other client.
    try {
        task.get();
    } catch (const std::exception& error) {
        logError(std::string("A server task failed: ") + error.what());
    } catch (...) {
        logError("A server task failed with an unknown exception.");
    }
    return true;
}

std::size_t SessionManager::sessionCount() const
{
    std::lock_guard lock(m_sessionsMutex);
    return m_sessions.size();
}

void internalServerThreadMain(std::unique_ptr<intercom::RpcRegistry> registry)
{
    SessionManager manager(std::move(registry), SessionManager::inProcessService);
    manager.main();
}

void runInternalServerTree(std::uint32_t workers, std::uint64_t filesPerWorker)
{
    if (workers == 0)
        throw std::invalid_argument("The internal server needs at least one worker.");
    intercom::IntercomSharedMemory tree({
        { 1, [](std::unique_ptr<intercom::RpcRegistry> registry) { internalServerThreadMain(std::move(registry)); } },
        { workers,
            [filesPerWorker](std::unique_ptr<intercom::RpcRegistry> registry) {
                Worker::workerThreadMain(std::move(registry), filesPerWorker);
            } },
    });
    tree.run();
}

} // namespace Boss
