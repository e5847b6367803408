// A whole definition load through Otf2Format: the groups, type names,
// location names, calling-context checks and markers that the load adds
// after the global definitions reach every worker's trace store, alike for
// 1, 2 and 4 workers.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include "worker/session/WorkerSession.h"

#include "support/Otf2ArchiveWriter.h"
#include "support/TestData.h"

#include "Otf2LoadTestSupport.h"

#include "../worker/TraceStoreTestSupport.h"

#include <gtest/gtest.h>

#include <otf2/otf2.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace otf2test;
using namespace otf2loadtest;

// The store's groups as comparable text, by id.
std::map<std::int32_t, std::string> groupsOf(const LoadedWorker& worker)
{
    std::map<std::int32_t, std::string> out;
    for (const auto& [id, group] : worker.tables().locationGroups.groups) {
        std::ostringstream text;
        text << group.name << "|" << group.type << "|" << group.paradigm << "|m";
        for (const auto member : group.members)
            text << " " << member;
        text << "|s";
        for (const auto sub : group.subGroups)
            text << " " << sub;
        std::map<std::int32_t, double> attributes(group.attributes.begin(), group.attributes.end());
        text << "|a";
        for (const auto& [attribute, value] : attributes)
            text << " " << attribute << "=" << value;
        out[id] = text.str();
    }
    return out;
}

const Ctp::Context::LocationGroup* groupNamed(
    const LoadedWorker& worker, const std::string& name, std::int32_t* id = nullptr)
{
    for (const auto& [groupId, group] : worker.tables().locationGroups.groups) {
        if (group.name == name) {
            if (id)
                *id = groupId;
            return &group;
        }
    }
    return nullptr;
}

std::vector<std::string> definedLocationNames(const LoadedWorker& worker)
{
    std::vector<std::string> names;
    LocationTable& table = worker.session->locationTable();
    for (const std::int32_t id : table.ids())
        names.push_back(table.entry(table.indexOf(id)).name);
    return names;
}

// Four MPI processes on two nodes; each process has a named master thread
// (the same name everywhere) and two unnamed threads; two communicators.
Otf2ArchiveWriter mpiArchive(std::uint32_t processes = 4)
{
    Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1'000'000 });
    w.paradigm({ .paradigm = Paradigm::Mpi, .name = "MPI", .paradigmClass = ParadigmClass::Process });
    w.systemTreeNode({ .id = 0, .name = "cluster", .className = "machine" });
    w.systemTreeNode(
        { .id = 1, .name = "n01", .className = "node", .parent = 0, .domains = { SystemTreeDomain::SharedMemory } });
    w.systemTreeNode(
        { .id = 2, .name = "n02", .className = "node", .parent = 0, .domains = { SystemTreeDomain::SharedMemory } });
    w.region({ .id = 0, .name = "main" });
    std::vector<uint64_t> masters;
    std::vector<uint64_t> ranks;
    for (std::uint32_t k = 0; k < processes; ++k) {
        const uint64_t base = std::uint64_t { k } << 32;
        w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k), .systemTreeParent = 1 + k / 2 });
        w.location({ .id = base, .name = "Master thread", .group = k });
        w.location({ .id = base + 1, .name = "", .group = k });
        w.location({ .id = base + 2, .name = "", .group = k });
        w.enter(base, 100 + k, 0).leave(base, 200 + k, 0);
        masters.push_back(base);
        ranks.push_back(k);
    }
    w.group({ .id = 0, .name = "", .type = GroupType::CommLocations, .members = masters });
    w.group({ .id = 1, .name = "world", .type = GroupType::CommGroup, .members = ranks });
    w.group({ .id = 2, .name = "pair", .type = GroupType::CommGroup, .members = { 0, 1 } });
    w.comm({ .id = 0, .name = "MPI_COMM_WORLD", .group = 1 });
    w.comm({ .id = 1, .name = "MPI_COMM_PAIR", .group = 2, .parent = 0 });
    return w;
}

