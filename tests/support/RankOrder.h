#pragma once

// Puts the workers' answers to one call in rank order without timing: a
// worker answers only once every lower rank's answer is out.
//
// A worker runs the calls of one priority one after the other and its
// answers reach the boss in the order sent, so a rank's answer is out once
// the next call of the same priority has begun on that rank: that call
// marks it. Tests send such a call right behind the one whose answers they
// order.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

namespace testsupport {

class RankOrder {
public:
    // True on the first call of rank since the last reset, false on later
    // ones.
    bool firstCall(std::uint32_t rank)
    {
        std::lock_guard lock(m_mutex);
        return ++m_calls[rank] == 1;
    }

    void markAnswered(std::uint32_t rank)
    {
        {
            std::lock_guard lock(m_mutex);
            m_answered.insert(rank);
        }
        m_changed.notify_all();
    }

    // Whether ranks 0 .. rank-1 have answered within limit.
    bool waitForLowerRanks(std::uint32_t rank, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] {
            for (std::uint32_t lower = 0; lower < rank; ++lower) {
                if (m_answered.count(lower) == 0)
                    return false;
            }
            return true;
        });
    }

    // For the next call, once no worker is inside one.
    void reset()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
        m_answered.clear();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::map<std::uint32_t, int> m_calls;
    std::set<std::uint32_t> m_answered;
};

} // namespace testsupport
