#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace utils {

// Serves several sources on one thread without blocking on any one of them.
// Each pass asks every source in turn to do one piece of work, giving it the
// rest of the pass's wait as its budget; a source that did work moves to the
// front. Only a pass in which no source did anything sleeps, and the sleep
// grows by one step per idle pass up to the maximum.
class Poller {
public:
    // Takes the remaining wait in whole milliseconds; true when it did work.
    using Source = std::function<bool(unsigned int budgetMs)>;

    Poller(std::vector<Source> sources, std::uint32_t maxIntervalMs, std::uint32_t intervalStepMs);

    // One pass. An exception of a source leaves unchanged, with the order of
    // the sources as it was at that moment.
    void poll();

    // The current idle interval (for tests).
    std::uint32_t interval() const { return m_interval; }
    // The sources in their current order (for tests).
    const std::vector<Source>& sources() const { return m_sources; }

private:
    std::vector<Source> m_sources;
    std::uint32_t m_interval = 0;
    std::uint32_t m_maxInterval;
    std::uint32_t m_intervalStep;
};

} // namespace utils
