#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace utils {

// A counter that wakes its waiter whenever something arrives in any of the
// queues it is attached to, so that one thread can sleep on several queues.
class ArrivalSignal {
public:
    // Counts one arrival and wakes every waiter.
    void notify()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_count;
        }
        m_condition.notify_all();
    }

    std::uint64_t count() const
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

    // Waits until the count differs from seen or the time-out has passed;
    // returns the count then.
    std::uint64_t waitFor(std::uint64_t seen, std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        m_condition.wait_for(lock, timeout, [&] { return m_count != seen; });
        return m_count;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_condition;
    std::uint64_t m_count = 0;
};

} // namespace utils
