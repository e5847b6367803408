// Location parents, accelerator (GPU) locations and the archive comments as
// a whole definition load through Otf2Format gives them, alike for 1, 2 and
// 4 workers.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include "worker/session/WorkerSession.h"

#include "support/Otf2ArchiveWriter.h"

#include "Otf2LoadTestSupport.h"

#include "../worker/TraceStoreTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace otf2test;
using namespace otf2loadtest;

// Location number (the order of definition) to the parent the worker gave
// it, for the locations the worker defined; a location without a parent
// names itself.
std::map<std::int32_t, std::int32_t> parentsOf(const LoadedWorker& worker, const std::vector<std::int32_t>& numbers)
{
    std::map<std::int32_t, std::int32_t> out;
    LocationTable& table = worker.session->locationTable();
    for (const std::int32_t number : numbers) {
        if (!worker.format->ownsLocation(number))
            continue;
        const auto position = table.find(number);
        if (!position)
            continue;
        out[number] = table.entry(*position).parent;
    }
    return out;
}

struct GpuTables {
    std::unordered_map<std::int32_t, std::pair<std::int32_t, std::int32_t>> keys;
    std::unordered_map<std::int32_t, std::int32_t> contexts;
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> streams;
    std::unordered_map<std::int32_t, std::int32_t> representatives;
    friend bool operator==(const GpuTables&, const GpuTables&) = default;
};

GpuTables gpuTablesOf(const LoadedWorker& worker)
{
    const Otf2Data& data = worker.format->data();
    return { data.gpuLocationKeys, data.gpuContexts, data.gpuStreams, data.gpuStreamRepresentatives };
}

// A host with two processes, each with a master thread and a worker thread;
// process 0 created two accelerator contexts on two devices of the host
// (two streams on the first), process 1 has a stream of its own with no
// device node, and a second host without a shared-memory domain holds a
// process with a stream that cannot be placed.
//
// Location numbers follow the order below:
//   0 p0 master, 1 p0 worker, 2 p1 master, 3 p1 worker,
//   4, 5 streams of context 2 (device 0), 6 stream of context 3 (device 1),
//   7 p1 stream, 8 p4 master, 9 p4 stream.
Otf2ArchiveWriter gpuArchive()
{
    Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1000 });
    w.systemTreeNode({ .id = 0, .name = "cluster", .className = "machine", .domains = { SystemTreeDomain::Machine } });
    w.systemTreeNode(
        { .id = 1, .name = "n01", .className = "node", .parent = 0, .domains = { SystemTreeDomain::SharedMemory } });
    w.systemTreeNode({ .id = 2,
        .name = "gpu0",
        .className = "device",
        .parent = 1,
        .domains = { SystemTreeDomain::AcceleratorDevice } });
    w.systemTreeNode({ .id = 3,
        .name = "gpu1",
        .className = "device",
        .parent = 1,
        .domains = { SystemTreeDomain::AcceleratorDevice } });
    w.systemTreeNode({ .id = 4, .name = "n02", .className = "node", .parent = 0 });
    w.locationGroup({ .id = 0, .name = "p0", .systemTreeParent = 1 });
    w.locationGroup({ .id = 1, .name = "p1", .systemTreeParent = 1 });
    w.locationGroup({ .id = 2,
        .name = "ctx0",
        .type = LocationGroupType::Accelerator,
        .systemTreeParent = 2,
        .creatingLocationGroup = 0 });
    w.locationGroup({ .id = 3,
        .name = "ctx1",
        .type = LocationGroupType::Accelerator,
        .systemTreeParent = 3,
        .creatingLocationGroup = 0 });
    w.locationGroup({ .id = 4, .name = "p4", .systemTreeParent = 4 });
    w.location({ .id = 0, .name = "p0 master", .group = 0 });
    w.location({ .id = 1, .name = "p0 worker", .group = 0 });
    w.location({ .id = 2, .name = "p1 master", .group = 1 });
    w.location({ .id = 3, .name = "p1 worker", .group = 1 });
    w.location({ .id = 4, .name = "s0", .type = LocationType::AcceleratorStream, .group = 2 });
    w.location({ .id = 5,
        .name = "s1",
        .type = LocationType::AcceleratorStream,
        .group = 2,
        .properties = { { "weight", 2.5 } } });
    w.location({ .id = 6, .name = "s2", .type = LocationType::AcceleratorStream, .group = 3 });
    w.location({ .id = 7, .name = "p1 stream", .type = LocationType::AcceleratorStream, .group = 1 });
    w.location({ .id = 8, .name = "p4 master", .group = 4 });
    w.location({ .id = 9, .name = "p4 stream", .type = LocationType::AcceleratorStream, .group = 4 });
    return w;
}

const std::vector<std::int32_t> allNumbers { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 };

