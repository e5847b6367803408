#pragma once

#include "boss/service/SessionLimits.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <mutex>

class ServiceApiC;

namespace intercom {
class RpcRegistry;
}

namespace Boss {

class Session;

// The boss's top object: owns the boss's RPC endpoint, learns the number of
// workers, accepts clients through the service front end, keeps one Session
// per client and runs the jobs that sessions post to it (ending a session,
// stopping the server) on its own thread, the one that runs main(). When the
// last session has ended after a stop, it shuts the workers down.
class SessionManager {
public:
    static constexpr const char* setWorkerCountFunction = "boss::setWorkerCount";
    static constexpr const char* setThumbnailsFunction = "boss::session::setThumbnails";
    static constexpr const char* shutdownWorkersFunction = "worker::shutdown";

    // Service front ends.
    static constexpr std::uint32_t inProcessService = 0;
    static constexpr std::uint32_t socketService = 1;

    // What a session may ask of its manager; bound to the session's id.
    struct Proxy {
        // The number of workers.
        std::function<unsigned long()> workerCount;
        // Posts the removal of the session and returns at once.
        std::function<void()> closeSession;
        // Posts the server's stop and returns at once.
        std::function<void()> shutdown;
    };

    // Registers the boss functions on registry and closes its registration.
    // std::logic_error when the registry has no channel to the workers.
    SessionManager(
        std::unique_ptr<intercom::RpcRegistry> registry, std::uint32_t serviceApiType, SessionLimits limits = {});
    // Ends every remaining session and, unless done already, the workers.
    ~SessionManager();
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // Serves until a stop has ended every session and the workers were shut
    // down. std::runtime_error "Could not initialize analysis engine" when
    // the front end cannot listen; std::invalid_argument for an unknown
    // front-end type.
    void main();

    // A new, unconnected front end of the configured type.
    std::unique_ptr<ServiceApiC> createServiceApi() const;
    // Makes a session for an accepted connection.
    void createSession(std::unique_ptr<ServiceApiC> connection);
    Proxy makeProxy(unsigned long id);
    // Ends the session with that id (an unknown id is no error). Runs on the
    // manager's thread.
    void removeSession(unsigned long id);
    // Marks the server as stopping and asks every session to close. Safe
    // from any thread.
    void closeAllSessions();

    // The two sources of main's poller; the budget is in milliseconds.
    bool acceptSource(unsigned int budgetMs, std::unique_ptr<ServiceApiC>& listening);
    bool taskSource(unsigned int budgetMs);

    std::uint64_t workerCount() const { return m_workerCount.load(); }
    std::size_t sessionCount() const;
    bool stopping() const { return m_stop.load(); }

private:
    std::unique_ptr<intercom::RpcRegistry> registerCallbacks(std::unique_ptr<intercom::RpcRegistry> registry);
    void storeWorkerCount(std::uint64_t count);
    void postTask(std::function<void()> body);
    void shutdownWorkers();
    void refuseClient(ServiceApiC& connection) const;

    std::function<void()> m_shutdownWorkers;
    // Set once the workers were told to shut down; manager thread only.
    bool m_workersShutDown = false;
    std::uint32_t m_serviceApiType;
    SessionLimits m_limits;
    std::mutex m_workerCountMutex;
    std::atomic<std::uint64_t> m_workerCount { 0 };
    std::condition_variable m_workerCountChanged;
    std::unique_ptr<intercom::RpcRegistry> m_registry;
    mutable std::mutex m_sessionsMutex;
    std::atomic<std::uint64_t> m_nextSessionId { 0 };
    std::map<unsigned long, std::unique_ptr<Session>> m_sessions;
    std::mutex m_tasksMutex;
    std::condition_variable m_tasksChanged;
    std::list<std::future<void>> m_tasks;
    std::atomic<bool> m_stop { false };
};

// The internal server's boss: a manager with the in-process front end,
// served until a client asks for shutdown.
void internalServerThreadMain(std::unique_ptr<intercom::RpcRegistry> registry);

// Runs the server that lives inside the desktop program on the calling
// thread: one boss serving the in-process front end (internalServerThreadMain)
// and workers workers, each allowed filesPerWorker open files, joined by the
// in-process RPC. Returns once a client asked for shutdown and every rank has
// ended; rethrows the first exception that ended a rank.
void runInternalServerTree(std::uint32_t workers, std::uint64_t filesPerWorker);

} // namespace Boss
