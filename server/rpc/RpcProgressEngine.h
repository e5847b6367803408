#pragma once

#include "rpc/CallKey.h"
#include "rpc/CommunicatorPoller.h"
#include "rpc/CommunicatorTable.h"
#include "rpc/JThread.h"
#include "rpc/RpcRequest.h"
#include "serialization/MsgPack.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace intercom {

// The thread that receives every message of a rank: requests go to the
// execution engine, replies complete the calls this rank waits for.
class RpcProgressEngine {
public:
    using Results = std::vector<std::tuple<unsigned, MsgPack>>;
    // Receives each request with the channel it arrived on.
    using RequestHandler = std::function<void(network::Message&&, Channel arrival)>;

    RpcProgressEngine(const CommunicatorTable* communicators, RequestHandler onRequest);
    ~RpcProgressEngine();
    RpcProgressEngine(const RpcProgressEngine&) = delete;
    RpcProgressEngine& operator=(const RpcProgressEngine&) = delete;

    // Starts the thread; none when the rank has no communicator.
    void start();
    void stop();
    void join();
    // Breaks the promises of every call still waiting (std::future_error
    // broken_promise for their callers).
    void abandonPendingCalls();

    // Enters a call waiting for expected replies, to be sent on channel (to
    // destination for a point-to-point call), and returns its future. Enter it
    // before sending, so that no reply arrives unmatched.
    std::future<Results> sendRequest(
        const RpcRequest& request, std::uint64_t expected, std::optional<std::uint32_t> destination = std::nullopt);
    // Forgets a call whose request could not be sent.
    void cancel(const CallKey& key);

    // Messages dropped because nobody could be answered (stray or undecodable).
    std::uint64_t droppedMessages() const { return m_dropped.load(); }
    std::size_t pendingCallCount() const;

private:
    struct PendingCall {
        std::uint64_t expected = 0;
        std::exception_ptr error;
        Results results;
        std::promise<Results> promise;
        Channel channel = Channel::UNDEFINED;
        std::optional<std::uint32_t> destination;
        std::set<std::uint32_t> repliers;
    };

    void progressThread();
    void handleMessage(network::Message&& message, Channel arrival);
    void handleResponse(network::Message&& message, Channel arrival);
    void drop(const std::string& why);

    const CommunicatorTable* m_communicators;
    RequestHandler m_onRequest;
    mutable std::mutex m_mutex;
    std::map<CallKey, PendingCall> m_pendingCalls;
    std::atomic<bool> m_stopped { false };
    std::atomic<std::uint64_t> m_dropped { 0 };
    std::unique_ptr<CommunicatorPoller> m_poller;
    utils::JThread m_thread;
};

} // namespace intercom
