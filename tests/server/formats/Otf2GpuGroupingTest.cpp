// The idle summary's grouping of accelerator streams as the definition load
// leaves it in each worker's location table: a (device, host) pair and the
// context for every stream the worker owns, nothing for CPU threads, and
// all streams of one GPU on one worker, also when they belong to different
// contexts (whose own owners would differ). And the trace context's
// location type, which marks exactly the accelerator streams as GPU
// locations.

#include "Otf2LoadTestSupport.h"
#include "Otf2RealArchives.h"

#include "worker/session/TraceContextBuilder.h"

#include "support/Otf2ArchiveWriter.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace {

using namespace otf2test;
using namespace otf2loadtest;

// Host thread 0 in process 0; streams 1 and 2 in context A, stream 3 in
// context B, both contexts on the one GPU of the host; stream 4 in a context
// on a device of no host, which the reader cannot place.
std::filesystem::path writeArchive(const std::filesystem::path& dir)
{
    Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 100 });
    w.systemTreeNode({ .id = 0, .name = "host", .className = "node", .domains = { SystemTreeDomain::SharedMemory } });
    w.systemTreeNode({ .id = 1,
        .name = "gpu",
        .className = "device",
        .parent = 0,
        .domains = { SystemTreeDomain::AcceleratorDevice } });
    w.systemTreeNode({ .id = 2, .name = "loose", .className = "device" });
    w.locationGroup({ .id = 0, .name = "process", .systemTreeParent = 0 });
    w.locationGroup(
        { .id = 3, .name = "stray context", .type = LocationGroupType::Accelerator, .systemTreeParent = 2 });
    for (const std::uint32_t context : { 1u, 2u }) {
        w.locationGroup({ .id = context,
            .name = "context " + std::to_string(context),
            .type = LocationGroupType::Accelerator,
            .systemTreeParent = 1,
            .creatingLocationGroup = 0 });
    }
    w.location({ .id = 0, .name = "host thread", .group = 0 });
    w.location({ .id = 1, .name = "stream 1", .type = LocationType::AcceleratorStream, .group = 1 });
    w.location({ .id = 2, .name = "stream 2", .type = LocationType::AcceleratorStream, .group = 1 });
    w.location({ .id = 3, .name = "stream 3", .type = LocationType::AcceleratorStream, .group = 2 });
    w.location({ .id = 4, .name = "stray stream", .type = LocationType::AcceleratorStream, .group = 3 });
    return w.write(dir);
}

TEST(Otf2GpuGrouping, EveryWorkerHoldsTheGroupingOfItsOwnStreamsAndOneGpuStaysTogether)
{
    TempDir dir;
    const auto anchor = writeArchive(dir.path());
    using Pairs = std::unordered_map<std::int32_t, std::pair<std::int32_t, std::int32_t>>;
    using Values = std::unordered_map<std::int32_t, std::int32_t>;
    for (const std::uint32_t workers : { 1u, 2u, 4u }) {
        Pairs allPairs;
        Values allValues;
        std::set<std::uint32_t> gpuOwners;
        for (std::uint32_t rank = 0; rank < workers; ++rank) {
            SCOPED_TRACE(std::to_string(workers) + " workers, rank " + std::to_string(rank));
            const auto worker = loadDefinitions(anchor, workers, rank);
            const Otf2Data& data = worker->format->data();
            const std::int32_t host = data.systemTreeNodes.at(0).hierarchyIndex;
            const std::int32_t gpu = data.systemTreeNodes.at(1).hierarchyIndex;
            const Pairs pairs { { 1, { gpu, host } }, { 2, { gpu, host } }, { 3, { gpu, host } } };
            const Values values { { 1, data.locationGroups.at(1).hierarchyIndex },
                { 2, data.locationGroups.at(1).hierarchyIndex }, { 3, data.locationGroups.at(2).hierarchyIndex } };

            Pairs ownPairs;
            Values ownValues;
            for (std::int32_t stream = 1; stream <= 3; ++stream) {
                if (!worker->format->ownsLocation(stream))
                    continue;
                gpuOwners.insert(rank);
                ownPairs.insert(*pairs.find(stream));
                ownValues.insert(*values.find(stream));
            }
            const LocationTable& table = worker->session->locationTable();
            EXPECT_EQ(table.groupingPairs(), ownPairs);
            EXPECT_EQ(table.groupingValues(), ownValues);
            allPairs.insert(table.groupingPairs().begin(), table.groupingPairs().end());
            allValues.insert(table.groupingValues().begin(), table.groupingValues().end());
            if (rank + 1 == workers) {
                EXPECT_EQ(allPairs, pairs);
                EXPECT_EQ(allValues, values);
            }
        }
        EXPECT_EQ(gpuOwners.size(), 1u) << workers << " workers";
    }
}

// The context's location types of every worker together, by location name.
std::map<std::string, std::int32_t> contextTypesByName(const std::filesystem::path& anchor, std::uint32_t workers)
{
    std::map<std::string, std::int32_t> types;
    for (std::uint32_t rank = 0; rank < workers; ++rank) {
        const auto worker = loadDefinitions(anchor, workers, rank);
        const Stp::TraceContext context = Worker::buildTraceContext(*worker->session);
        for (const auto& [id, location] : context.locations.locations)
            types.emplace(location.name, location.type);
    }
    return types;
}

TEST(Otf2LocationKinds, TheContextMarksTheAcceleratorStreamsAndNothingElseAsGpuLocations)
{
    TempDir dir;
    const auto anchor = writeArchive(dir.path());
    const std::map<std::string, std::int32_t> expected { { "host thread", 0 }, { "stream 1", 1 }, { "stream 2", 1 },
        { "stream 3", 1 }, { "stray stream", 1 } };
    for (const std::uint32_t workers : { 1u, 2u })
        EXPECT_EQ(contextTypesByName(anchor, workers), expected) << workers << " workers";
}

TEST(Otf2LocationKinds, TheThreadsOfARealArchiveAreNoGpuLocations)
{
    const std::filesystem::path anchor = testsupport::realOtf2Archive("ping-pong-otf2");
    if (anchor.empty())
        return;
    const std::map<std::string, std::int32_t> types = contextTypesByName(anchor, 2);
    ASSERT_TRUE(types.contains("Master thread:0"));
    for (const auto& [name, type] : types)
        EXPECT_EQ(type, 0) << name;
}

} // namespace
