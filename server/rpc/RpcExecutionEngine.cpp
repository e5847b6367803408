#include "rpc/RpcExecutionEngine.h"

#include "rpc/RemoteError.h"
#include "rpc/RpcLog.h"
#include "rpc/RpcResponse.h"
#include "rpc/ThreadName.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace intercom {

namespace {

// The request as far as its header can be read, for an error reply; none
// when not even the call can be named.
std::optional<RpcRequest> headerOnly(const network::Message& message)
{
    try {
        network::Message header { message.source, UniParListC(UniParListC::plainVersion) };
        header.payload.insert(RpcMessage::headerKey, message.payload.at(RpcMessage::headerKey));
        header.payload.insert(RpcMessage::argumentsKey, MsgPack());
        return RpcRequest(std::move(header));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

RpcExecutionEngine::RpcExecutionEngine(
    const CommunicatorTable* communicators, std::atomic<bool>* finalized, Lookup lookup)
    : m_communicators(communicators)
    , m_finalized(finalized)
    , m_lookup(std::move(lookup))
{
}

RpcExecutionEngine::~RpcExecutionEngine()
{
    stop();
    join();
}

void RpcExecutionEngine::start()
{
    if (m_finalized->exchange(true))
        return;
    m_threads[0] = utils::JThread([this] { serve(Priority::Low); });
    m_threads[1] = utils::JThread([this] { serve(Priority::High); });
}

void RpcExecutionEngine::stop()
{
    m_stopped.store(true);
    for (auto& queue : m_requestQueues)
        queue.close();
}

void RpcExecutionEngine::join()
{
    for (auto& thread : m_threads)
        thread.join();
}

void RpcExecutionEngine::serve(Priority priority)
{
    utils::setThreadName("RPC Exec (" + priorityName(priority) + ")");
    auto& queue = m_requestQueues[static_cast<std::size_t>(priority)];
    while (!m_stopped.load()) {
        std::optional<Task> task = queue.popOrClosed();
        if (!task)
            break;
        // A failure here can only be one of sending the reply: nobody to tell.
        try {
            execute(*task);
        } catch (const std::exception& e) {
            ++m_dropped;
            logRpcWarning("could not answer \"" + task->request.functionName() + "\": " + e.what());
        } catch (...) {
            ++m_dropped;
            logRpcWarning("could not answer \"" + task->request.functionName() + "\"");
        }
    }
}

void RpcExecutionEngine::enqueue(network::Message&& message, Channel arrival)
{
    std::optional<RpcRequest> request;
    std::exception_ptr error;
    try {
        request.emplace(std::move(message));
        const auto priority = static_cast<std::size_t>(request->priority());
        if (priority >= priorityCount)
            throw std::out_of_range("The priority " + std::to_string(priority) + " does not exist.");
        // The sender's channel seen from here must be the one it came on, or
        // the reply would go astray.
        if (replyChannelFor(request->channel()) != arrival)
            throw std::logic_error("A request sent on Channel::" + channelName(request->channel())
                + " arrived on Channel::" + channelName(arrival) + ".");
    } catch (...) {
        error = std::current_exception();
    }

    if (!error) {
        const auto priority = static_cast<std::size_t>(request->priority());
        m_requestQueues[priority].push(Task { std::move(*request), arrival, nullptr });
        return;
    }

    // The arguments are moved out last, so the header is still in the message.
    std::optional<RpcRequest> named = headerOnly(message);
    if (!named) {
        ++m_dropped;
        logRpcWarning("dropped an undecodable request from rank " + std::to_string(message.source)
            + " of Channel::" + channelName(arrival) + ": " + whatOf(error));
        return;
    }
    // Answered in turn like any request, so that a collective call gathered
    // from several members still counts this arrival.
    const auto priority = static_cast<std::size_t>(named->priority());
    auto& queue = m_requestQueues[priority < priorityCount ? priority : static_cast<std::size_t>(Priority::High)];
    // Moved: the exception stays with one thread at a time.
    queue.push(Task { std::move(*named), arrival, std::move(error) });
}

bool RpcExecutionEngine::isGathered(const RpcRequest& request, Channel replyChannel)
{
    // Only the layer gathers: every member of INTRA makes the same collective
    // calls in the same order, so their keys meet here. A child's collective
    // call on UP goes to its parent alone and waits for that one reply; the
    // parent cannot know whether its other children will ever make the same
    // call, so it answers each child on its own instead of waiting for all.
    return request.mode() == RpcRequest::Mode::Collective && replyChannel == Channel::INTRA;
}

void RpcExecutionEngine::execute(Task& task)
{
    RpcRequest& request = task.request;
    const Channel replyChannel = task.replyChannel;
    std::exception_ptr error = std::move(task.error);
    const CallbackEntry* entry = nullptr;
    MsgPack result;

    if (!error) {
        try {
            entry = m_lookup(request.functionName());
            if (!entry || !entry->function)
                throw std::out_of_range("The function \"" + request.functionName() + "\" has no registered callback.");
            result = entry->function->invokeTaking(request.arguments());
        } catch (...) {
            error = std::current_exception();
        }
    }

    if (isGathered(request, replyChannel)) {
        // Every other member sends this call; the last arrival answers for all.
        const std::uint64_t expected = std::max<std::uint64_t>(communicatorSize(*m_communicators, replyChannel), 2) - 1;
        std::lock_guard lock(m_mutex);
        CallState& state = m_callStates[request.key()];
        ++state.arrivals;
        if (error)
            state.error = std::move(error);
        if (state.arrivals < expected)
            return;
        error = std::move(state.error);
        m_callStates.erase(request.key());
    }

    if (!error && entry && entry->reducer) {
        try {
            result = entry->reducer->invoke(result);
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (error) {
        sendErrorReply(request, error, replyChannel);
        return;
    }
    if (request.mode() == RpcRequest::Mode::Notification)
        return;
    RpcResponse response(request, std::move(result));
    sendReply(request, response.release(), replyChannel);
}

void RpcExecutionEngine::sendErrorReply(const RpcRequest& request, std::exception_ptr error, Channel replyChannel)
{
    if (request.mode() == RpcRequest::Mode::Notification)
        return;
    ErrorInfo info = errorInfoFromException(error);
    // An empty description would read as a success on the wire.
    if (info.description.empty())
        info.description = "An error without a description";
    // Where it failed is for the server's log: the caller may pass the text
    // on to a client, which knows nothing of ranks and channels.
    logRpcError(request.functionName()
        + " failed on Rank: " + std::to_string(communicatorRank(*m_communicators, request.channel()))
        + " of Channel::" + channelName(request.channel()) + ": " + info.description);
    RpcResponse response(request, std::move(info));
    sendReply(request, response.release(), replyChannel);
}

void RpcExecutionEngine::sendReply(const RpcRequest& request, UniParListC&& reply, Channel replyChannel)
{
    if (isGathered(request, replyChannel))
        broadcastOnChannel(*m_communicators, replyChannel, std::move(reply));
    else
        sendOnChannel(*m_communicators, replyChannel, request.source(), std::move(reply));
}

} // namespace intercom
