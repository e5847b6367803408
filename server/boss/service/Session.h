#pragma once

#include "boss/requests/SessionInterface.h"
#include "boss/service/SessionLimits.h"
#include "boss/service/SessionManager.h"

#include "rpc/JThread.h"
#include "serialization/UniParListC.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

class ServiceApiC;

namespace intercom {
class RpcRegistry;
}

namespace Boss {

class RequestHandler;

// Serves one connected client. The receive thread reads the connection and
// answers the control commands (status, abort load, cancel, thumbnails) at
// once; every other request waits in the queue for the session thread,
// which handles them strictly one after another and delivers the replies of
// handlers that finish later. Every request that is not a well-formed
// request of a known handler gets exactly one error reply; the session goes
// on serving.
class Session : public SessionInterface {
public:
    // Key of the own close request that tells the close handler to end the
    // session too.
    static constexpr std::int32_t endSessionKey = 64;

    Session(unsigned long id, std::unique_ptr<ServiceApiC> connection, SessionManager::Proxy proxy,
        intercom::RpcRegistry* registry, std::size_t maxQueuedRequests = SessionLimits {}.maxQueuedRequests);
    // Stops and joins both threads, then drops pending handlers, queued
    // requests and the connection.
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    unsigned long workerCount() override;
    bool cancelQueued(int queryRef) override;
    bool hasQueued(std::uint32_t command) override;
    void clearPending() override;

    // Queues the own close request behind everything queued; its handler
    // closes the trace and ends the session.
    void enqueueClose();
    // The same, once the requests that have already arrived on the
    // connection are queued: a shutdown answers what was sent before it.
    void enqueueCloseAfterArrived();

    // Whether the command is answered on the receive thread.
    static bool isReceiveOnly(std::uint32_t command);

private:
    using Replies = std::optional<std::vector<UniParListC>>;

    void receiveThread();
    // One receive and its handling; false once the connection is gone.
    bool receiveOne(int& receiveErrors);
    void sessionThread();
    bool takeQueuedRequest(unsigned int budgetMs);
    bool deliverFinishedReplies();
    void handleRequest(const UniParListC& request);
    Replies evaluate(std::unique_ptr<RequestHandler> handler);
    Replies takeFinishedReplies();
    void sendReply(const UniParListC& reply);
    // Sends each reply in order; a failed send ends the session.
    void sendReplies(const std::vector<UniParListC>& replies);
    // Answers a control command at once, queues any other request.
    void dispatch(std::unique_ptr<UniParListC> request);
    void queueRequest(std::unique_ptr<UniParListC> request);
    void dropConnection();
    // Ends the session through the manager when its own close request was
    // handled but the close handler did not end it (it failed).
    void finishOwedEnd();

    std::shared_mutex m_serviceApiLock;
    std::shared_ptr<ServiceApiC> m_serviceApi;
    // One reply at a time on the connection, whichever thread sends it.
    std::mutex m_sendMutex;
    std::mutex m_requestMutex;
    std::condition_variable m_requestAvailable;
    // An empty entry only wakes the session thread.
    std::list<std::unique_ptr<UniParListC>> m_requests;
    std::size_t m_queuedRequests = 0;
    std::size_t m_maxQueuedRequests;
    SessionInterface& m_handlerContext;
    std::mutex m_pendingMutex;
    std::list<std::unique_ptr<RequestHandler>> m_pendingHandlers;
    // False while clearPending runs; read by both threads.
    std::atomic<bool> m_acceptingHandlers { true };
    // The own close request was handled; the session must end.
    std::atomic<bool> m_endOwed { false };
    // closeSession was called (by the close handler or by the session).
    std::atomic<bool> m_endPosted { false };
    std::atomic<bool> m_running { true };
    // A close owed once nothing more is waiting on the connection, and
    // whether the receive thread, which owes it, has ended.
    std::atomic<bool> m_closeAfterArrived { false };
    std::atomic<bool> m_receiveEnded { false };
    // The command of the request taken from the queue whose handler is not
    // made yet (under m_requestMutex).
    std::optional<std::uint32_t> m_startingCommand;
    // Requests taken in since the close was owed (receive thread only).
    std::size_t m_arrivedBeforeClose = 0;
    utils::JThread m_receiveThread;
    utils::JThread m_sessionThread;
};

} // namespace Boss
