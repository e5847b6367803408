#pragma once

#include <thread>
#include <utility>

namespace utils {

// Owns one thread and joins it on destruction when it is still joinable.
class JThread {
public:
    JThread() = default;
    template <typename F, typename... Args>
    explicit JThread(F&& function, Args&&... args)
        : m_thread(std::forward<F>(function), std::forward<Args>(args)...)
    {
    }
    JThread(JThread&&) noexcept = default;
    JThread& operator=(JThread&& other) noexcept
    {
        if (this != &other) {
            join();
            m_thread = std::move(other.m_thread);
        }
        return *this;
    }
    JThread(const JThread&) = delete;
    JThread& operator=(const JThread&) = delete;
    ~JThread() { join(); }

    bool joinable() const { return m_thread.joinable(); }
    // A thread cannot join itself: when its owner is destroyed on the thread
    // itself, the thread is detached instead of ending the process.
    void join()
    {
        if (!m_thread.joinable())
            return;
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    std::thread::id id() const { return m_thread.get_id(); }

private:
    std::thread m_thread;
};

} // namespace utils
