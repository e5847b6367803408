#include "boss/service/Session.h"

#include "boss/requests/RequestHandler.h"
#include "boss/requests/RequestHandlerFactory.h"
#include "boss/service/Poller.h"
#include "boss/service/ServiceApiC.h"

#include "rpc/ThreadName.h"
#include "serialization/Command.h"
#include "serialization/CtpError.h"
#include "serialization/Envelope.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <stdexcept>
#include <typeinfo>
#include <utility>

namespace Boss {

namespace {

constexpr std::uint32_t sessionMaxSleepMs = 50;
constexpr std::uint32_t sessionSleepStepMs = 5;
// Exceptions in a row from the connection's receive before it counts as
// broken.
constexpr int maxReceiveErrors = 16;

// The command by which the receive thread routes a list: key 0, else key 1.
// A list whose command cannot be read is routed like an ordinary request.
std::optional<std::uint32_t> routingCommand(const UniParListC& list)
{
    if (list.contains(Ctp::RequestKey::Command))
        return list.find<std::uint32_t>(Ctp::RequestKey::Command);
    return list.find<std::uint32_t>(Ctp::ReplyKey::Command);
}

UniParListC closeRequest()
{
    UniParListC request(UniParListC::plainVersion);
    request.insert(Ctp::RequestKey::Command, static_cast<unsigned int>(Ctp::CLOSE_TRACE));
    request.insert(Ctp::RequestKey::QueryReference, -1);
    request.insert(Session::endSessionKey, 1);
    return request;
}

bool isOwnCloseRequest(const UniParListC& request)
{
    return request.find<std::uint32_t>(Ctp::RequestKey::Command) == static_cast<std::uint32_t>(Ctp::CLOSE_TRACE)
        && request.contains(Session::endSessionKey);
}

// The manager's callables, with closeSession also noting that it was called.
SessionManager::Proxy watchClose(SessionManager::Proxy proxy, std::atomic<bool>& posted)
{
    proxy.closeSession = [close = std::move(proxy.closeSession), &posted] {
        posted.store(true);
        close();
    };
    return proxy;
}

} // namespace

Session::Session(unsigned long id, std::unique_ptr<ServiceApiC> connection, SessionManager::Proxy proxy,
    intercom::RpcRegistry* registry, std::size_t maxQueuedRequests)
    : SessionInterface(watchClose(std::move(proxy), m_endPosted), id, registry)
    , m_serviceApi(std::move(connection))
    , m_maxQueuedRequests(maxQueuedRequests)
    , m_handlerContext(*this)
{
    m_receiveThread = utils::JThread([this] { receiveThread(); });
    m_sessionThread = utils::JThread([this] { sessionThread(); });
}

Session::~Session()
{
    m_running.store(false);
    {
        std::lock_guard lock(m_requestMutex);
        m_requests.push_back(nullptr);
    }
    m_requestAvailable.notify_all();
    m_sessionThread.join();
    m_receiveThread.join();
    {
        std::lock_guard lock(m_pendingMutex);
        m_pendingHandlers.clear();
    }
    {
        std::lock_guard lock(m_requestMutex);
        m_requests.clear();
    }
    std::unique_lock lock(m_serviceApiLock);
    m_serviceApi.reset();
}

bool Session::isReceiveOnly(std::uint32_t command)
{
    return RequestHandler::isUntimed(command);
}

unsigned long Session::workerCount()
{
    return SessionInterface::workerCount ? SessionInterface::workerCount() : 0;
}

// --- Receive thread ------------------------------------------------------

void Session::receiveThread()
{
    utils::setThreadName("Boss <- Client");
    int receiveErrors = 0;
    while (m_running.load()) {
        try {
            if (!receiveOne(receiveErrors))
                break;
        } catch (const std::exception& error) {
            // Only allocation can fail here; the next round may do better.
            std::cerr << "Error: The session's receive thread failed: " << error.what() << '\n';
        }
    }
    m_receiveEnded.store(true);
    if (m_closeAfterArrived.exchange(false))
        enqueueClose();
}

void Session::enqueueCloseAfterArrived()
{
    m_closeAfterArrived.store(true);
    // Exactly one of this and the receive thread's end takes the flag.
    if (m_receiveEnded.load() && m_closeAfterArrived.exchange(false))
        enqueueClose();
}

bool Session::receiveOne(int& receiveErrors)
{
    auto request = std::make_unique<UniParListC>(UniParListC::plainVersion);
    ServiceApiC::Result result = ServiceApiC::Failure;
    {
        std::shared_lock lock(m_serviceApiLock);
        if (!m_serviceApi)
            return false;
        try {
            result = m_serviceApi->receive(*request);
            receiveErrors = 0;
        } catch (const std::exception& error) {
            // A front end that cannot decode a frame throws; a few in a row
            // mean the stream is beyond repair.
            std::cerr << "Error: Could not read a request: " << error.what() << '\n';
            result = ++receiveErrors < maxReceiveErrors ? ServiceApiC::Pending : ServiceApiC::Failure;
        }
    }
    switch (result) {
    case ServiceApiC::Success:
        dispatch(std::move(request));
        // A client that never stops sending does not hold the close off.
        if (m_closeAfterArrived.load() && ++m_arrivedBeforeClose > m_maxQueuedRequests
            && m_closeAfterArrived.exchange(false))
            enqueueClose();
        break;
    case ServiceApiC::Failure:
        m_closeAfterArrived.store(false);
        enqueueClose();
        dropConnection();
        break;
    default:
        // Nothing more waiting: a close owed now goes behind what came.
        if (m_closeAfterArrived.exchange(false))
            enqueueClose();
        break;
    }
    return true;
}

void Session::dispatch(std::unique_ptr<UniParListC> request)
{
    // Nothing that one request does may end this thread, and with it the
    // client's connection; where a reply is owed, the failure is the reply.
    const auto answerFailure = [this, &request](const std::string& message) {
        if (!request)
            return;
        try {
            sendReplies({ RequestHandlerFactory::errorReplyFor(*request, Ctp::Error::ServerException, message) });
        } catch (...) {
            // Nothing left to answer with.
        }
    };
    try {
        const std::optional<std::uint32_t> command = routingCommand(*request);
        if (command && isReceiveOnly(*command))
            handleRequest(*request);
        else
            queueRequest(std::move(request));
    } catch (const std::exception& error) {
        std::cerr << "Caught exception during boss evaluation: " << error.what() << "\n";
        answerFailure(error.what());
    } catch (...) {
        answerFailure("Unknown exception");
    }
}

void Session::queueRequest(std::unique_ptr<UniParListC> request)
{
    bool full = false;
    {
        std::lock_guard lock(m_requestMutex);
        full = m_queuedRequests >= m_maxQueuedRequests;
        if (!full) {
            m_requests.push_back(std::move(request));
            ++m_queuedRequests;
        }
    }
    if (full) {
        sendReplies({ RequestHandlerFactory::errorReplyFor(*request, Ctp::Error::ServerException,
            "Too many requests are waiting: a session queues at most " + std::to_string(m_maxQueuedRequests) + ".") });
        return;
    }
    m_requestAvailable.notify_all();
}

void Session::enqueueClose()
{
    {
        std::lock_guard lock(m_requestMutex);
        // Outside the cap: the session must be able to end however full.
        m_requests.push_back(std::make_unique<UniParListC>(closeRequest()));
        ++m_queuedRequests;
    }
    m_requestAvailable.notify_all();
}

void Session::dropConnection()
{
    std::unique_lock lock(m_serviceApiLock);
    m_serviceApi.reset();
}

// --- Session thread ------------------------------------------------------

void Session::sessionThread()
{
    utils::setThreadName("Boss Session");
    utils::Poller poller({ [this](unsigned int budget) { return takeQueuedRequest(budget); },
                             [this](unsigned int) { return deliverFinishedReplies(); } },
        sessionMaxSleepMs, sessionSleepStepMs);
    while (m_running.load()) {
        try {
            poller.poll();
            finishOwedEnd();
        } catch (const std::exception& error) {
            std::cerr << "[Boss::Session] Shutting down because an exception of type: " << typeid(error).name()
                      << " was encountered: " << error.what() << "\n";
            enqueueClose();
            dropConnection();
        } catch (...) {
            std::cerr << "[Boss::Session] Shutting down because an exception of unknown type was encountered.\n";
            enqueueClose();
            dropConnection();
        }
    }
}

bool Session::takeQueuedRequest(unsigned int budgetMs)
{
    {
        std::lock_guard lock(m_pendingMutex);
        if (!m_pendingHandlers.empty())
            return false;
    }
    std::unique_ptr<UniParListC> request;
    {
        std::unique_lock lock(m_requestMutex);
        if (!m_requestAvailable.wait_for(
                lock, std::chrono::milliseconds(budgetMs), [this] { return !m_requests.empty(); }))
            return false;
        request = std::move(m_requests.front());
        m_requests.pop_front();
        if (request) {
            --m_queuedRequests;
            m_startingCommand = request->find<std::uint32_t>(Ctp::RequestKey::Command);
        }
    }
    if (request) {
        handleRequest(*request);
        {
            std::lock_guard lock(m_requestMutex);
            m_startingCommand.reset();
        }
        if (isOwnCloseRequest(*request))
            m_endOwed.store(true);
    }
    return true;
}

bool Session::deliverFinishedReplies()
{
    Replies replies = takeFinishedReplies();
    if (!replies)
        return false;
    for (const UniParListC& reply : *replies)
        sendReply(reply);
    return true;
}

void Session::finishOwedEnd()
{
    if (!m_endOwed.load() || m_endPosted.load())
        return;
    {
        std::lock_guard lock(m_pendingMutex);
        if (!m_pendingHandlers.empty())
            return;
    }
    // The close handler failed or never ran: end the session anyway, or the
    // server could never finish a shutdown.
    closeSession();
}

// --- Both threads --------------------------------------------------------

void Session::handleRequest(const UniParListC& request)
{
    // Every request that reaches no handler is answered with one error reply.
    RequestHandlerFactory::Prepared prepared = RequestHandlerFactory(m_handlerContext).prepare(request);
    if (!prepared.handler) {
        sendReplies(prepared.replies);
        return;
    }
    if (Replies replies = evaluate(std::move(prepared.handler)))
        sendReplies(*replies);
}

Session::Replies Session::evaluate(std::unique_ptr<RequestHandler> handler)
{
    if (!handler)
        return std::nullopt;
    if (!m_acceptingHandlers.load()) {
        // Unexecuted, yet answered: the client would otherwise wait for ever.
        return handler->errorReply(
            Ctp::Error::ServerException, "The request was dropped while the session cleared its pending requests.");
    }
    if (Replies replies = handler->evaluate())
        return replies;
    std::lock_guard lock(m_pendingMutex);
    m_pendingHandlers.push_back(std::move(handler));
    return std::nullopt;
}

Session::Replies Session::takeFinishedReplies()
{
    std::unique_ptr<RequestHandler> finished;
    Replies replies;
    {
        std::lock_guard lock(m_pendingMutex);
        for (auto it = m_pendingHandlers.begin(); it != m_pendingHandlers.end(); ++it) {
            // A failure becomes the handler's error reply, so a broken handler
            // leaves the list instead of blocking the queue for good.
            replies = (*it)->poll();
            if (replies) {
                finished = std::move(*it);
                m_pendingHandlers.erase(it);
                break;
            }
        }
    }
    // Destroyed outside the lock: a handler may wait for its worker call.
    finished.reset();
    return replies;
}

void Session::sendReplies(const std::vector<UniParListC>& replies)
{
    try {
        for (const UniParListC& reply : replies)
            sendReply(reply);
    } catch (const std::exception&) {
        enqueueClose();
        dropConnection();
    }
}

void Session::sendReply(const UniParListC& reply)
{
    std::shared_lock lock(m_serviceApiLock);
    if (!m_serviceApi)
        return;
    std::lock_guard sendLock(m_sendMutex);
    if (m_serviceApi->send(reply) != ServiceApiC::Success)
        throw std::runtime_error("Could not send response to client!");
}

// --- Called by handlers --------------------------------------------------

bool Session::cancelQueued(int queryRef)
{
    std::list<std::unique_ptr<UniParListC>> removed;
    {
        std::lock_guard lock(m_requestMutex);
        for (auto it = m_requests.begin(); it != m_requests.end();) {
            // A request whose reference is unreadable is never matched; it
            // gets its own error reply when its turn comes.
            const UniParListC* request = it->get();
            if (request && request->find<std::int32_t>(Ctp::RequestKey::QueryReference) == queryRef) {
                removed.splice(removed.end(), m_requests, it++);
                --m_queuedRequests;
            } else {
                ++it;
            }
        }
    }
    return !removed.empty();
}

bool Session::hasQueued(std::uint32_t command)
{
    std::lock_guard lock(m_requestMutex);
    // A request taken from the queue counts until its handler has started.
    if (m_startingCommand == command)
        return true;
    return std::any_of(m_requests.begin(), m_requests.end(), [command](const std::unique_ptr<UniParListC>& request) {
        return request && request->find<std::uint32_t>(Ctp::RequestKey::Command) == command;
    });
}

void Session::clearPending()
{
    m_acceptingHandlers.store(false);
    std::list<std::unique_ptr<RequestHandler>> cleared;
    {
        std::lock_guard lock(m_pendingMutex);
        cleared.swap(m_pendingHandlers);
    }
    // Destroyed outside the lock: each may wait for its worker call, and a
    // status request must not wait behind that.
    cleared.clear();
    m_acceptingHandlers.store(true);
}

} // namespace Boss
