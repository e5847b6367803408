#pragma once

#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

// The analysis server inside the program's own process: a boss and its
// workers on threads of their own, reached through InternalSocket. At most
// one runs per process, since the in-process front end is process-wide.
class InternalServer {
public:
    enum class Shutdown { NotRunning, Finished, TimedOut };

    InternalServer() = default;
    // Shuts a running server down (as shutdown() does with its default time).
    ~InternalServer();
    InternalServer(const InternalServer&) = delete;
    InternalServer& operator=(const InternalServer&) = delete;

    // The worker count for the configured parallelism: 0 asks for an
    // estimate of the machine (at most 4); anything else is kept within 1 and
    // 4 threads per core, since every worker is a thread and shares the open
    // files.
    static std::uint32_t workerCount(int configured);

    // Starts the server thread with workers workers (at least one). The
    // open-file limit is raised first; a limit below 1024 is reported on
    // standard error.
    void start(std::uint32_t workers);
    bool isStarted() const { return m_thread.joinable(); }
    // Whether the server thread has ended (after shutdown, or on an error).
    bool hasEnded() const;

    // Asks the server to end and waits for its thread at most limit in all
    // (connecting included). A server
    // that has ended already is only joined. After TimedOut the thread still
    // runs and the caller decides what to do (the program aborts).
    Shutdown shutdown(std::chrono::milliseconds limit = std::chrono::seconds(5));

private:
    std::thread m_thread;
    std::shared_future<void> m_ended;
};
