#pragma once

// The threads of this process as /proc/self/task lists them. A joined thread
// can stay listed there for a moment after join returns (the kernel wakes the
// joiner before it removes the task), and on a busy machine that moment can
// be long: a check of the thread count therefore waits, within a deadline,
// for the count it expects, and fails only then.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>

namespace testsupport {

// How long a thread count may take to settle after threads have ended.
inline constexpr std::chrono::milliseconds threadSettleLimit { 5000 };

// Polls condition until it holds or limit has passed; true when it held.
inline bool eventually(
    const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The kernel's ids of the threads of this process.
inline std::set<pid_t> threadIds()
{
    std::set<pid_t> ids;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.')
                ids.insert(static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10)));
        }
        closedir(dir);
    }
    return ids;
}

inline int threadCount()
{
    return static_cast<int>(threadIds().size());
}

// The name a thread gave itself; empty once the thread is gone.
inline std::string threadName(pid_t id)
{
    std::ifstream comm("/proc/self/task/" + std::to_string(id) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The threads started since the watch was made. It compares thread ids, not
// counts, so a thread of an earlier test that is still leaving neither adds
// to nor takes from what the current test sees.
class ThreadWatch {
public:
    ThreadWatch()
    {
        // Tools that add a helper thread when the first thread starts (thread
        // sanitizer) do so now, before the threads already running are noted.
        std::thread([] {}).join();
        m_before = threadIds();
    }

    std::set<pid_t> newThreads() const
    {
        std::set<pid_t> added;
        for (const pid_t id : threadIds()) {
            if (m_before.count(id) == 0)
                added.insert(id);
        }
        return added;
    }

    // Waits until exactly `expected` threads run that were not running when
    // the watch was made; fails, naming them, when that has not happened
    // within limit.
    ::testing::AssertionResult settlesAt(
        std::size_t expected, std::chrono::milliseconds limit = threadSettleLimit) const
    {
        std::set<pid_t> added;
        const bool settled = eventually(
            [&] {
                added = newThreads();
                return added.size() == expected;
            },
            limit);
        if (settled)
            return ::testing::AssertionSuccess();
        auto failure = ::testing::AssertionFailure();
        failure << "expected " << expected << " new threads, still " << added.size() << " after " << limit.count()
                << " ms:";
        for (const pid_t id : added)
            failure << " " << id << " \"" << threadName(id) << "\"";
        return failure;
    }

private:
    std::set<pid_t> m_before;
};

} // namespace testsupport
