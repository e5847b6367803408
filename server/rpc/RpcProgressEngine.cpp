#include "rpc/RpcProgressEngine.h"

#include "rpc/RemoteError.h"
#include "rpc/RpcLog.h"
#include "rpc/RpcMessage.h"
#include "rpc/RpcResponse.h"
#include "rpc/ThreadName.h"

#include <msgpack.hpp>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace intercom {

namespace {

constexpr std::uint32_t timeoutStepMs = 10;
constexpr std::uint32_t maxTimeoutMs = 100;

std::string describe(const CallKey& key)
{
    return "\"" + key.functionName + "\" (call " + std::to_string(key.callId) + ")";
}

// The key of a received message whose header can be read, else none.
std::optional<CallKey> peekKey(const UniParListC& payload)
{
    try {
        const auto& header = dynamic_cast<const MsgPack&>(payload.at(RpcMessage::headerKey)).object();
        if (header.type != msgpack::type::ARRAY || header.via.array.size < 1)
            return std::nullopt;
        const msgpack::object& fields = header.via.array.ptr[0];
        if (fields.type != msgpack::type::ARRAY || fields.via.array.size < 3)
            return std::nullopt;
        return CallKey { fields.via.array.ptr[1].as<std::string>(), fields.via.array.ptr[2].as<std::uint64_t>() };
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

RpcProgressEngine::RpcProgressEngine(const CommunicatorTable* communicators, RequestHandler onRequest)
    : m_communicators(communicators)
    , m_onRequest(std::move(onRequest))
{
}

RpcProgressEngine::~RpcProgressEngine()
{
    stop();
    join();
    abandonPendingCalls();
}

void RpcProgressEngine::start()
{
    if (m_thread.joinable())
        return;
    std::vector<CommunicatorPoller::Entry> list;
    for (Channel channel : { Channel::WORLD, Channel::UP, Channel::DOWN, Channel::INTRA }) {
        if (network::Communicator* communicator = (*m_communicators)[channel].get())
            list.emplace_back(channel, communicator);
    }
    if (list.empty())
        return;
    m_poller = std::make_unique<CommunicatorPoller>(std::move(list));
    m_thread = utils::JThread([this] { progressThread(); });
}

void RpcProgressEngine::stop()
{
    m_stopped.store(true);
    if (m_poller)
        m_poller->wake();
}

void RpcProgressEngine::join()
{
    m_thread.join();
    m_poller.reset();
}

void RpcProgressEngine::abandonPendingCalls()
{
    std::map<CallKey, PendingCall> abandoned;
    {
        std::lock_guard lock(m_mutex);
        abandoned.swap(m_pendingCalls);
    }
    // Destroying the promises breaks them for the waiting callers.
}

std::future<RpcProgressEngine::Results> RpcProgressEngine::sendRequest(
    const RpcRequest& request, std::uint64_t expected, std::optional<std::uint32_t> destination)
{
    std::lock_guard lock(m_mutex);
    auto [it, inserted] = m_pendingCalls.try_emplace(request.key());
    if (!inserted)
        throw std::future_error(std::future_errc::future_already_retrieved);
    PendingCall& call = it->second;
    call.expected = expected;
    call.channel = request.channel();
    call.destination = destination;
    return call.promise.get_future();
}

void RpcProgressEngine::cancel(const CallKey& key)
{
    std::lock_guard lock(m_mutex);
    m_pendingCalls.erase(key);
}

std::size_t RpcProgressEngine::pendingCallCount() const
{
    std::lock_guard lock(m_mutex);
    return m_pendingCalls.size();
}

void RpcProgressEngine::progressThread()
{
    utils::setThreadName("RpcProgress");
    std::uint32_t timeout = 0;
    // Every message is handled on its own: nothing a peer sends ends this loop.
    while (!m_stopped.load()) {
        try {
            if (m_poller->pollNext(timeout)) {
                timeout = 0;
                network::Message message = std::move(*m_poller->message());
                m_poller->message().reset();
                handleMessage(std::move(message), m_poller->channel());
            } else {
                timeout = std::min(timeout + timeoutStepMs, maxTimeoutMs);
            }
        } catch (const std::exception& e) {
            drop(std::string("a message failed: ") + e.what());
        } catch (...) {
            drop("a message failed with an error not derived from std::exception");
        }
    }
}

void RpcProgressEngine::drop(const std::string& why)
{
    ++m_dropped;
    logRpcWarning(why);
}

void RpcProgressEngine::handleMessage(network::Message&& message, Channel arrival)
{
    int type = -1;
    try {
        type = RpcMessage::typeOf(message.payload);
    } catch (const std::exception& e) {
        drop(std::string("dropped a message without a message type: ") + e.what());
        return;
    }
    if (type == static_cast<int>(RpcMessage::Type::Request))
        m_onRequest(std::move(message), arrival);
    else if (type == static_cast<int>(RpcMessage::Type::Response))
        handleResponse(std::move(message), arrival);
    else
        drop("RpcRegistry Listener Thread received an UNINITIALIZED RpcMessage.");
}

void RpcProgressEngine::handleResponse(network::Message&& message, Channel arrival)
{
    const std::uint32_t source = message.source;
    std::optional<RpcResponse> response;
    std::exception_ptr decodeError;
    std::optional<CallKey> key;
    try {
        response.emplace(std::move(message));
        key = response->key();
    } catch (...) {
        decodeError = std::current_exception();
        // Only the result is moved out, last: the header is still there.
        key = peekKey(message.payload);
    }
    if (!key) {
        drop("dropped an undecodable reply: " + whatOf(decodeError));
        return;
    }

    // Held throughout, so that cancel() and abandonPendingCalls() never pull
    // a call away while it is being completed.
    std::lock_guard lock(m_mutex);
    const auto found = m_pendingCalls.find(*key);
    PendingCall* call = found != m_pendingCalls.end() ? &found->second : nullptr;
    // Only a reply from a rank the call went to, on its channel, and one per
    // rank, counts; anything else would complete a call early or twice.
    if (!call || arrival != call->channel || (call->destination && *call->destination != source)
        || call->repliers.count(source) != 0) {
        drop("dropped a stray reply to " + describe(*key) + " from rank " + std::to_string(source)
            + " of Channel::" + channelName(arrival));
        return;
    }

    call->repliers.insert(source);
    if (decodeError) {
        call->error = std::make_exception_ptr(
            std::runtime_error("Malformed reply to " + describe(*key) + ": " + whatOf(decodeError)));
        call->results.emplace_back(source, MsgPack());
    } else {
        if (const auto error = response->error()) {
            if (std::exception_ptr remote = exceptionFromErrorInfo(*error))
                call->error = std::move(remote);
        }
        call->results.emplace_back(source, response->takeResult());
    }

    if (call->results.size() >= call->expected) {
        // Moved: the exception stays with one thread at a time.
        if (call->error)
            call->promise.set_exception(std::move(call->error));
        else
            call->promise.set_value(std::move(call->results));
        m_pendingCalls.erase(found);
    }
}

} // namespace intercom
