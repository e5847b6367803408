#include "boss/service/Poller.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace utils {

Poller::Poller(std::vector<Source> sources, std::uint32_t maxIntervalMs, std::uint32_t intervalStepMs)
    : m_sources(std::move(sources))
    , m_maxInterval(maxIntervalMs)
    , m_intervalStep(intervalStepMs)
{
}

void Poller::poll()
{
    // The steady clock: a wall-clock step must not stretch or skip a sleep.
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    const auto elapsedMs = [start] { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); };

    bool didWork = false;
    for (std::size_t i = 0; i < m_sources.size(); ++i) {
        const double elapsed = elapsedMs();
        const unsigned int budget = m_interval <= elapsed ? 0u : m_interval - static_cast<unsigned int>(elapsed);
        if (m_sources[i](budget)) {
            m_interval = 0;
            didWork = true;
            std::rotate(m_sources.begin(), m_sources.begin() + static_cast<std::ptrdiff_t>(i),
                m_sources.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
    }
    if (didWork)
        return;

    const double remaining = m_interval - elapsedMs();
    if (remaining > 0)
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(remaining));
    m_interval = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t(m_interval) + m_intervalStep, m_maxInterval));
}

} // namespace utils