TEST(Otf2LoadDefinitionsTest, GroupsAndTheSystemTreeReachEveryWorkerAlike)
{
    TempDir dir;
    const fs::path anchor = mpiArchive().write(dir.path());
    const auto single = loadDefinitions(anchor, 1, 0);
    const std::map<std::int32_t, std::string> expected = groupsOf(*single);

    // Communicators with their members, the pair below the world.
    std::int32_t worldId = -1, pairId = -1;
    const auto* world = groupNamed(*single, "MPI_COMM_WORLD", &worldId);
    const auto* pair = groupNamed(*single, "MPI_COMM_PAIR", &pairId);
    ASSERT_TRUE(world && pair);
    EXPECT_EQ(world->type, 2);
    EXPECT_EQ(world->members.size(), 4u);
    EXPECT_EQ(pair->members.size(), 2u);
    EXPECT_NE(std::find(world->subGroups.begin(), world->subGroups.end(), pairId), world->subGroups.end());

    // One MPI_COMM_SELF per rank (its master thread, numbered 3k), all
    // below "MPI_COMM_SELF", which is below the MPI paradigm group.
    std::int32_t selfRoot = -1;
    const auto* selfGroups = groupNamed(*single, "MPI_COMM_SELF", &selfRoot);
    ASSERT_TRUE(selfGroups);
    ASSERT_EQ(selfGroups->subGroups.size(), 4u);
    for (std::int32_t k = 0; k < 4; ++k) {
        std::int32_t id = -1;
        const auto* self = groupNamed(*single, "MPI_COMM_SELF " + std::to_string(k), &id);
        ASSERT_TRUE(self) << k;
        EXPECT_EQ(self->members, (std::vector<std::int32_t> { 3 * k }));
        EXPECT_EQ(selfGroups->subGroups[static_cast<std::size_t>(k)], id);
        EXPECT_GE(id, 12) << "group ids follow the location numbers";
    }
    bool paradigmGroupFound = false;
    for (const auto& [id, group] : single->tables().locationGroups.groups) {
        if (group.paradigm != OTF2_PARADIGM_MPI)
            continue;
        paradigmGroupFound = true;
        EXPECT_EQ(group.type, 2);
        EXPECT_NE(std::find(group.subGroups.begin(), group.subGroups.end(), selfRoot), group.subGroups.end());
    }
    EXPECT_TRUE(paradigmGroupFound);

    // The system tree: nodes (type 1) with their domain attribute, processes (type 0).
    const auto* cluster = groupNamed(*single, "machine cluster");
    const auto* node = groupNamed(*single, "node n01");
    const auto* process = groupNamed(*single, "MPI Rank 2");
    ASSERT_TRUE(cluster && node && process) << ::testing::PrintToString(expected);
    EXPECT_EQ(cluster->type, 1);
    EXPECT_EQ(cluster->subGroups.size(), 2u);
    EXPECT_EQ(node->type, 1);
    EXPECT_EQ(node->attributes.size(), 1u);
    EXPECT_EQ(node->subGroups.size(), 2u);
    EXPECT_EQ(process->type, 0);
    EXPECT_EQ(process->members, (std::vector<std::int32_t> { 6, 7, 8 }));

    for (std::uint32_t workers : { 2u, 4u }) {
        std::vector<std::string> locations;
        for (std::uint32_t rank = 0; rank < workers; ++rank) {
            const auto worker = loadDefinitions(anchor, workers, rank);
            EXPECT_EQ(groupsOf(*worker), expected) << workers << " workers, rank " << rank;
            for (std::string& name : definedLocationNames(*worker))
                locations.push_back(std::move(name));
        }
        std::vector<std::string> all = definedLocationNames(*single);
        std::sort(all.begin(), all.end());
        std::sort(locations.begin(), locations.end());
        EXPECT_EQ(locations, all) << "every location is defined once, by " << workers << " workers";
    }
}

TEST(Otf2LoadDefinitionsTest, RealArchiveGroupsReachEveryWorkerAlike)
{
    const fs::path anchor = testsupport::realOtf2Archive("ping-pong-otf2");
    if (anchor.empty())
        return;
    const auto single = loadDefinitions(anchor, 1, 0);
    const std::map<std::int32_t, std::string> expected = groupsOf(*single);
    EXPECT_TRUE(groupNamed(*single, "MPI_COMM_WORLD"));
    EXPECT_TRUE(groupNamed(*single, "MPI_COMM_SELF"));
    EXPECT_EQ(single->tables().collectiveTypes.at(4), "BARRIER");
    for (std::uint32_t workers : { 2u, 4u })
        for (std::uint32_t rank = 0; rank < workers; ++rank)
            EXPECT_EQ(groupsOf(*loadDefinitions(anchor, workers, rank)), expected) << workers << " workers";
}

TEST(Otf2LoadDefinitionsTest, LocationsGetTheirDisplayNames)
{
    TempDir dir;
    {
        const auto worker = loadDefinitions(mpiArchive().write(dir.path() / "four"), 1, 0);
        std::vector<std::string> names = definedLocationNames(*worker);
        std::sort(names.begin(), names.end());
        std::vector<std::string> expected;
        for (int k = 0; k < 4; ++k)
            for (const std::string& name :
                { std::string("Master thread"), std::string("Thread 1"), std::string("Thread 2") })
                expected.push_back(name + ":" + std::to_string(k));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
    {
        // One process: no rank suffix.
        const auto worker = loadDefinitions(mpiArchive(1).write(dir.path() / "one"), 1, 0);
        std::vector<std::string> names = definedLocationNames(*worker);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string> { "Master thread", "Thread 1", "Thread 2" }));
    }
    {
        // A single unnamed accelerator stream keeps the bare default name.
        Otf2ArchiveWriter w;
        w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1000 });
        w.locationGroup({ .id = 0, .name = "p" });
        w.location({ .id = 0, .name = "host", .group = 0 });
        w.location({ .id = 1, .name = "", .type = LocationType::AcceleratorStream, .group = 0 });
        const auto worker = loadDefinitions(w.write(dir.path() / "gpu"), 1, 0);
        std::vector<std::string> names = definedLocationNames(*worker);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string> { "Accelerator", "host" }));
    }
}

