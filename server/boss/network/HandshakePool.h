#pragma once

#include "boss/network/CrHandshake.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class AuthThrottle;
class ConnectionSocket;

// Runs logins of freshly accepted connections off the accepting thread, each
// on a thread of its own with a deadline, at most maxPending at once. The
// accepting loop hands connections in with start() and collects the
// authenticated ones with takeAuthenticated(); the others are dropped.
class HandshakePool {
public:
    struct Settings {
        std::size_t maxPending = 16;
        std::chrono::milliseconds timeout = CrHandshake::defaultTimeout;
    };
    // Told about every finished login, on the login's thread.
    using Report = std::function<void(const ConnectionSocket&, CrHandshake::Outcome)>;

    explicit HandshakePool(AuthThrottle* throttle = nullptr);
    HandshakePool(AuthThrottle* throttle, Settings settings, Report report = {});
    // Cuts the running logins short and joins their threads.
    ~HandshakePool();

    HandshakePool(const HandshakePool&) = delete;
    HandshakePool& operator=(const HandshakePool&) = delete;

    // False, dropping the connection, when maxPending logins are running.
    bool start(std::unique_ptr<ConnectionSocket> connection);
    std::unique_ptr<ConnectionSocket> takeAuthenticated();
    std::size_t pending() const;

private:
    struct Task {
        std::unique_ptr<ConnectionSocket> connection;
        CrHandshake::Outcome outcome = CrHandshake::Outcome::Failed;
        std::atomic<bool> done { false };
        std::thread thread;
    };

    // Joins finished tasks and keeps their accepted connections; under m_mutex.
    void reap();

    AuthThrottle* m_throttle;
    Settings m_settings;
    Report m_report;
    mutable std::mutex m_mutex;
    std::list<std::unique_ptr<Task>> m_tasks;
    std::deque<std::unique_ptr<ConnectionSocket>> m_authenticated;
};
