#pragma once

#include "worker/queries/SessionLookup.h"
#include "worker/session/WorkerSession.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace intercom {
class RpcRegistry;
}

namespace Worker {

// One per worker thread: owns the worker's RPC endpoint, registers the
// worker functions on it, tells the boss how many workers there are and
// keeps the worker's sessions by id until the boss asks it to shut down.
class SessionManager : public SessionLookup {
public:
    static constexpr const char* openSessionFunction = "worker::openSession";
    static constexpr const char* closeTraceFunction = "worker::closeTrace";
    static constexpr const char* shutdownFunction = "worker::shutdown";
    static constexpr const char* openTraceFunction = "worker::session::openTrace";
    static constexpr const char* getStatusFunction = "worker::session::getStatus";
    static constexpr const char* readContextFunction = "worker::session::readContext";
    // (id, load generation, request)
    static constexpr const char* loadEventsFunction = "worker::session::loadEvents";
    // (id, load generation): aborts the session's loads up to that one.
    static constexpr const char* abortLoadFunction = "worker::session::abortLoad";
    static constexpr const char* appendFileChunkFunction = "worker::session::appendFileChunk";
    static constexpr const char* addFunctionFilterFunction = "worker::session::addFunctionFilter";
    static constexpr const char* removeFunctionFilterFunction = "worker::session::removeFunctionFilter";
    static constexpr const char* setWorkerCountFunction = "boss::setWorkerCount";

    // Further worker functions, registered before registration closes.
    using Registrations = std::function<void(intercom::RpcRegistry& registry, SessionManager& manager)>;

    // Registers the worker functions (and extra), closes registration and,
    // on the first worker, announces the worker count to the boss.
    // std::logic_error without a channel to the boss.
    SessionManager(
        std::unique_ptr<intercom::RpcRegistry> registry, std::uint64_t maxOpenFiles, const Registrations& extra = {});
    // Tears down as waitForShutdown does.
    ~SessionManager() override;
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    // The session filed under id; std::out_of_range "unordered_map::at" for
    // an unknown id. Closing a session while a call for it runs must not
    // happen: the boss serialises a session's calls with its closing.
    Session* getSession(std::uint64_t id) const override;
    // A second open of an id keeps the first session.
    void openSession(std::uint64_t id);
    // An unknown id is no error.
    void closeSession(std::uint64_t id);
    std::size_t sessionCount() const;
    // The session's load status; the default status for an unknown id.
    Stp::Status::WorkerReply statusOf(std::uint64_t id) const;

    void requestShutdown();
    // Returns once shutdown was requested, after the RPC endpoint and every
    // remaining session are gone.
    void waitForShutdown();

    std::uint64_t maxOpenFiles() const { return m_maxOpenFiles; }
    const intercom::RpcRegistry* registry() const { return m_registry.get(); }

private:
    void registerCallbacks(intercom::RpcRegistry& registry, const Registrations& extra);
    void announceWorkerCount();
    void tearDown();

    bool m_shutdownRequested = false;
    std::mutex m_shutdownMutex;
    std::condition_variable m_shutdownCondition;
    std::uint64_t m_maxOpenFiles;
    mutable std::mutex m_sessionMutex;
    std::unordered_map<std::uint64_t, std::unique_ptr<Session>> m_sessions;
    std::unique_ptr<intercom::RpcRegistry> m_registry;
};

// A worker of a server tree: serves the boss's calls over registry until the
// server shuts down, keeping at most maxOpenFiles trace files open.
void workerThreadMain(std::unique_ptr<intercom::RpcRegistry> registry, std::uint64_t maxOpenFiles);

} // namespace Worker
