// The state summary (352) and the call tree (359) of a whole generated trace,
// asked of 1 and 4 workers as the boss asks them: one collective call over
// the in-process RPC, the workers' shares folded by the boss's merges.
//
//   StateAnalysisBench [events] [repetitions]
//
// events (default 10,000,000) enter and leave events, spread evenly over 16
// locations (four per worker with four workers), each a random walk of calls
// of 64 functions up to 12 deep, each function calling one of three others,
// one time unit apart. Prints per worker
// count the load time and the fastest and median time of each query.

#include "BenchSupport.h"
#include "LoadBenchSupport.h"

#include "boss/merge/StateQueryMerge.h"

#include "rpc/Channel.h"
#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"
#include "serialization/StateMessages.h"
#include "worker/queries/StateQueries.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/statedb/CallTreeRecord.h"
#include "worker/store/OwnerRule.h"
#include "worker/store/ThumbnailTypes.h"
#include "worker/store/UniFmt.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace benchsupport;
using intercom::Channel;
using intercom::Priority;

constexpr std::int32_t locationCount = 16;
constexpr std::int32_t functionCount = 64;
constexpr std::uint32_t maxDepth = 12;
// Each function calls one of a few others, as in a program: the call tree
// stays far smaller than the number of calls.
constexpr std::uint32_t calleesPerFunction = 3;
constexpr const char* openBenchTraceFunction = "bench::openGeneratedTrace";

// Each worker makes the events of the locations it owns, so loading costs
// no exchange between workers.
class GeneratedTrace : public UniFmt {
public:
    GeneratedTrace(Worker::SessionInterface* session, std::uint64_t eventsPerLocation)
        : UniFmt("generated.trace", session)
        , m_eventsPerLocation(eventsPerLocation)
        , m_keys(balancedKeys(locationCount))
    {
    }

    void openFiles() override { }

    bool readDefinitions(bool) override
    {
        for (std::int32_t f = 0; f < functionCount; ++f) {
            const std::string name = "function" + std::to_string(f);
            defineFunction(f, FunctionDefinition { name, name, -1, -1 });
        }
        for (std::int32_t location = 0; location < locationCount; ++location) {
            defineLocation(location, "process " + std::to_string(location));
            setOwnerKey(location, m_keys[static_cast<std::size_t>(location)]);
        }
        return true;
    }

    bool readEvents() override
    {
        for (std::int32_t location = 0; location < locationCount; ++location) {
            if (ownsLocation(location))
                generate(location);
        }
        exchangeDuringReading();
        return true;
    }

private:
    void add(std::int32_t location, double time, std::int32_t function)
    {
        UniFmtTypes::StackStateEvent event;
        event.location = location;
        event.time = time;
        event.function = function;
        addStackStateEvent(std::move(event));
    }

    void generate(std::int32_t location)
    {
        Random random(static_cast<std::uint64_t>(location) + 1);
        std::uint32_t depth = 0;
        std::vector<std::int32_t> stack;
        double time = 0.0;
        std::uint64_t events = 0;
        while (events + depth < m_eventsPerLocation) {
            time += 1.0;
            const bool enter = depth == 0 || (depth < maxDepth && random.below(2) == 0);
            if (enter) {
                const std::int32_t caller = stack.empty() ? static_cast<std::int32_t>(random.below(4)) : stack.back();
                const auto k = static_cast<std::int32_t>(random.below(calleesPerFunction));
                stack.push_back((caller * 7 + k * 13 + 1) % functionCount);
                add(location, time, stack.back());
            } else {
                stack.pop_back();
                add(location, time, UniFmtTypes::StackStateEvent::leaveFunction);
            }
            depth = enter ? depth + 1 : depth - 1;
            ++events;
        }
        for (; depth > 0; --depth) {
            time += 1.0;
            add(location, time, UniFmtTypes::StackStateEvent::leaveFunction);
        }
    }

