#pragma once

#include "rpc/Callback.h"
#include "rpc/CallbackEntry.h"
#include "rpc/Channel.h"
#include "rpc/CommunicatorTable.h"
#include "rpc/RpcExecutionEngine.h"
#include "rpc/RpcProgressEngine.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace intercom {

// A rank's whole view of the RPC: its communicators, the functions other
// ranks may call on it by name, and the engines that move the messages.
//
// A body registers its functions, calls finalizeCallbacks() and from then on
// calls and serves. Destroying the registry waits until every other rank of
// the tree has begun to destroy its own (serving calls meanwhile), then stops
// and joins the rank's RPC threads.
class RpcRegistry {
public:
    using CallbackEntry = intercom::CallbackEntry;
    using Results = RpcProgressEngine::Results;

    static constexpr const char* shutdownFunction = "RpcRegistry::shutdown";
    static constexpr const char* isFunctionRegisteredFunction = "RpcRegistry::isFunctionRegistered";

    explicit RpcRegistry(CommunicatorTable communicators);
    virtual ~RpcRegistry();
    RpcRegistry(const RpcRegistry&) = delete;
    RpcRegistry& operator=(const RpcRegistry&) = delete;

    // std::logic_error "Callback registration was already finalized." once
    // finalized. A name registered before keeps its first registration.
    // Forwarding along the tree is not supported (std::logic_error).
    void registerCallback(const std::string& name, std::unique_ptr<meta::Callback> function,
        std::unique_ptr<meta::Callback> reducer, bool forward);

    template <typename F> using ReducerOf = typename meta::TypeOf<meta::SignatureOf<F>>::Reducer;

    // Registers a function object (a lambda, a function pointer, a
    // std::function) under name; its parameters come from the call's
    // arguments and its result goes back packed.
    template <typename F> void registerFunction(const std::string& name, F function, ReducerOf<F> reducer = {})
    {
        std::unique_ptr<meta::Callback> reducerCallback;
        if (reducer)
            reducerCallback = meta::makeCallback(std::move(reducer));
        registerCallback(name, meta::makeCallback(std::move(function)), std::move(reducerCallback), false);
    }

    // Closes registration and starts the two execution threads; requests that
    // arrived before wait until then. A second call does nothing.
    void finalizeCallbacks();
    bool isFinalized() const { return m_finalized.load(); }

    // 1 when name is registered with a function of signature hash, else 0.
    int isFunctionRegistered(const std::string& name, unsigned long hash) const;

    const CommunicatorTable& communicators() const { return m_communicators; }
    // The workers are the ranks of the INTRA channel (one when it is absent).
    std::uint32_t workerCount() const;
    std::uint32_t workerIndex() const;

    // --- Calls -----------------------------------------------------------
    // Point to point: one call of name on rank destination of channel.
    // Collective: one call on every other member of channel, whose replies
    // are merged in arrival order. On UP it goes to the parent alone, which
    // answers it whether or not the other children call too; on INTRA every
    // member must make the same collective calls in the same order, since a
    // member answers only once all others have called. An exception raised
    // by the remote function is raised again here with its type. There is no
    // time-out: a call waits for all its replies (use startCall to bound it).

    // Sends one call and returns the future of its replies: (replier's rank,
    // packed result) in arrival order. Errors before sending are thrown here.
    std::future<Results> startCall(Channel channel, Priority priority, const std::string& name,
        std::optional<std::uint32_t> destination, MsgPack&& arguments) const;

    // A callable (destination, args...) -> R.
    template <typename R, typename... Args>
    auto getFunctionImpl(Channel channel, Priority priority, const std::string& name, std::tuple<Args...>) const
    {
        return [this, channel, priority, name](std::uint32_t destination, Args... args) -> R {
            auto future = startCall(channel, priority, name, destination, meta::packArguments(std::move(args)...));
            Results results = future.get();
            if constexpr (!std::is_void_v<R>)
                return std::get<1>(results.at(0)).template as<R>();
        };
    }

    // A callable (args...) -> R: the merge of all replies, starting from R{}.
    template <typename R, typename... Args>
    auto getCollectiveImpl(Channel channel, Priority priority, const std::string& name,
        typename meta::TypeOf<R(Args...)>::MergeCallback merge, std::tuple<Args...>) const
    {
        return [this, channel, priority, name, merge](Args... args) -> R {
            auto future = startCall(channel, priority, name, std::nullopt, meta::packArguments(std::move(args)...));
            return mergeResults<R, Args...>(future.get(), merge);
        };
    }

