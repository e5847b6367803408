#pragma once

#include "boss/service/SessionManager.h"

#include "rpc/WrappingRpcFunctionFactory.h"
#include "serialization/TraceContext.h"
#include "worker/store/ThumbnailTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

namespace intercom {
class RpcRegistry;
}

namespace Boss {

// The operations a session provides to its handlers. Kept apart from
// SessionInterface because there the manager's worker-count callable carries
// the same name.
class SessionOperations {
public:
    virtual ~SessionOperations() = default;

    // The number of workers.
    virtual unsigned long workerCount() = 0;
    // Removes the queued, not yet started requests with that query reference;
    // true when there was one.
    virtual bool cancelQueued(int queryRef) = 0;
    // Whether a request with that command waits in the queue, not started.
    virtual bool hasQueued(std::uint32_t command)
    {
        (void)command;
        return false;
    }
    // Destroys the pending handlers without asking them for replies.
    virtual void clearPending() { }
    // 1 on the first call, then 2, ... Session thread only.
    virtual std::uint32_t nextId() { return ++m_idCounter; }

private:
    std::uint32_t m_idCounter = 0;
};

// One client session as every request handler sees it: the manager's
// callables, the workers (calls bound to the session's id) and the state that
// several requests of the session share.
class SessionInterface : public SessionOperations {
public:
    SessionInterface(SessionManager::Proxy proxy, unsigned long id, intercom::RpcRegistry* registry);
    ~SessionInterface() override;
    SessionInterface(const SessionInterface&) = delete;
    SessionInterface& operator=(const SessionInterface&) = delete;

    unsigned long id() const { return m_rpc.id(); }

    // Replaces the thumbnails as a whole (an RPC execution thread).
    void setThumbnails(Ctp::Thumbnail::Thumbnails thumbnails);
    // A copy of the thumbnails (the receive thread).
    Ctp::Thumbnail::Thumbnails thumbnails() const;

    // From the session manager. Empty callables throw std::bad_function_call.
    std::function<unsigned long()> workerCount;
    // Posts the removal of this session and returns at once.
    std::function<void()> closeSession;
    // Posts the server's stop and returns at once.
    std::function<void()> shutdown;

    // Every worker call of a handler goes through here.
    intercom::WrappingRpcFunctionFactory<unsigned long> m_rpc;
    // A trace is open and m_context describes it. Status and cancel handlers
    // read it on the receive thread.
    std::atomic<bool> m_traceOpen { false };
    // Set by an abort, cleared by an open: the trace's load gives up while it
    // still waits for its turn (also when the abort came before the load was
    // taken up).
    std::atomic<bool> m_loadAbortRequested { false };
    // Load handlers alive: an abort with none of them and no load queued
    // has nothing to stop and leaves no mark for the next load.
    std::atomic<int> m_loadsActive { 0 };
    // The number of the last load (or open) sent to the workers. An abort
    // sends it along, so that it stops that load whenever it reaches the
    // workers, and none that is sent later.
    std::atomic<std::uint64_t> m_loadGeneration { 0 };
    // The merged context of the open trace.
    Stp::TraceContext m_context;
    // Parent location token to the tokens of its child locations.
    std::unordered_map<int, std::vector<int>> m_locationChildren;
    // The optional protocol features the client announced.
    std::set<std::uint16_t> m_clientFeatures;

private:
    mutable std::mutex m_thumbnailsMutex;
    Ctp::Thumbnail::Thumbnails m_thumbnails;
};

} // namespace Boss
