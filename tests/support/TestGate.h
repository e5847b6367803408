#pragma once

// A gate that a test closes and opens: threads that reach it are counted and
// may wait until it opens. Every wait has a deadline, so that a test that
// fails half-way does not hang.

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

class TestGate {
public:
    // Closed, and nobody has entered.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
        m_entered = 0;
    }
    void open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_changed.notify_all();
    }
    bool isOpen() const
    {
        std::lock_guard lock(m_mutex);
        return m_open;
    }
    void enter()
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_entered;
        }
        m_changed.notify_all();
    }
    // Enters and waits until the gate is open, for limit at the most.
    void pass(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        ++m_entered;
        m_changed.notify_all();
        m_changed.wait_for(lock, limit, [this] { return m_open; });
    }
    // Whether count threads have entered within limit.
    bool waitEntered(int count, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this, count] { return m_entered >= count; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_entered = 0;
};

} // namespace testsupport
