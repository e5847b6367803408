#pragma once

#include "rpc/ArrivalSignal.h"

#include <chrono>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace utils {

// An unbounded first-in-first-out queue shared between threads. Closing it
// makes it deliver nothing more.
template <typename T> class AtomicQueue {
public:
    // Appends an element and wakes every waiter; a closed queue still takes it.
    void push(T&& element)
    {
        std::shared_ptr<ArrivalSignal> signal;
        {
            std::lock_guard lock(m_mutex);
            m_items.push_back(std::move(element));
            signal = m_signal;
        }
        m_condition.notify_all();
        if (signal)
            signal->notify();
    }

    // The oldest element, waiting at most timeout for one to arrive. Only an
    // arrival ends the wait early; empty when closed or nothing came.
    std::optional<T> pop(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (m_closed)
            return std::nullopt;
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        m_condition.wait_until(lock, deadline, [&] { return !m_items.empty(); });
        return takeFront();
    }

    // The oldest element, waiting without limit until one arrives or the
    // queue is closed; empty when closed.
    std::optional<T> popOrClosed()
    {
        std::unique_lock lock(m_mutex);
        m_condition.wait(lock, [&] { return m_closed || !m_items.empty(); });
        return takeFront();
    }

    // Wakes every waiter; nothing is delivered any more.
    void close()
    {
        std::shared_ptr<ArrivalSignal> signal;
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
            signal = m_signal;
        }
        m_condition.notify_all();
        if (signal)
            signal->notify();
    }

    bool isClosed() const
    {
        std::lock_guard lock(m_mutex);
        return m_closed;
    }

    std::size_t size() const
    {
        std::lock_guard lock(m_mutex);
        return m_items.size();
    }

    // Every later push also notifies signal (null detaches).
    void setArrivalSignal(std::shared_ptr<ArrivalSignal> signal)
    {
        std::lock_guard lock(m_mutex);
        m_signal = std::move(signal);
    }

private:
    // Called with the mutex held.
    std::optional<T> takeFront()
    {
        if (m_closed || m_items.empty())
            return std::nullopt;
        std::optional<T> front(std::move(m_items.front()));
        m_items.pop_front();
        return front;
    }

    bool m_closed = false;
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::list<T> m_items;
    std::shared_ptr<ArrivalSignal> m_signal;
};

} // namespace utils