TEST(Otf2LocationParentsTest, ParentsAreTheFirstLocationOfTheProcessForEveryWorkerCount)
{
    TempDir dir;
    const fs::path anchor = gpuArchive().write(dir.path());
    const auto single = loadDefinitions(anchor, 1, 0);
    const std::map<std::int32_t, std::int32_t> expected = parentsOf(*single, allNumbers);
    // Threads below their master; streams of a created context below the
    // creating process's master; a stream of the process itself below its
    // master; the masters have no parent (the table names the location
    // itself).
    EXPECT_EQ(expected,
        (std::map<std::int32_t, std::int32_t> {
            { 0, 0 }, { 1, 0 }, { 2, 2 }, { 3, 2 }, { 4, 0 }, { 5, 0 }, { 6, 0 }, { 7, 2 }, { 8, 8 }, { 9, 8 } }));

    for (std::uint32_t workers : { 2u, 4u }) {
        std::map<std::int32_t, std::int32_t> merged;
        std::uint32_t propertyOwners = 0;
        for (std::uint32_t rank = 0; rank < workers; ++rank) {
            const auto worker = loadDefinitions(anchor, workers, rank);
            for (const auto& [number, parent] : parentsOf(*worker, allNumbers))
                EXPECT_TRUE(merged.emplace(number, parent).second) << number << " defined twice";
            // The location's own properties reach the worker that owns it.
            const AttributeList* properties = worker->session->locationProperties(5);
            if (worker->format->ownsLocation(5)) {
                ++propertyOwners;
                ASSERT_NE(properties, nullptr);
                const std::int32_t weight = worker->format->data().locationPropertyAttributes.at("weight");
                EXPECT_EQ(*properties, (AttributeList { { weight, 2.5 } }));
            } else {
                EXPECT_EQ(properties, nullptr);
            }
        }
        EXPECT_EQ(propertyOwners, 1u);
        EXPECT_EQ(merged, expected) << workers << " workers";
    }
}

TEST(Otf2LocationParentsTest, GpuLocationsResolveToTheirDeviceAndHostAlikeOnEveryWorker)
{
    TempDir dir;
    const fs::path anchor = gpuArchive().write(dir.path());
    const auto single = loadDefinitions(anchor, 1, 0);
    const Otf2Data& data = single->format->data();
    const std::int32_t host = data.systemTreeNodes.at(1).hierarchyIndex;
    const std::int32_t device0 = data.systemTreeNodes.at(2).hierarchyIndex;
    const std::int32_t device1 = data.systemTreeNodes.at(3).hierarchyIndex;
    const std::int32_t context0 = data.locationGroups.at(2).hierarchyIndex;
    const std::int32_t context1 = data.locationGroups.at(3).hierarchyIndex;
    const std::int32_t process1 = data.locationGroups.at(1).hierarchyIndex;

    GpuTables expected;
    expected.keys
        = { { 4, { device0, host } }, { 5, { device0, host } }, { 6, { device1, host } }, { 7, { -1, host } } };
    expected.contexts = { { 4, context0 }, { 5, context0 }, { 6, context1 }, { 7, process1 } };
    expected.streams = { { { device0, host }, 4 }, { { device1, host }, 6 }, { { -1, host }, 7 } };
    expected.representatives = { { 4, 4 }, { 5, 4 }, { 6, 6 }, { 7, 7 } };
    EXPECT_EQ(gpuTablesOf(*single), expected);
    // The stream of the host without a shared-memory node is reported once,
    // and CPU threads never are.
    EXPECT_TRUE(
        hasWarning(single->format->warnings(), 10, "Did not find a shared memory domain parent system tree node"));

    for (std::uint32_t workers : { 2u, 4u }) {
        for (std::uint32_t rank = 0; rank < workers; ++rank) {
            const auto worker = loadDefinitions(anchor, workers, rank);
            EXPECT_EQ(gpuTablesOf(*worker), expected) << workers << " workers, rank " << rank;
            EXPECT_EQ(hasWarning(worker->format->warnings(), 10, "shared memory domain"), rank == 0)
                << "trace-wide warnings stay on the master";
        }
    }
}

