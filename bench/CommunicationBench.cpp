// The message summary (384) and the communication matrix (386) of a whole
// generated trace, asked of 1 and 4 workers as the boss asks them: one
// collective call over the in-process RPC, the workers' shares folded by
// the boss's merges.
//
//   CommunicationBench [events] [repetitions]
//
// events (default 10,000,000) send and receive events, spread evenly over
// 16 locations (four per worker with four workers): each location sends
// messages to random receivers, one time unit apart, on 4 communicators
// with 8 tags and 16 sizes. Prints per worker count the load time and the
// fastest and median time of each query.

#include "BenchSupport.h"
#include "LoadBenchSupport.h"

#include "boss/merge/CommunicationMerge.h"

#include "rpc/Channel.h"
#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"
#include "serialization/CommunicationMessages.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"
#include "worker/queries/MessageQueries.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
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
constexpr const char* openBenchTraceFunction = "bench::openGeneratedTrace";

// Each worker makes the messages of the senders it owns, so loading costs
// no exchange between workers.
class GeneratedTrace : public UniFmt {
public:
    GeneratedTrace(Worker::SessionInterface* session, std::uint64_t messagesPerLocation)
        : UniFmt("generated.trace", session)
        , m_messagesPerLocation(messagesPerLocation)
        , m_keys(balancedKeys(locationCount))
    {
    }

    void openFiles() override { }

    bool readDefinitions(bool) override
    {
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
    void generate(std::int32_t location)
    {
        Random random(static_cast<std::uint64_t>(location) + 1);
        for (std::uint64_t k = 0; k < m_messagesPerLocation; ++k) {
            UniFmtTypes::MessageData m;
            m.communicator = static_cast<std::int32_t>(random.below(4));
            m.tag = static_cast<std::int32_t>(random.below(8));
            m.type = UniFmtTypes::MessageData::pointToPoint;
            const std::uint64_t size = 64u << random.below(16);
            m.origin = { location, static_cast<double>(k), size, static_cast<std::int32_t>(random.below(32)) };
            m.destination = { static_cast<std::int32_t>(random.below(locationCount)),
                static_cast<double>(k) + 0.5 + random.below(4), size, -1 };
            addMessage(m);
        }
    }

    std::uint64_t m_messagesPerLocation;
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
    Ctp::MessageSummary::ClientRequest summary;
    summary.startTime = 0.0;
    summary.stopTime = stop;
    auto summaryCall
        = boss.getCollective<Ctp::MessageSummary::ServerReply(std::uint64_t, Ctp::MessageSummary::ClientRequest)>(
            Channel::DOWN, Priority::Low, Worker::getMessageSummaryFunction,
            [](Ctp::MessageSummary::ServerReply kept, Ctp::MessageSummary::ServerReply next, unsigned) {
                Boss::Merge::mergeMessageSummaryReplies(kept, next);
                return kept;
            });
    std::uint64_t messages = 0;
    const Timing summaryTime = timed(repetitions, [&] {
        messages = 0;
        for (const auto& [key, statistics] : summaryCall(id, summary).groupedByTag.values)
            messages += statistics.count;
    });

    // One row and one column per location.
    Ctp::CommunicationMatrix::ClientRequest matrix;
    matrix.startTime = 0.0;
    matrix.stopTime = stop;
    for (std::int32_t l = 0; l < locationCount; ++l) {
        matrix.senderLocationGroups.emplace(l, CompressedSet<int>::fromValues({ l }));
        matrix.receiverLocationGroups.emplace(l, CompressedSet<int>::fromValues({ l }));
    }
    auto matrixCall = boss.getCollective<Ctp::CommunicationMatrix::ServerReply(std::uint64_t,
        Ctp::CommunicationMatrix::ClientRequest)>(Channel::DOWN, Priority::Low, Worker::getCommunicationMatrixFunction,
        [](Ctp::CommunicationMatrix::ServerReply kept, Ctp::CommunicationMatrix::ServerReply next, unsigned) {
            Boss::Merge::mergeCommunicationMatrixReplies(kept, next);
            return kept;
        });
    std::size_t cells = 0;
    const Timing matrixTime = timed(repetitions, [&] { cells = matrixCall(id, matrix).matrix.size(); });

    std::printf("%u worker(s): load %.2f s | message summary %.3f s fastest, %.3f s median (%llu messages) | "
                "matrix %.3f s fastest, %.3f s median (%zu cells)\n",
        workers, loadSeconds, summaryTime.fastest, summaryTime.median, static_cast<unsigned long long>(messages),
        matrixTime.fastest, matrixTime.median, cells);
    std::fflush(stdout);
    loadbench::closeTrace(boss, id);
}

void runTree(std::uint32_t workers, std::uint64_t events, int repetitions)
{
    // Two events per message: its send and its receive.
    const std::uint64_t perLocation = events / 2 / locationCount;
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