    // As getCollectiveImpl, but returns at once with a future of the merged
    // result; the request is sent before it returns, so that call ids follow
    // the order of the calls.
    template <typename R, typename... Args>
    auto getAsyncCollectiveImpl(Channel channel, Priority priority, const std::string& name,
        typename meta::TypeOf<R(Args...)>::MergeCallback merge, std::tuple<Args...>) const
    {
        return [this, channel, priority, name, merge](Args... args) -> std::future<R> {
            std::future<Results> replies;
            try {
                replies = startCall(channel, priority, name, std::nullopt, meta::packArguments(std::move(args)...));
            } catch (...) {
                std::promise<R> failed;
                failed.set_exception(std::current_exception());
                return failed.get_future();
            }
            return std::async(std::launch::async, [replies = std::move(replies), merge]() mutable -> R {
                return mergeResults<R, Args...>(replies.get(), merge);
            });
        };
    }

    // The same three with the signature written once, e.g.
    // getFunction<int(std::string)>(Channel::UP, Priority::Low, "boss::f").
    template <typename Signature> auto getFunction(Channel channel, Priority priority, const std::string& name) const
    {
        return getFunctionWith(channel, priority, name, static_cast<Signature*>(nullptr));
    }
    template <typename Signature>
    auto getCollective(Channel channel, Priority priority, const std::string& name,
        typename meta::TypeOf<Signature>::MergeCallback merge = {}) const
    {
        return getCollectiveWith(channel, priority, name, std::move(merge), static_cast<Signature*>(nullptr));
    }
    template <typename Signature>
    auto getAsyncCollective(Channel channel, Priority priority, const std::string& name,
        typename meta::TypeOf<Signature>::MergeCallback merge = {}) const
    {
        return getAsyncCollectiveWith(channel, priority, name, std::move(merge), static_cast<Signature*>(nullptr));
    }

    // Messages this rank dropped because nobody could be answered.
    std::uint64_t droppedMessages() const;

private:
    template <typename R, typename... Args>
    static R mergeResults(Results results, const typename meta::TypeOf<R(Args...)>::MergeCallback& merge)
    {
        if constexpr (std::is_void_v<R>) {
            if (merge) {
                for (auto& [rank, value] : results)
                    merge(rank);
            }
        } else {
            if (!merge)
                throw std::bad_function_call();
            R accumulated {};
            for (auto& [rank, value] : results)
                accumulated = merge(std::move(accumulated), value.template as<R>(), rank);
            return accumulated;
        }
    }

    template <typename R, typename... Args>
    auto getFunctionWith(Channel channel, Priority priority, const std::string& name, R (*)(Args...)) const
    {
        return getFunctionImpl<R, Args...>(channel, priority, name, std::tuple<Args...> {});
    }
    template <typename R, typename... Args>
    auto getCollectiveWith(Channel channel, Priority priority, const std::string& name,
        typename meta::TypeOf<R(Args...)>::MergeCallback merge, R (*)(Args...)) const
    {
        return getCollectiveImpl<R, Args...>(channel, priority, name, std::move(merge), std::tuple<Args...> {});
    }
    template <typename R, typename... Args>
    auto getAsyncCollectiveWith(Channel channel, Priority priority, const std::string& name,
        typename meta::TypeOf<R(Args...)>::MergeCallback merge, R (*)(Args...)) const
    {
        return getAsyncCollectiveImpl<R, Args...>(channel, priority, name, std::move(merge), std::tuple<Args...> {});
    }

    const CallbackEntry* lookup(const std::string& name) const;
    std::uint64_t takeCallId(const std::string& name) const;
    void onShutdownNotice(Channel channel);
    // Tells every member of sendOn that this rank is going (argument names the
    // channel the notice counts for) and waits for their answers.
    void shutdown(Channel sendOn, Channel argument);
    void waitForShutdown(Channel channel);

    CommunicatorTable m_communicators;
    std::atomic<bool> m_finalized { false };
    mutable std::mutex m_callbacksMutex;
    std::unordered_map<std::string, CallbackEntry> m_callbacks;
    mutable std::mutex m_callIdMutex;
    mutable std::unordered_map<std::string, std::uint64_t> m_nextCallId;
    std::condition_variable m_shutdownCondition;
    std::mutex m_shutdownMutex;
    std::array<std::int64_t, channelCount> m_pendingShutdowns {};
    RpcExecutionEngine m_executionEngine;
    mutable RpcProgressEngine m_progressEngine;
};

} // namespace intercom
