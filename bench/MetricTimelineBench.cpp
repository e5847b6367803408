// The metric timeline (481) of a generated trace at 2000 pixels, asked of
// 1 and 4 workers as the boss asks it: one collective call over the
// in-process RPC, the workers' rows expanded from their runs and merged
// pixel by pixel.
//
//   MetricTimelineBench [samples] [repetitions]
//
// samples (default 10,000,000) counter samples, spread evenly over 16
// locations (four per worker with four workers), one time unit apart, of
// two counters. Prints per worker count the load time and the fastest and
// median time of each expression: one counter, the sum of both, and the
// time derivative of one.

#include "BenchSupport.h"
#include "LoadBenchSupport.h"

#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/MetricTimelineMessages.h"
#include "serialization/OpenTraceMessages.h"
#include "worker/queries/MetricQueries.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/store/ThumbnailTypes.h"
#include "worker/store/UniFmt.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace benchsupport;
using intercom::Channel;
using intercom::Priority;

constexpr std::int32_t locationCount = 16;
constexpr std::uint32_t pixels = 2000;
constexpr const char* openBenchTraceFunction = "bench::openGeneratedTrace";

// Each worker makes the samples of the locations it owns, so loading costs
// no exchange between workers.
class GeneratedTrace : public UniFmt {
public:
    GeneratedTrace(Worker::SessionInterface* session, std::uint64_t samplesPerLocation)
        : UniFmt("generated.trace", session)
        , m_samplesPerLocation(samplesPerLocation)
        , m_keys(balancedKeys(locationCount))
    {
    }

    void openFiles() override { }

    bool readDefinitions(bool) override
    {
        setClockPeriod(1e-6);
        defineCounter(1, -1, "cycles", "#", 0, 1);
        defineCounter(2, -1, "bytes", "B", 0, 2);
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
        for (std::uint64_t k = 0; k < m_samplesPerLocation; ++k) {
            const std::int32_t counter = 1 + static_cast<std::int32_t>(k % 2);
            addCounterSample(
                { location, static_cast<double>(k), counter, static_cast<double>(random.below(1000)), true });
        }
    }

    std::uint64_t m_samplesPerLocation;
    std::vector<std::int32_t> m_keys;
};

using Row = std::vector<Ctp::MetricTimeline::Pixel>;

void mergeInto(std::map<std::int32_t, Row>& rows, const Stp::MetricTimeline::WorkerReply& reply)
{
    for (const auto& [group, timeline] : reply.timelines) {
        Row expanded;
        expanded.reserve(pixels);
        if (timeline.positions.empty()) {
            expanded = timeline.pixels;
        } else {
            for (std::size_t i = 0; i < timeline.pixels.size(); ++i)
                expanded.insert(expanded.end(), timeline.positions[i], timeline.pixels[i]);
        }
        auto [row, added] = rows.try_emplace(group, std::move(expanded));
        if (!added) {
            for (std::size_t i = 0; i < row->second.size() && i < expanded.size(); ++i)
                Ctp::MetricTimeline::mergePixel(row->second[i], expanded[i]);
        }
    }
}

void runBoss(intercom::RpcRegistry& boss, std::uint32_t workers, std::uint64_t samples, int repetitions)
{
    const std::uint64_t id = 1;
    const auto loadStart = Clock::now();
    loadbench::openTrace(boss, id, openBenchTraceFunction, std::string());
    loadbench::loadEverything(boss, id);
    const double loadSeconds = secondsSince(loadStart);

    Stp::MetricTimeline::BossRequest request;
    request.request.timeline.startTime = 0.0;
    request.request.timeline.stopTime = static_cast<double>(samples / locationCount);
    request.request.timeline.timelineWidth = pixels;
    for (std::int32_t l = 0; l < locationCount; ++l)
        request.request.timeline.locationGroups.emplace(l, CompressedSet<int>::fromValues({ l }));
    request.request.timeline.locationGroups.emplace(-1, CompressedSet<int>::fromTupleList({ 0, locationCount - 1 }));

    std::printf("%u worker(s): load %.2f s\n", workers, loadSeconds);
    const std::vector<std::pair<const char*, std::string>> expressions = {
        { "one counter", R"("1" "stairstep" source-counter)" },
        { "sum of two counters", R"("1" "stairstep" source-counter "2" "stairstep" source-counter +)" },
        { "time derivative", R"("1" "diffquot" source-counter)" },
    };
    for (const auto& [name, expression] : expressions) {
        request.request.metricExpression = expression;
        std::map<std::int32_t, Row> rows;
        auto call
            = boss.getCollective<Stp::MetricTimeline::WorkerReply(std::uint64_t, Stp::MetricTimeline::BossRequest)>(
                Channel::DOWN, Priority::Low, Worker::getMetricTimelineFunction,
                [&rows](Stp::MetricTimeline::WorkerReply kept, Stp::MetricTimeline::WorkerReply next, unsigned) {
                    mergeInto(rows, next);
                    return kept;
                });
        const Timing timing = timed(repetitions, [&] {
            rows.clear();
            call(id, request);
        });
        std::printf(
            "  %-20s %.3f s fastest, %.3f s median (%zu rows)\n", name, timing.fastest, timing.median, rows.size());
        std::fflush(stdout);
    }
    loadbench::closeTrace(boss, id);
}

void runTree(std::uint32_t workers, std::uint64_t samples, int repetitions)
{
    const std::uint64_t perLocation = samples / locationCount;
    loadbench::runLoadTree(
        workers, openBenchTraceFunction,
        [perLocation](const std::string&, Worker::Session* session) {
            return std::make_unique<GeneratedTrace>(session, perLocation);
        },
        [&](intercom::RpcRegistry& boss) { runBoss(boss, workers, samples, repetitions); });
}

} // namespace

int main(int argc, char** argv)
{
    const std::uint64_t samples = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10'000'000;
    const int repetitions = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::printf("%llu counter samples over %d locations, %u pixels, %d repetitions per expression\n",
        static_cast<unsigned long long>(samples), locationCount, pixels, repetitions);
    for (const std::uint32_t workers : { 1u, 4u })
        runTree(workers, samples, repetitions);
    return 0;
}