    std::uint64_t m_eventsPerLocation;
    std::vector<std::int32_t> m_keys;
};

void runBoss(intercom::RpcRegistry& boss, std::uint32_t workers, std::uint64_t events, int repetitions)
{
    const std::uint64_t id = 1;
    const auto loadStart = Clock::now();
    loadbench::openTrace(boss, id, openBenchTraceFunction, std::string());
    loadbench::loadEverything(boss, id);
    const double loadSeconds = secondsSince(loadStart);

    const double stop = static_cast<double>(events);
    Ctp::StateSummary::ClientRequest summary;
    summary.startTime = 0.0;
    summary.stopTime = stop;
    auto summaryCall
        = boss.getCollective<Ctp::StateSummary::ServerReply(std::uint64_t, Ctp::StateSummary::ClientRequest)>(
            Channel::DOWN, Priority::Low, Worker::getStateSummaryFunction,
            [](Ctp::StateSummary::ServerReply kept, Ctp::StateSummary::ServerReply next, unsigned) {
                Boss::Merge::merge(kept, std::move(next));
                return kept;
            });
    std::size_t functions = 0;
    const Timing summaryTime = timed(repetitions,
        [&] { functions = Boss::Merge::makeServerReply(summaryCall(id, summary), summary).summaries.size(); });

    Ctp::CallTree::ClientRequest tree;
    tree.startTime = 0.0;
    tree.stopTime = stop;
    auto treeCall = boss.getCollective<Boss::Merge::CallTreeShare(std::uint64_t, Ctp::CallTree::ClientRequest)>(
        Channel::DOWN, Priority::Low, Worker::getCallTreeFunction,
        [](Boss::Merge::CallTreeShare kept, Boss::Merge::CallTreeShare next, unsigned) {
            Boss::Merge::merge(kept, std::move(next));
            return kept;
        });
    std::size_t nodes = 0;
    const Timing treeTime
        = timed(repetitions, [&] { nodes = Boss::Merge::makeServerReply(treeCall(id, tree), tree).callTree.size(); });

    // The same call with the workers' lists decoded but not merged: what
    // the workers and the transport cost without the boss's tree merge.
    auto shareCall = boss.getCollective<Stp::CallTree::WorkerReply(std::uint64_t, Ctp::CallTree::ClientRequest)>(
        Channel::DOWN, Priority::Low, Worker::getCallTreeFunction,
        [](Stp::CallTree::WorkerReply kept, Stp::CallTree::WorkerReply next, unsigned) {
            return next.callTree.size() > kept.callTree.size() ? next : kept;
        });
    const Timing shareTime = timed(repetitions, [&] { shareCall(id, tree); });

    std::printf("%u worker(s): load %.2f s | state summary %.3f s fastest, %.3f s median (%zu functions) | "
                "call tree %.3f s fastest, %.3f s median (%zu nodes), of which without the boss's merge "
                "%.3f s fastest\n",
        workers, loadSeconds, summaryTime.fastest, summaryTime.median, functions, treeTime.fastest, treeTime.median,
        nodes, shareTime.fastest);
    std::fflush(stdout);
    loadbench::closeTrace(boss, id);
}

void runTree(std::uint32_t workers, std::uint64_t events, int repetitions)
{
    const std::uint64_t perLocation = events / locationCount;
    loadbench::runLoadTree(
        workers, openBenchTraceFunction,
        [perLocation](const std::string&, Worker::Session* session) {
            return std::make_unique<GeneratedTrace>(session, perLocation);
        },
        [&](intercom::RpcRegistry& boss) { runBoss(boss, workers, events, repetitions); });
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t events = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::printf("%llu events over %d locations, %d repetitions per query\n", static_cast<unsigned long long>(events),
        locationCount, repetitions);
    for (const std::uint32_t workers : { 1u, 4u })
        runTree(workers, events, repetitions);
    return 0;
}
