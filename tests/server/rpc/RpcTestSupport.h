#pragma once

#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"
#include "support/ThreadWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace rpctest {

using namespace std::chrono_literals;

// Runs body on its own thread; a body that has not finished in time ends the
// process, so that a hang fails the test instead of blocking the run.
inline void withTimeout(std::chrono::seconds limit, const std::function<void()>& body)
{
    std::packaged_task<void()> task(body);
    auto done = task.get_future();
    std::thread runner(std::move(task));
    if (done.wait_for(limit) != std::future_status::ready) {
        std::fprintf(
            stderr, "Time-out: the test did not finish within %lld s\n", static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(3);
    }
    runner.join();
    done.get();
}

// The threads of this process; checks of it wait through
// testsupport::ThreadWatch, since joined threads leave /proc with a delay.
inline int threadCount()
{
    return testsupport::threadCount();
}

// How many threads of this process bear each name.
inline std::map<std::string, int> threadNames()
{
    std::map<std::string, int> names;
    for (const pid_t id : testsupport::threadIds())
        ++names[testsupport::threadName(id)];
    return names;
}

using Body = std::function<void(std::unique_ptr<intercom::RpcRegistry>)>;

// A boss and workerCount workers, each a thread with its own registry; returns
// when every rank has ended (or fails the process after the time-out).
inline void runTree(std::uint32_t workerCount, Body boss, Body worker, std::chrono::seconds limit = 60s)
{
    withTimeout(limit, [&] {
        intercom::IntercomSharedMemory tree({ { 1, boss }, { workerCount, worker } });
        tree.run();
    });
}

} // namespace rpctest
