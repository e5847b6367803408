#pragma once

// A small trace of processes and threads with recursion for the state and
// function request tests, and the reader that loads it: each worker reads
// the processes it is dealt, and the threads of a process share their owner
// through its group.

#include "AnalysisTestSupport.h"

#include "worker/session/WorkerSession.h"
#include "worker/store/OwnerRule.h"
#include "worker/store/UniFmt.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace processtrace {

inline constexpr std::int32_t mainFunction = 1;
inline constexpr std::int32_t workFunction = 2;
inline constexpr std::int32_t recurseFunction = 3;

// ------------------------------------------------------------------ trace

struct Step {
    bool enter = true;
    std::int32_t function = 0;
    double time = 0.0;
};

inline Step enter(std::int32_t function, double time)
{
    return { true, function, time };
}
inline Step leave(double time)
{
    return { false, 0, time };
}

struct Thread {
    std::int32_t location = 0;
    std::vector<Step> steps;
};

struct Process {
    std::int32_t group = 0;
    std::vector<Thread> threads;
};

using Trace = std::vector<Process>;

// Process keys that put the processes on different workers: all apart
// among four workers, the first two apart among two.
inline std::vector<std::int32_t> spreadKeys(std::size_t count)
{
    const auto owner
        = [](std::int32_t key, std::uint32_t workers) { return OwnerRule::scale(OwnerRule::hashId(key), workers); };
    std::vector<std::int32_t> keys;
    for (std::int32_t key = 100; keys.size() < count; ++key) {
        bool apart = true;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            apart = apart && owner(key, 4) != owner(keys[i], 4);
            if (keys.size() < 2)
                apart = apart && owner(key, 2) != owner(keys[i], 2);
        }
        if (apart)
            keys.push_back(key);
    }
    return keys;
}

// Three processes, on different workers where there are several: two of
// two threads and one of a single thread.
// Location 0: main [0,20] { rec [2,12] { rec [3,9] { rec [4,6] } }, work [14,18] }
// Location 1: work [1,5], work [6,10] { rec [7,8] }
// Location 2: main [0,20] { rec [5,15] { rec [6,10] } }
// Location 3: work [2,4]
// Location 4: main [0,10] { work [1,3], work [4,6] }
inline Trace smallTrace()
{
    const std::int32_t m = mainFunction;
    const std::int32_t w = workFunction;
    const std::int32_t r = recurseFunction;
    const std::vector<std::int32_t> keys = spreadKeys(3);
    return {
        { keys[0],
            {
                { 0,
                    { enter(m, 0), enter(r, 2), enter(r, 3), enter(r, 4), leave(6), leave(9), leave(12), enter(w, 14),
                        leave(18), leave(20) } },
                { 1, { enter(w, 1), leave(5), enter(w, 6), enter(r, 7), leave(8), leave(10) } },
            } },
        { keys[1],
            {
                { 2, { enter(m, 0), enter(r, 5), enter(r, 6), leave(10), leave(15), leave(20) } },
                { 3, { enter(w, 2), leave(4) } },
            } },
        { keys[2], { { 4, { enter(m, 0), enter(w, 1), leave(3), enter(w, 4), leave(6), leave(10) } } } },
    };
}
class ProcessReader : public UniFmt {
public:
    ProcessReader(Worker::SessionInterface* session, Trace trace)
        : UniFmt("processes.trace", session)
        , m_trace(std::move(trace))
    {
    }

    void openFiles() override { }

    bool readDefinitions(bool) override
    {
        defineFunction(mainFunction, FunctionDefinition { "main", "main", -1, -1 });
        defineFunction(workFunction, FunctionDefinition { "work", "work", -1, -1 });
        defineFunction(recurseFunction, FunctionDefinition { "recurse", "recurse", -1, -1 });
        for (const Process& process : m_trace) {
            for (const Thread& thread : process.threads) {
                defineLocation(thread.location, "thread " + std::to_string(thread.location));
                setLocationParent(thread.location, process.threads.front().location);
                setOwnerKey(thread.location, process.group);
            }
        }
        return true;
    }

    bool readEvents() override
    {
        const std::uint32_t workers = session().workerCount();
        for (std::size_t p = session().workerRank(); p < m_trace.size(); p += workers) {
            for (const Thread& thread : m_trace[p].threads) {
                for (const Step& step : thread.steps) {
                    UniFmtTypes::StackStateEvent event;
                    event.location = thread.location;
                    event.time = step.time;
                    event.function = step.enter ? step.function : UniFmtTypes::StackStateEvent::leaveFunction;
                    addStackStateEvent(std::move(event));
                }
            }
            exchangeDuringReading();
        }
        return true;
    }

private:
    Trace m_trace;
};

inline Worker::SessionManager::Registrations registrationsFor(Trace trace)
{
    return [trace = std::move(trace)](intercom::RpcRegistry& registry, Worker::SessionManager& manager) {
        analysistest::registerTestTrace(registry, manager,
            [trace](Worker::Session* session) { return std::make_unique<ProcessReader>(session, trace); });
    };
}

} // namespace processtrace