TEST(Otf2LocationParentsTest, DeviceNodeThatIsAlsoTheHostAndUnplacedStreams)
{
    TempDir dir;
    Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1000 });
    w.systemTreeNode({ .id = 0,
        .name = "apu",
        .className = "node",
        .domains = { SystemTreeDomain::SharedMemory, SystemTreeDomain::AcceleratorDevice } });
    w.locationGroup({ .id = 0, .name = "p0", .systemTreeParent = 0 });
    w.locationGroup({ .id = 1, .name = "orphan" });
    w.location({ .id = 0, .name = "master", .group = 0 });
    w.location({ .id = 1, .name = "stream", .type = LocationType::AcceleratorStream, .group = 0 });
    w.location({ .id = 2, .name = "lost", .type = LocationType::AcceleratorStream, .group = 1 });
    const auto worker = loadDefinitions(w.write(dir.path()), 1, 0);
    const Otf2Data& data = worker->format->data();
    const std::int32_t node = data.systemTreeNodes.at(0).hierarchyIndex;
    EXPECT_EQ(data.gpuLocationKeys, (decltype(data.gpuLocationKeys) { { 1, { node, node } } }));
    EXPECT_EQ(data.gpuContexts.at(1), data.locationGroups.at(0).hierarchyIndex);
    EXPECT_TRUE(hasWarning(worker->format->warnings(), 10, "shared memory domain"));
    // A stream alone in its process is its first location: no parent.
    EXPECT_EQ(parentsOf(*worker, { 0, 1, 2 }), (std::map<std::int32_t, std::int32_t> { { 0, 0 }, { 1, 0 }, { 2, 2 } }));
}

TEST(Otf2LocationParentsTest, OlderArchivesTakeTheDeviceFromTheCudaName)
{
    TempDir dir;
    Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1000 });
    w.systemTreeNode({ .id = 0, .name = "host", .className = "node", .domains = { SystemTreeDomain::SharedMemory } });
    w.systemTreeNode({ .id = 1,
        .name = "gpu",
        .className = "device",
        .parent = 0,
        .domains = { SystemTreeDomain::AcceleratorDevice } });
    w.locationGroup({ .id = 0, .name = "p0", .systemTreeParent = 1 });
    w.location({ .id = 0, .name = "master", .group = 0 });
    w.location({ .id = 1, .name = "CUDA[3:12]", .type = LocationType::AcceleratorStream, .group = 0 });
    w.location({ .id = 2, .name = "stream", .type = LocationType::AcceleratorStream, .group = 0 });
    const auto worker = loadDefinitions(w.write(dir.path()), 1, 0);
    Otf2Data& data = worker->format->data();
    const std::int32_t host = data.systemTreeNodes.at(0).hierarchyIndex;
    // The writer makes current archives; the older naming scheme is a
    // matter of the version the reader saw.
    data.majorVersion = 2;
    EXPECT_EQ(data.resolveGpuLocation(*data.locationList.at(0)), std::nullopt);
    EXPECT_EQ(data.resolveGpuLocation(*data.locationList.at(1)), (Otf2Data::GpuLocationKeys { 12, 3, host }));
    EXPECT_EQ(data.resolveGpuLocation(*data.locationList.at(2)), std::nullopt);
    EXPECT_TRUE(hasWarning(worker->format->warnings(), 10,
        "Cannot extract GPU device ID from unknown GPU location naming scheme: stream"));
}

TEST(Otf2LocationParentsTest, CudaLocationNames)
{
    using Pair = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
    const std::vector<std::pair<std::string, Pair>> rows {
        { "CUDA[3:12]", Pair { { 3, 12 } } },
        { "stream CUDA[0:7] (async)", Pair { { 0, 7 } } },
        { "CUDA[1:2] CUDA[5:6]", Pair { { 1, 2 } } },
        { "CUDA[4294967297:1]", Pair { { 1, 1 } } },
        { "CUDA[3:]", std::nullopt },
        { "cuda[3:4]", std::nullopt },
        { "CUDA[99999999999999999999999:1]", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [name, expected] : rows)
        EXPECT_EQ(parseCudaLocationName(name), expected) << name;
}

TEST(Otf2LocationParentsTest, ArchiveFactsBecomeCommentsOnTheMasterOnly)
{
    TempDir dir;
    Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1000 });
    w.traceProperty("OTF2::MPI_COMMUNICATION_COMPLETE", "true");
    w.locationGroup({ .id = 0, .name = "p0" });
    w.location({ .id = 0, .name = "master", .group = 0 });
    const fs::path anchor = w.write(dir.path());
    for (std::uint32_t rank = 0; rank < 2; ++rank) {
        const auto worker = loadDefinitions(anchor, 2, rank);
        const auto& comments = worker->session->definitionTables().properties.comments;
        auto has = [&](const std::string& text) {
            return std::find(comments.begin(), comments.end(), text) != comments.end();
        };
        EXPECT_EQ(has("File Substrate: POSIX"), rank == 0);
        EXPECT_EQ(has("Trace Compression: NONE"), rank == 0);
        EXPECT_EQ(has("Trace Properties:"), rank == 0);
        EXPECT_EQ(has("OTF2::MPI_COMMUNICATION_COMPLETE: true"), rank == 0);
        if (rank == 0) {
            const auto heading = std::find(comments.begin(), comments.end(), "Trace Properties:");
            ASSERT_NE(heading, comments.end());
            ASSERT_NE(heading + 1, comments.end());
            EXPECT_EQ(*(heading + 1), "OTF2::MPI_COMMUNICATION_COMPLETE: true");
        }
    }
}

} // namespace
