#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

// Slows down repeated failed logins from one address: after the first few
// failures each further attempt waits twice as long as the one before, up to
// a maximum. A success or a long quiet spell forgets the address. The table
// is bounded: when full, the entry idle longest is dropped.
class AuthThrottle {
public:
    using Clock = std::chrono::steady_clock;

    struct Settings {
        unsigned freeFailures = 3;
        std::chrono::milliseconds firstDelay { 250 };
        std::chrono::milliseconds maxDelay { 8'000 };
        std::chrono::minutes forgetAfter { 10 };
        std::size_t maxAddresses = 4096;
    };

    AuthThrottle();
    explicit AuthThrottle(Settings settings);

    // How long the next attempt from address should be held back.
    std::chrono::milliseconds delayFor(const std::string& address, Clock::time_point now = Clock::now());
    void recordFailure(const std::string& address, Clock::time_point now = Clock::now());
    void recordSuccess(const std::string& address);

    std::size_t trackedAddresses() const;

private:
    struct Entry {
        unsigned failures = 0;
        Clock::time_point last;
    };

    void dropStale(Clock::time_point now);

    Settings m_settings;
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
};
