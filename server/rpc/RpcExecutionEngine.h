#pragma once

#include "rpc/AtomicQueue.h"
#include "rpc/CallKey.h"
#include "rpc/CallbackEntry.h"
#include "rpc/CommunicatorTable.h"
#include "rpc/JThread.h"
#include "rpc/RpcRequest.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace intercom {

// Runs the requests that arrive at a rank on two threads, one per priority,
// and sends the replies.
class RpcExecutionEngine {
public:
    // The registration of a name, or null (read under the registry's lock).
    using Lookup = std::function<const CallbackEntry*(const std::string& name)>;

    // A request waiting to run, with the channel it came on. A request that
    // could not be accepted carries its error and is only answered.
    struct Task {
        RpcRequest request;
        Channel replyChannel = Channel::UNDEFINED;
        std::exception_ptr error;
    };

    RpcExecutionEngine(const CommunicatorTable* communicators, std::atomic<bool>* finalized, Lookup lookup);
    ~RpcExecutionEngine();
    RpcExecutionEngine(const RpcExecutionEngine&) = delete;
    RpcExecutionEngine& operator=(const RpcExecutionEngine&) = delete;

    // Sets the finalized flag and starts the two threads; once only.
    void start();
    // The threads stop at their next request; queued requests are not run.
    void stop();
    void join();

    // On the progress thread: decodes a request and queues it by priority. A
    // request that cannot be decoded or accepted is answered with an error
    // reply when its header names the call, else dropped.
    void enqueue(network::Message&& message, Channel arrival);

    // Runs one task and replies.
    void execute(Task& task);

    // The error reply to request on replyChannel: to its sender, or to every
    // member for a collective call gathered from the whole layer.
    void sendErrorReply(const RpcRequest& request, std::exception_ptr error, Channel replyChannel);

    std::uint64_t droppedMessages() const { return m_dropped.load(); }

private:
    // A collective call that every other member of the layer (INTRA) makes on
    // this rank: answered once, to all of them, after the last arrival.
    static bool isGathered(const RpcRequest& request, Channel replyChannel);
    void serve(Priority priority);
    void sendReply(const RpcRequest& request, UniParListC&& reply, Channel replyChannel);

    struct CallState {
        std::uint64_t arrivals = 0;
        std::exception_ptr error;
    };

    const CommunicatorTable* m_communicators;
    std::atomic<bool>* m_finalized;
    Lookup m_lookup;
    std::array<utils::AtomicQueue<Task>, priorityCount> m_requestQueues;
    std::mutex m_mutex;
    std::map<CallKey, CallState> m_callStates;
    std::atomic<bool> m_stopped { false };
    std::atomic<std::uint64_t> m_dropped { 0 };
    std::array<utils::JThread, priorityCount> m_threads;
};

} // namespace intercom
