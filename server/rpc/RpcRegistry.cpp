#include "rpc/RpcRegistry.h"

#include "rpc/RpcEnumPacking.h"
#include "rpc/RpcLog.h"

#include <utility>

namespace intercom {

namespace {

std::size_t indexOf(Channel channel)
{
    return static_cast<std::size_t>(channel);
}

} // namespace

RpcRegistry::RpcRegistry(CommunicatorTable communicators)
    : m_communicators(std::move(communicators))
    , m_executionEngine(&m_communicators, &m_finalized, [this](const std::string& name) { return lookup(name); })
    , m_progressEngine(&m_communicators, [this](network::Message&& message, Channel arrival) {
        m_executionEngine.enqueue(std::move(message), arrival);
    })
{
    if (hasCommunicator(m_communicators, Channel::UP))
        m_pendingShutdowns[indexOf(Channel::UP)] = 1;
    for (Channel channel : { Channel::WORLD, Channel::DOWN, Channel::INTRA }) {
        if (hasCommunicator(m_communicators, channel))
            m_pendingShutdowns[indexOf(channel)]
                = static_cast<std::int64_t>(communicatorSize(m_communicators, channel)) - 1;
    }

    registerFunction(shutdownFunction, [this](Channel channel) { onShutdownNotice(channel); });
    registerFunction(isFunctionRegisteredFunction,
        [this](std::string name, unsigned long hash) { return isFunctionRegistered(name, hash); });

    m_progressEngine.start();
}

RpcRegistry::~RpcRegistry()
{
    // A rank that never finalized must still answer the others' notices.
    finalizeCallbacks();

    if (hasCommunicator(m_communicators, Channel::WORLD)) {
        shutdown(Channel::WORLD, Channel::WORLD);
        waitForShutdown(Channel::WORLD);
    } else {
        shutdown(Channel::INTRA, Channel::INTRA);
        waitForShutdown(Channel::INTRA);
        waitForShutdown(Channel::DOWN);
        shutdown(Channel::DOWN, Channel::UP);
        shutdown(Channel::UP, Channel::DOWN);
        waitForShutdown(Channel::UP);
    }

    m_executionEngine.stop();
    m_progressEngine.stop();
    m_progressEngine.join();
    // Callers still waiting get broken_promise, which also frees execution
    // threads that wait on calls of their own.
    m_progressEngine.abandonPendingCalls();
    m_executionEngine.join();
}

void RpcRegistry::registerCallback(const std::string& name, std::unique_ptr<meta::Callback> function,
    std::unique_ptr<meta::Callback> reducer, bool forward)
{
    if (m_finalized.load())
        throw std::logic_error("Callback registration was already finalized.");
    if (forward)
        throw std::logic_error("Forwarding calls along the tree is not supported.");
    std::lock_guard lock(m_callbacksMutex);
    m_callbacks.try_emplace(name, CallbackEntry { std::move(function), std::move(reducer), forward });
}

void RpcRegistry::finalizeCallbacks()
{
    m_executionEngine.start();
}

int RpcRegistry::isFunctionRegistered(const std::string& name, unsigned long hash) const
{
    std::lock_guard lock(m_callbacksMutex);
    const auto found = m_callbacks.find(name);
    return found != m_callbacks.end() && found->second.function && found->second.function->typeHash() == hash ? 1 : 0;
}

std::uint32_t RpcRegistry::workerCount() const
{
    return hasCommunicator(m_communicators, Channel::INTRA) ? communicatorSize(m_communicators, Channel::INTRA) : 1;
}

std::uint32_t RpcRegistry::workerIndex() const
{
    return hasCommunicator(m_communicators, Channel::INTRA) ? communicatorRank(m_communicators, Channel::INTRA) : 0;
}

const RpcRegistry::CallbackEntry* RpcRegistry::lookup(const std::string& name) const
{
    std::lock_guard lock(m_callbacksMutex);
    const auto found = m_callbacks.find(name);
    return found == m_callbacks.end() ? nullptr : &found->second;
}

std::uint64_t RpcRegistry::takeCallId(const std::string& name) const
{
    std::lock_guard lock(m_callIdMutex);
    return m_nextCallId[name]++;
}

std::future<RpcRegistry::Results> RpcRegistry::startCall(Channel channel, Priority priority, const std::string& name,
    std::optional<std::uint32_t> destination, MsgPack&& arguments) const
{
    if (!m_finalized.load() && name != isFunctionRegisteredFunction)
        throw std::logic_error("Callback registration is not finalized. Unable to make function call.");
    if (!hasCommunicator(m_communicators, channel))
        throw std::logic_error("No communicator on Channel::" + channelName(channel) + ".");
    const std::uint32_t size = communicatorSize(m_communicators, channel);
    const std::uint32_t ownRank = communicatorRank(m_communicators, channel);
    if (destination) {
        if (*destination == ownRank)
            throw std::logic_error("Cannot make a remote function call to self.");
        if (*destination >= size)
            throw std::out_of_range(
                "No rank " + std::to_string(*destination) + " on Channel::" + channelName(channel) + ".");
    } else if (size <= 1) {
        // Nobody would ever reply.
        throw std::logic_error("No other rank on Channel::" + channelName(channel) + ".");
    }

    std::uint64_t expected = 1;
    if (!destination) {
        if (channel == Channel::WORLD || channel == Channel::INTRA)
            expected = size - 1;
        else
            expected = isRootOnChannel(m_communicators, channel) ? size - 1 : 1;
    }

    RpcRequest request(channel, priority, std::string(name), takeCallId(name), 0,
        destination ? RpcRequest::Mode::PointToPoint : RpcRequest::Mode::Collective, std::move(arguments));
    // Entered before sending, so that no reply can arrive unmatched.
    std::future<Results> future = m_progressEngine.sendRequest(request, expected, destination);
    const CallKey key = request.key();
    try {
        if (destination)
            sendOnChannel(m_communicators, channel, *destination, request.release());
        else if (channel == Channel::UP)
            sendOnChannel(m_communicators, channel, 0, request.release());
        else
            broadcastOnChannel(m_communicators, channel, request.release());
    } catch (...) {
        m_progressEngine.cancel(key);
        throw;
    }
    return future;
}

std::uint64_t RpcRegistry::droppedMessages() const
{
    return m_progressEngine.droppedMessages() + m_executionEngine.droppedMessages();
}

void RpcRegistry::onShutdownNotice(Channel channel)
{
    const std::size_t index = indexOf(channel);
    if (index >= channelCount)
        throw std::out_of_range("No shutdown count for Channel::" + channelName(channel) + ".");
    {
        std::lock_guard lock(m_shutdownMutex);
        --m_pendingShutdowns[index];
    }
    m_shutdownCondition.notify_all();
}

void RpcRegistry::shutdown(Channel sendOn, Channel argument)
{
    if (!hasCommunicator(m_communicators, sendOn) || communicatorSize(m_communicators, sendOn) <= 1)
        return;
    try {
        getCollective<void(Channel)>(sendOn, Priority::High, shutdownFunction)(argument);
    } catch (const std::exception& e) {
        logRpcWarning(std::string("shutdown notice on Channel::") + channelName(sendOn) + " failed: " + e.what());
    } catch (...) {
        logRpcWarning("shutdown notice on Channel::" + channelName(sendOn) + " failed");
    }
}

void RpcRegistry::waitForShutdown(Channel channel)
{
    if (!hasCommunicator(m_communicators, channel))
        return;
    std::unique_lock lock(m_shutdownMutex);
    m_shutdownCondition.wait(lock, [&] { return m_pendingShutdowns[indexOf(channel)] <= 0; });
}

} // namespace intercom
