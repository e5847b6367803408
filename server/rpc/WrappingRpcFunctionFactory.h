#pragma once

#include "rpc/Callback.h"
#include "rpc/Channel.h"
#include "rpc/RpcRegistry.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace intercom {

namespace detail {

template <typename T> struct IsFuture : std::false_type {
};
template <typename T> struct IsFuture<std::future<T>> : std::true_type {
};

// The value a caller of result type R delivers: R itself, or T for a
// std::future<T>.
template <typename R> struct ValueOf {
    using Type = R;
};
template <typename T> struct ValueOf<std::future<T>> {
    using Type = T;
};

template <typename Id, typename Signature> struct WrappedSignature;
template <typename Id, typename R, typename... Args> struct WrappedSignature<Id, R(Args...)> {
    using Type = typename detail::ValueOf<R>::Type(Id, Args...);
};

// How often a waiting call looks whether it was cancelled.
inline constexpr std::chrono::milliseconds cancelPollInterval { 20 };

} // namespace detail

// Raised by a call that was cancelled before all its replies arrived.
class CallCancelled : public std::runtime_error {
public:
    CallCancelled()
        : std::runtime_error("The call to the workers was cancelled before all of them answered.")
    {
    }
};

// The cancellation state that a factory shares with the calls it started.
// cancelCalls() ends every call that is waiting at that moment; calls started
// later are not affected.
class CallCancellation {
public:
    std::uint64_t generation() const { return m_generation.load(); }
    void cancelAll() { ++m_generation; }

private:
    std::atomic<std::uint64_t> m_generation { 0 };
};

// One call's way out: it ends when its own flag is raised or when its
// factory cancels everything that was running when it started.
struct CallStop {
    std::shared_ptr<const CallCancellation> cancellation;
    std::uint64_t generation = 0;
    std::shared_ptr<std::atomic<bool>> own = std::make_shared<std::atomic<bool>>(false);

    bool requested() const { return own->load() || (cancellation && cancellation->generation() != generation); }
};

// The future of an asynchronous collective call. It is a std::future, and
// more: dropping it while the call still waits for workers ends the wait, so
// that the destructor (which joins the call's thread) cannot block for ever on
// a worker that never answers.
template <typename T> class CallFuture : public std::future<T> {
public:
    CallFuture() = default;
    CallFuture(std::future<T> future, std::shared_ptr<std::atomic<bool>> stop)
        : std::future<T>(std::move(future))
        , m_stop(std::move(stop))
    {
    }
    CallFuture(CallFuture&&) noexcept = default;
    CallFuture& operator=(CallFuture&& other) noexcept
    {
        if (this != &other) {
            cancel();
            std::future<T>::operator=(std::move(other));
            m_stop = std::move(other.m_stop);
        }
        return *this;
    }
    ~CallFuture() { cancel(); }

    // Ends the call's wait; its result becomes CallCancelled unless the
    // replies are already in.
    void cancel() noexcept
    {
        if (m_stop && this->valid())
            m_stop->store(true);
    }

private:
    std::shared_ptr<std::atomic<bool>> m_stop;
};

