#include "boss/network/AuthThrottle.h"

#include <algorithm>

AuthThrottle::AuthThrottle()
    : AuthThrottle(Settings {})
{
}

AuthThrottle::AuthThrottle(Settings settings)
    : m_settings(settings)
{
}

std::chrono::milliseconds AuthThrottle::delayFor(const std::string& address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(address);
    if (found == m_entries.end() || now - found->second.last > m_settings.forgetAfter
        || found->second.failures < m_settings.freeFailures)
        return std::chrono::milliseconds::zero();
    const unsigned doublings = std::min(found->second.failures - m_settings.freeFailures, 16u);
    return std::min<std::chrono::milliseconds>(m_settings.firstDelay * (1L << doublings), m_settings.maxDelay);
}

void AuthThrottle::recordFailure(const std::string& address, Clock::time_point now)
{
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(address);
    if (found == m_entries.end()) {
        dropStale(now);
        if (m_entries.size() >= m_settings.maxAddresses) {
            const auto oldest = std::min_element(m_entries.begin(), m_entries.end(),
                [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
            m_entries.erase(oldest);
        }
        found = m_entries.emplace(address, Entry {}).first;
    } else if (now - found->second.last > m_settings.forgetAfter) {
        found->second.failures = 0;
    }
    ++found->second.failures;
    found->second.last = now;
}

void AuthThrottle::recordSuccess(const std::string& address)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase(address);
}

std::size_t AuthThrottle::trackedAddresses() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

void AuthThrottle::dropStale(Clock::time_point now)
{
    std::erase_if(m_entries, [&](const auto& entry) { return now - entry.second.last > m_settings.forgetAfter; });
}