TEST(Otf2LoadDefinitionsTest, CollectiveAndRmaAtomicTypeNamesAreDefinedByTheLoad)
{
    TempDir dir;
    const fs::path anchor = mpiArchive().write(dir.path());
    for (std::uint32_t workers : { 1u, 2u }) {
        for (std::uint32_t rank = 0; rank < workers; ++rank) {
            const auto worker = loadDefinitions(anchor, workers, rank);
            const auto& collectives = worker->tables().collectiveTypes;
            EXPECT_EQ(collectives.at(0), "FORK");
            EXPECT_EQ(collectives.at(3), "THREAD_WAIT");
            EXPECT_EQ(collectives.at(4), "BARRIER");
            EXPECT_EQ(collectives.at(26), "DESTROY_HANDLE_AND_DEALLOCATE");
            const auto& messageTypes = worker->tables().messageTypes.types();
            EXPECT_EQ(messageTypes.at(0).name, "RMA Atomic ACCUMULATE");
            EXPECT_EQ(messageTypes.at(7).name, "RMA Atomic FETCH_AND_ACCUMULATE");
        }
    }
}

TEST(Otf2LoadDefinitionsTest, UndefinedCallingContextParentIsReportedAndMadeARoot)
{
    Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 0, .traceLength = 1000 });
    w.region({ .id = 1, .name = "main" });
    w.region({ .id = 2, .name = "work" });
    w.locationGroup({ .id = 0, .name = "MPI Rank 0" });
    w.location({ .id = 0, .name = "Master thread", .group = 0 });
    w.callingContext({ .id = 0, .region = 1 });
    w.callingContext({ .id = 1, .region = 2, .parent = 50 });
    w.callingContextEnter(0, 10, 0, 1).callingContextEnter(0, 12, 1, 2);
    w.callingContextLeave(0, 14, 1).callingContextLeave(0, 20, 0);
    w.allowUndefinedReferences();
    TempDir dir;
    const fs::path anchor = w.write(dir.path());
    for (std::uint32_t workers : { 1u, 2u }) {
        for (std::uint32_t rank = 0; rank < workers; ++rank) {
            const auto worker = loadDefinitions(anchor, workers, rank);
            StateDefinitions& definitions = worker->session->definitions();
            ASSERT_TRUE(definitions.hasContext(1));
            EXPECT_EQ(definitions.context(definitions.contextIndex(1)).parentId, -1);
            if (worker->session->isMaster()) {
                EXPECT_TRUE(hasWarning(
                    worker->format->warnings(), 6, "Parent calling context #50 of calling context #1 undefined"));
            }
            EXPECT_NO_THROW(worker->format->readEvents());
            EXPECT_NO_THROW(definitions.finalize());
        }
    }
}

// Adds a marker definition and two markers to a written archive.
void addMarkers(const fs::path& anchor)
{
    OTF2_Reader* reader = OTF2_Reader_Open(anchor.c_str());
    ASSERT_NE(reader, nullptr);
    OTF2_Reader_SetSerialCollectiveCallbacks(reader);
    OTF2_MarkerWriter* writer = OTF2_Reader_GetMarkerWriter(reader);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(OTF2_MarkerWriter_WriteDefMarker(writer, 0, "Build", "compile", OTF2_SEVERITY_HIGH), OTF2_SUCCESS);
    EXPECT_EQ(OTF2_MarkerWriter_WriteMarker(writer, 100, 10, 0, OTF2_MARKER_SCOPE_GLOBAL, 0, "whole"), OTF2_SUCCESS);
    EXPECT_EQ(OTF2_MarkerWriter_WriteMarker(writer, 150, 0, 0, OTF2_MARKER_SCOPE_LOCATION, 1ull << 32, "rank 1"),
        OTF2_SUCCESS);
    EXPECT_EQ(OTF2_Reader_CloseMarkerWriter(reader, writer), OTF2_SUCCESS);
    EXPECT_EQ(OTF2_Reader_Close(reader), OTF2_SUCCESS);
}

TEST(Otf2LoadDefinitionsTest, MarkersAreReadOnceOnTheMaster)
{
    TempDir dir;
    const fs::path anchor = mpiArchive().write(dir.path());
    addMarkers(anchor);
    for (std::uint32_t workers : { 1u, 2u, 4u }) {
        std::size_t total = 0;
        for (std::uint32_t rank = 0; rank < workers; ++rank) {
            const auto worker = loadDefinitions(anchor, workers, rank);
            const MarkerStore& markers = worker->session->markers();
            total += markers.markers().size();
            if (!worker->session->isMaster()) {
                EXPECT_TRUE(markers.markers().empty());
                continue;
            }
            ASSERT_EQ(markers.markers().size(), 2u) << workers << " workers";
            EXPECT_EQ(markers.groups().size(), 1u);
            std::vector<std::string> texts;
            for (const auto& marker : markers.markers())
                texts.push_back(marker.text);
            std::sort(texts.begin(), texts.end());
            EXPECT_EQ(texts, (std::vector<std::string> { "rank 1", "whole" }));
        }
        EXPECT_EQ(total, 2u) << workers << " workers";
    }
}

} // namespace