// The worker-function callers of one boss session: every call it makes passes
// the session's id in front of the call's own arguments, by which the workers
// find their session.
//
// Merging: with a merge callback each reply is decoded and folded in in
// arrival order (the callback gets the replier's rank, so that an order that
// matters can be restored); without one a call with result takes the first
// reply and a call without result discards them. An exception raised by a
// worker is raised again by the caller with its type; when several workers
// fail, the last failure to arrive is the one raised.
template <typename Id> class WrappingRpcFunctionFactory {
public:
    WrappingRpcFunctionFactory(Id id, const RpcRegistry* registry)
        : m_id(id)
        , m_registry(registry)
        , m_cancellation(std::make_shared<CallCancellation>())
    {
    }

    Id id() const { return m_id; }
    const RpcRegistry* registry() const { return m_registry; }

    // Ends the wait of every call that this factory's callers have started
    // and not yet finished; they raise CallCancelled. Later calls run as usual.
    void cancelCalls() { m_cancellation->cancelAll(); }

    // Makes the caller of the worker function name for the result type R:
    //  - R void or a value type: the caller blocks until every worker has
    //    answered and returns the merged result;
    //  - R = std::future<T>: the caller returns a CallFuture<T> at once and the
    //    call is awaited and merged on a thread of its own.
    // std::logic_error "Communicator on Channel::<name> does not exist." when
    // the registry has no communicator on channel.
    template <typename R, typename... Args>
    auto getCollectiveImpl(Channel channel, Priority priority, const std::string& name,
        typename meta::TypeOf<typename detail::ValueOf<R>::Type(Id, Args...)>::MergeCallback merge,
        std::tuple<Args...>) const
    {
        using Value = typename detail::ValueOf<R>::Type;
        using Merge = typename meta::TypeOf<Value(Id, Args...)>::MergeCallback;
        checkChannel(channel);
        if constexpr (detail::IsFuture<R>::value) {
            return [id = m_id, registry = m_registry, channel, priority, name, merge = Merge(std::move(merge)),
                       cancellation = m_cancellation](Args... args) -> CallFuture<Value> {
                CallStop stop { cancellation, cancellation->generation() };
                std::future<RpcRegistry::Results> replies;
                try {
                    replies = registry->startCall(
                        channel, priority, name, std::nullopt, meta::packArguments(id, std::move(args)...));
                } catch (...) {
                    std::promise<Value> failed;
                    failed.set_exception(std::current_exception());
                    return CallFuture<Value>(failed.get_future(), stop.own);
                }
                auto own = stop.own;
                return CallFuture<Value>(std::async(std::launch::async,
                                             [replies = std::move(replies), merge, stop]() mutable -> Value {
                                                 return mergeReplies<Value>(awaitReplies(replies, stop), merge);
                                             }),
                    std::move(own));
            };
        } else {
            return [id = m_id, registry = m_registry, channel, priority, name, merge = Merge(std::move(merge)),
                       cancellation = m_cancellation](Args... args) -> Value {
                CallStop stop { cancellation, cancellation->generation() };
                auto replies = registry->startCall(
                    channel, priority, name, std::nullopt, meta::packArguments(id, std::move(args)...));
                return mergeReplies<Value>(awaitReplies(replies, stop), merge);
            };
        }
    }

    // The caller of a worker function that takes nothing but the id.
    template <typename R>
    auto getCollectiveImpl(Channel channel, Priority priority, const std::string& name,
        typename meta::TypeOf<typename detail::ValueOf<R>::Type(Id)>::MergeCallback merge = {}) const
    {
        return getCollectiveImpl<R>(channel, priority, name, std::move(merge), std::tuple<> {});
    }

    // The same with the worker function's signature written once, without
    // the leading id, e.g. getCollective<std::future<int>(std::string)>(...).
    template <typename Signature>
    auto getCollective(Channel channel, Priority priority, const std::string& name,
        typename meta::TypeOf<typename detail::WrappedSignature<Id, Signature>::Type>::MergeCallback merge = {}) const
    {
        return getCollectiveWith(channel, priority, name, std::move(merge), static_cast<Signature*>(nullptr));
    }

private:
    template <typename R, typename... Args>
    auto getCollectiveWith(Channel channel, Priority priority, const std::string& name,
        typename meta::TypeOf<typename detail::ValueOf<R>::Type(Id, Args...)>::MergeCallback merge,
        R (*)(Args...)) const
    {
        return getCollectiveImpl<R, Args...>(channel, priority, name, std::move(merge), std::tuple<Args...> {});
    }

    void checkChannel(Channel channel) const
    {
        if (!m_registry || !hasCommunicator(m_registry->communicators(), channel))
            throw std::logic_error("Communicator on Channel::" + channelName(channel) + " does not exist.");
    }

    // Waits for the replies without a deadline, but gives up when the call is
    // cancelled; a failure of any worker is raised here.
    static RpcRegistry::Results awaitReplies(std::future<RpcRegistry::Results>& replies, const CallStop& stop)
    {
        if (!replies.valid())
            throw std::future_error(std::future_errc::no_state);
        while (replies.wait_for(detail::cancelPollInterval) != std::future_status::ready) {
            if (stop.requested())
                throw CallCancelled();
        }
        return replies.get();
    }

    template <typename Value, typename Merge>
    static Value mergeReplies(RpcRegistry::Results results, const Merge& merge)
    {
        if constexpr (std::is_void_v<Value>) {
            if (merge) {
                for (auto& [rank, payload] : results)
                    merge(rank);
            }
        } else {
            if (!merge) {
                // A completed call has at least one reply.
                return std::get<1>(results.at(0)).template as<Value>();
            }
            Value accumulated {};
            for (auto& [rank, payload] : results)
                accumulated = merge(std::move(accumulated), payload.template as<Value>(), rank);
            return accumulated;
        }
    }

    Id m_id;
    const RpcRegistry* m_registry;
    std::shared_ptr<CallCancellation> m_cancellation;
};

} // namespace intercom
