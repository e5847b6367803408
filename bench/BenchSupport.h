#pragma once

// What the benchmarks share: a small fast random source, process keys that
// spread locations evenly over four workers, and timing of repeated runs.

#include "worker/store/OwnerRule.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace benchsupport {

using Clock = std::chrono::steady_clock;

class Random {
public:
    explicit Random(std::uint64_t seed)
        : m_state(seed * 0x9E3779B97F4A7C15ull + 1)
    {
    }

    std::uint64_t next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 7;
        m_state ^= m_state << 17;
        return m_state;
    }

    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>((next() >> 32) % n); }

private:
    std::uint64_t m_state;
};

// Process keys that give each of four workers the same number of locations.
inline std::vector<std::int32_t> balancedKeys(std::int32_t locationCount)
{
    std::vector<std::int32_t> keys;
    std::vector<std::int32_t> perWorker(4, 0);
    for (std::int32_t key = 100; static_cast<std::int32_t>(keys.size()) < locationCount; ++key) {
        const std::uint32_t owner = OwnerRule::scale(OwnerRule::hashId(key), 4);
        if (perWorker[owner] < locationCount / 4) {
            ++perWorker[owner];
            keys.push_back(key);
        }
    }
    return keys;
}

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Timing {
    double fastest = 0.0;
    double median = 0.0;
};

// The fastest and the median of repetitions runs.
inline Timing timed(int repetitions, const std::function<void()>& run)
{
    std::vector<double> seconds;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = Clock::now();
        run();
        seconds.push_back(secondsSince(start));
    }
    std::sort(seconds.begin(), seconds.end());
    return { seconds.front(), seconds[seconds.size() / 2] };
}

} // namespace benchsupport
