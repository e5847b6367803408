// The OTF2 global definitions: what an archive defines reaches the reader's
// tables and the trace store, and faulty definitions become warnings.

#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"
#include "formats/Otf2NameTemplates.h"

#include "worker/session/DummySession.h"
#include "worker/store/MarkerStore.h"
#include "worker/store/WorkerDefinitionTables.h"

#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace otf2test;

// Reads the global definitions of an archive through OTF2's global
// definition reader with the reader's callbacks, as the load does.
struct DefinitionRead {
    explicit DefinitionRead(const fs::path& anchor)
        : session(nullptr)
        , format(anchor.string(), &session)
    {
        format.openFiles();
        Otf2Data& data = format.data();
        std::uint64_t locations = 0;
        EXPECT_EQ(OTF2_Reader_GetNumberOfLocations(data.m_reader, &locations), OTF2_SUCCESS);
        data.numberOfLocations = static_cast<std::uint32_t>(locations);
        data.nextHierarchyIndex = data.numberOfLocations;
        std::uint8_t major = 0, minor = 0, bugfix = 0;
        OTF2_Reader_GetVersion(data.m_reader, &major, &minor, &bugfix);
        data.majorVersion = major;
        data.defineDefaultStateGroups();
        OTF2_GlobalDefReader* reader = OTF2_Reader_GetGlobalDefReader(data.m_reader);
        EXPECT_NE(reader, nullptr);
        OTF2_Reader_RegisterGlobalDefCallbacks(data.m_reader, reader, data.m_callbacks->globalDefCallbacks, &data);
        status = OTF2_Reader_ReadAllGlobalDefinitions(data.m_reader, reader, &definitionsRead);
        OTF2_Reader_CloseGlobalDefReader(data.m_reader, reader);
        data.rethrowPendingException();
        data.addSyntheticRegions();
        for (const Otf2Data::RegionS& region : data.m_regions)
            data.defineRegionFunction(region);
        data.m_definitionsRead = true;
        data.checkCallingContextParents();
        data.defineStoreGroups();
    }

    Otf2Data& data() { return format.data(); }
    const Worker::WorkerDefinitionTables& tables() const { return session.definitionTables(); }
    StateDefinitions& definitions() { return session.definitions(); }

    // Whether a warning of the type contains the text.
    bool warned(std::int32_t type, const std::string& text) const
    {
        auto ofType = format.warnings().find(type);
        if (ofType == format.warnings().end())
            return false;
        for (const auto& [message, entry] : ofType->second) {
            if (message.find(text) != std::string::npos)
                return true;
            for (const auto& detail : entry.details)
                if (detail.description.find(text) != std::string::npos)
                    return true;
        }
        return false;
    }

    std::string allWarnings() const
    {
        std::string out;
        for (const auto& [type, texts] : format.warnings())
            for (const auto& [message, entry] : texts) {
                out += std::to_string(type) + ": " + message + "\n";
                for (const auto& detail : entry.details)
                    out += "    " + detail.description + "\n";
            }
        return out;
    }

    Worker::DummySession session;
    Otf2Format format;
    OTF2_ErrorCode status = OTF2_SUCCESS;
    std::uint64_t definitionsRead = 0;
};

// The store's attribute definition of an id.
const AttributeDefinitions::Definition* storeAttribute(DefinitionRead& read, std::int32_t id)
{
    return read.session.traceData().attributes.find(id);
}

// Two MPI processes on one node, one thread each, with a metric location.
Otf2ArchiveWriter fixtureArchive()
{
    Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1'000'000'000, .globalOffset = 5000, .traceLength = 1'000'000 });
    w.paradigm({ .paradigm = Paradigm::Mpi, .name = "MPI", .paradigmClass = ParadigmClass::Process });
    w.attribute({ .id = 0, .name = "ThreadId", .description = "thread", .type = ValueType::Uint64 });
    w.attribute({ .id = 1, .name = "BUFFER_ADDRESS", .type = ValueType::Uint64 });
    w.attribute({ .id = 2, .name = "Weird", .type = ValueType::Metric });
    w.systemTreeNode({ .id = 0, .name = "cluster", .className = "machine" });
    w.systemTreeNode(
        { .id = 1, .name = "n01", .className = "node", .parent = 0, .properties = { { "cores", uint64_t { 48 } } } });
    w.locationGroup(
        { .id = 0, .name = "MPI Rank 0", .systemTreeParent = 1, .properties = { { "host", std::string("n01") } } });
    w.locationGroup({ .id = 1, .name = "", .systemTreeParent = 1 });
    w.location({ .id = 0, .name = "Master thread", .group = 0, .properties = { { "weight", 2.5 } } });
    w.location({ .id = 1ull << 32, .name = "Master thread", .group = 1 });
    w.location({ .id = 5ull << 40, .name = "PAPI", .type = LocationType::Metric, .group = 0 });
    w.region({ .id = 0, .name = "main", .paradigm = Paradigm::User });
    w.region({ .id = 1, .name = "MPI_Send", .role = RegionRole::Point2Point, .paradigm = Paradigm::Mpi });
    w.region({ .id = 2,
        .name = "!$omp parallel",
        .role = RegionRole::Parallel,
        .paradigm = Paradigm::OpenMp,
        .sourceFile = "a.c",
        .beginLine = 12 });
    w.region({ .id = 3, .name = "_ZN2ns5Klass6methodEi", .paradigm = Paradigm::Compiler });
    w.group({ .id = 0, .name = "", .type = GroupType::CommLocations, .members = { 0, 1ull << 32 } });
    w.group({ .id = 1, .name = "world", .type = GroupType::CommGroup, .members = { 0, 1 } });
    w.group({ .id = 2, .name = "only one", .type = GroupType::CommGroup, .members = { 1 } });
    w.group({ .id = 3, .name = "self", .type = GroupType::CommSelf });
    w.comm({ .id = 0, .name = "MPI_COMM_WORLD", .group = 1 });
    w.comm({ .id = 1, .name = "", .group = 2, .parent = 0 });
    w.comm({ .id = 2, .name = "", .group = 3 });
    w.metricMember({ .id = 0, .name = "PAPI_TOT_INS" });
    w.metricMember({ .id = 1, .name = "power", .valueType = ValueType::Double, .unit = "W" });
    w.metricClass({ .id = 0, .members = { 0 } });
    w.metricClass({ .id = 1, .members = { 0, 1 }, .occurrence = MetricOccurrence::Asynchronous });
    w.metricInstance({ .id = 2, .metricClass = 1, .recorder = 0, .scope = MetricScope::LocationGroup, .scopeRef = 1 });
    w.enter(0, 6000, 0).leave(0, 7000, 0);
    return w;
}

TEST(Otf2DefinitionsTest, FixtureArchiveDefinitionsReachTheTablesAndTheStore)
{
    const testsupport::TempDir dir;
    DefinitionRead read(fixtureArchive().write(dir.path()));
    ASSERT_EQ(read.status, OTF2_SUCCESS);
    Otf2Data& data = read.data();

    // Clock: period, range from tick 0, offset kept for the conversion.
    EXPECT_TRUE(data.hasClockProperties);
    EXPECT_EQ(data.globalOffset, 5000u);
    EXPECT_DOUBLE_EQ(read.tables().properties.clockPeriod, 1e-9);
    ASSERT_TRUE(read.tables().properties.timeRange.has_value());
    EXPECT_DOUBLE_EQ(read.tables().properties.timeRange->second, 1'000'000.0);

    // Locations: numbered densely in definition order; the metric one is virtual.
    ASSERT_EQ(data.numberOfLocations, 3u);
    ASSERT_EQ(data.locationList.size(), 2u);
    EXPECT_EQ(data.findLocation(0)->number, 0);
    EXPECT_EQ(data.findLocation(1ull << 32)->number, 1);
    EXPECT_EQ(data.findLocation(5ull << 40)->number, -1);
    EXPECT_FALSE(data.locationNamesUnique);

    // Hierarchy: nodes and groups take ids after the locations; the tree is linked.
    const std::int32_t root = data.systemTreeNodes.at(0).hierarchyIndex;
    const std::int32_t node = data.systemTreeNodes.at(1).hierarchyIndex;
    EXPECT_GE(root, 3);
    EXPECT_EQ(read.tables().properties.systemTreeRoot, root);
    EXPECT_EQ(data.hierarchyNodes.at(root).name, "machine cluster");
    EXPECT_EQ(data.hierarchyNodes.at(node).parent, root);
    const Otf2Data::LocationGroupS& rank1 = data.locationGroups.at(1);
    EXPECT_EQ(rank1.rank, 1u);
    EXPECT_EQ(data.hierarchyNodes.at(rank1.hierarchyIndex).name, "Rank 1");
    EXPECT_EQ(data.hierarchyNodes.at(rank1.hierarchyIndex).parent, node);
    EXPECT_EQ(data.hierarchyNodes.at(data.locationGroups.at(0).hierarchyIndex).memberLocations,
        std::vector<std::int32_t> { 0 });
    EXPECT_EQ(data.locationGroupHierarchyIndex(7), -1);

    // Regions: functions with their state groups.
    StateDefinitions& defs = read.definitions();
    ASSERT_TRUE(defs.hasFunction(0));
    EXPECT_EQ(defs.groupName(defs.function(0).group), "User Instrumentation");
    EXPECT_EQ(defs.groupName(defs.function(1).group), "MPI Point-to-point Communication");
    EXPECT_EQ(defs.groupName(defs.function(2).group), "OMP_PARALLEL");
    EXPECT_GE(defs.function(2).sourceCodeLocation, 0);
    EXPECT_EQ(defs.groupName(defs.function(3).group), "ns::Klass");
    // The reader's own regions follow the archive's.
    EXPECT_EQ(data.bufferFlushRegion, 4u);
    EXPECT_EQ(data.measurementOffRegion, 5u);
    EXPECT_EQ(defs.groupName(defs.function(4).group), "Monitor");

    // Communicators: the paradigm record, named and generated names, ranks.
    ASSERT_EQ(data.m_commLocationsByParadigm.count(4), 1u);
    const Otf2Data::ParadigmCommS& mpi = *data.m_commLocationsByParadigm.at(4);
    EXPECT_EQ(mpi.name, "MPI");
    EXPECT_EQ(mpi.commLocations, (std::vector<std::int32_t> { 0, 1 }));
    const Otf2Data::CommunicatorS* world = data.findCommunicator(0);
    const Otf2Data::CommunicatorS* sub = data.findCommunicator(1);
    ASSERT_TRUE(world && sub);
    EXPECT_EQ(world->name, "MPI_COMM_WORLD");
    EXPECT_EQ(sub->name, "MPI COMM 1");
    EXPECT_EQ(world->children, std::vector<std::int32_t> { sub->storeId });
    ASSERT_FALSE(mpi.rootCommunicators.empty());
    EXPECT_EQ(mpi.rootCommunicators[0], world->storeId);
    EXPECT_EQ(sub->group->members, std::vector<std::int32_t> { 1 });
    EXPECT_EQ(data.findCommunicator(2), nullptr);
    EXPECT_EQ(data.m_commSelfCommunicators.count(2), 1u);
    EXPECT_GE(world->storeId, 3);
    EXPECT_NE(world->storeId, root);

    // Metrics: one counter per class member, a counter group per class;
    // the instance scopes its class to the location group's hierarchy node.
    ASSERT_EQ(data.m_metricClasses.count(1), 1u);
    const Otf2Data::MetricClassS& asynchronous = *data.m_metricClasses.at(1);
    ASSERT_EQ(asynchronous.memberSlots.size(), 2u);
    EXPECT_EQ(data.m_metricClasses.at(0)->memberSlots[0].counterId, 0);
    EXPECT_EQ(asynchronous.memberSlots[0].counterId, 1);
    EXPECT_EQ(asynchronous.memberSlots[1].counterId, 2);
    EXPECT_FALSE(data.m_metricClasses.at(0)->scopable);
    EXPECT_TRUE(data.m_metricClasses.at(0)->locations.contains(0));
    ASSERT_EQ(data.m_metricInstances.count(2), 1u);
    EXPECT_EQ(data.m_metricInstances.at(2).scopeIndex, rank1.hierarchyIndex);
    EXPECT_TRUE(asynchronous.locations.contains(rank1.hierarchyIndex));

    // The store's groups: communicators, MPI_COMM_SELF and the paradigm.
    const auto& groups = read.tables().locationGroups.groups;
    ASSERT_EQ(groups.count(world->storeId), 1u);
    EXPECT_EQ(groups.at(world->storeId).name, "MPI_COMM_WORLD");
    EXPECT_EQ(groups.at(world->storeId).members, (std::vector<std::int32_t> { 0, 1 }));
    EXPECT_EQ(groups.at(world->storeId).subGroups, std::vector<std::int32_t> { sub->storeId });
    ASSERT_EQ(groups.count(mpi.index), 1u);
    EXPECT_EQ(groups.at(mpi.index).paradigm, 4);
    ASSERT_EQ(groups.at(mpi.index).subGroups.size(), 2u);
    const std::int32_t selfGroup = groups.at(mpi.index).subGroups[1];
    EXPECT_EQ(groups.at(selfGroup).name, "MPI_COMM_SELF");
    ASSERT_EQ(groups.at(selfGroup).subGroups.size(), 2u);
    EXPECT_EQ(groups.at(groups.at(selfGroup).subGroups[1]).name, "MPI_COMM_SELF 1");
    EXPECT_EQ(groups.at(groups.at(selfGroup).subGroups[1]).members, std::vector<std::int32_t> { 1 });
    EXPECT_EQ(data.findLocation(1ull << 32)->selfCommunicator, groups.at(selfGroup).subGroups[1]);
    EXPECT_EQ(groups.at(root).type, 1);
    EXPECT_EQ(groups.at(root).subGroups, std::vector<std::int32_t> { node });
    EXPECT_EQ(groups.at(rank1.hierarchyIndex).members, std::vector<std::int32_t> { 1 });

    // Properties: attributes per family, values on their records.
    const std::int32_t cores = data.systemTreePropertyAttributes.at("cores");
    EXPECT_EQ(data.hierarchyNodes.at(node).properties.at(cores), 48.0);
    EXPECT_EQ(groups.at(node).attributes.at(cores), 48.0);
    const std::int32_t host = data.systemTreePropertyAttributes.at("host");
    const double hostString = data.hierarchyNodes.at(data.locationGroups.at(0).hierarchyIndex).properties.at(host);
    EXPECT_EQ(read.tables().attributeStrings.at(static_cast<std::int32_t>(hostString)), "n01");
    EXPECT_EQ(data.findLocation(0)->properties.at(data.locationPropertyAttributes.at("weight")), 2.5);

    // Attributes: ids in definition order; unhandled types warned about.
    ASSERT_EQ(data.m_attributes.count(0), 1u);
    const AttributeDefinitions::Definition* threadId = storeAttribute(read, data.m_attributes.at(0));
    ASSERT_NE(threadId, nullptr);
    EXPECT_EQ(threadId->name, "ThreadId");
    EXPECT_EQ(read.tables().attributes.at(data.m_attributes.at(0)).source, 2u);
    EXPECT_EQ(storeAttribute(read, data.m_attributes.at(1))->valueType, 1); // address
    EXPECT_EQ(data.m_attributes.count(2), 0u);
    EXPECT_TRUE(read.warned(4, "Ignoring attribute Weird of unhandled type: 0x10")) << read.allWarnings();
}

struct FaultCase {
    const char* name;
    std::function<void(Otf2ArchiveWriter&)> build;
    std::int32_t type;
    std::string text;
};

void PrintTo(const FaultCase& fault, std::ostream* out)
{
    *out << fault.name;
}

void baseArchive(Otf2ArchiveWriter& w)
{
    w.allowUndefinedReferences().allowDuplicateDefinitions();
    w.locationGroup({ .id = 0, .name = "Rank 0" });
    w.location({ .id = 0, .name = "thread", .group = 0 });
    w.region({ .id = 0, .name = "main" });
}

class DefinitionFaultTest : public ::testing::TestWithParam<FaultCase> { };

TEST_P(DefinitionFaultTest, BecomesTheNamedWarningAndReadingGoesOn)
{
    const FaultCase& fault = GetParam();
    Otf2ArchiveWriter w;
    baseArchive(w);
    fault.build(w);
    const testsupport::TempDir dir;
    DefinitionRead read(w.write(dir.path()));
    EXPECT_EQ(read.status, OTF2_SUCCESS);
    EXPECT_TRUE(read.warned(fault.type, fault.text)) << read.allWarnings();
    // The tables stay consistent: every listed index names a record.
    Otf2Data& data = read.data();
    for (const auto& [index, node] : data.hierarchyNodes) {
        if (node.parent >= 0) {
            EXPECT_EQ(data.hierarchyNodes.count(node.parent), 1u) << index;
        }
        for (const std::int32_t child : node.children)
            EXPECT_EQ(data.hierarchyNodes.count(child), 1u) << index;
    }
    for (const auto& [ref, communicator] : data.m_communicators) {
        ASSERT_NE(communicator->group, nullptr);
        ASSERT_NE(communicator->group->paradigmComm, nullptr);
        EXPECT_FALSE(communicator->group->paradigmComm->name.empty());
    }
    for (const Otf2Data::LocationS* location : data.locationList)
        EXPECT_EQ(data.findLocation(location->locationRef), location);
}

void commSetup(Otf2ArchiveWriter& w)
{
    w.location({ .id = 1, .name = "thread 1", .group = 0 });
    w.group({ .id = 0, .name = "all", .type = GroupType::CommLocations, .members = { 0, 1 } });
    w.group({ .id = 1, .name = "world", .type = GroupType::CommGroup, .members = { 0, 1 } });
}

INSTANTIATE_TEST_SUITE_P(Faults, DefinitionFaultTest,
    ::testing::Values(FaultCase { "LocationRedefined",
                          [](Otf2ArchiveWriter& w) { w.location({ .id = 0, .name = "again", .group = 0 }); }, 5,
                          "Location: Location #0 redefined" },
        FaultCase { "LocationGroupRedefined",
            [](Otf2ArchiveWriter& w) { w.locationGroup({ .id = 0, .name = "again" }); }, 5,
            "LocationGroup: Location group #0 redefined" },
        FaultCase { "LocationGroupUndefined",
            [](Otf2ArchiveWriter& w) { w.location({ .id = 9, .name = "lost", .group = 42 }); }, 6,
            "Location: Location group #42 undefined" },
        FaultCase { "SystemTreeNodeRedefined",
            [](Otf2ArchiveWriter& w) {
                w.systemTreeNode({ .id = 0, .name = "root", .className = "machine" });
                w.systemTreeNode({ .id = 1, .name = "n", .className = "node", .parent = 0 });
                w.systemTreeNode({ .id = 2, .name = "s", .className = "socket", .parent = 1 });
                w.systemTreeNode({ .id = 1, .name = "n2", .className = "node", .parent = 0 });
            },
            5, "SystemTreeNode: System tree node #1 redefined" },
        FaultCase { "SystemTreeParentUndefined",
            [](Otf2ArchiveWriter& w) {
                w.systemTreeNode({ .id = 3, .name = "orphan", .className = "node", .parent = 77 });
            },
            6, "System tree parent #77 undefined" },
        FaultCase { "GroupRedefined",
            [](Otf2ArchiveWriter& w) {
                commSetup(w);
                w.comm({ .id = 0, .name = "c", .group = 1 });
                w.group({ .id = 1, .name = "again", .type = GroupType::CommGroup, .members = { 1 } });
                w.comm({ .id = 1, .name = "", .group = 1, .parent = 0 });
            },
            5, "COMM group #1 redefined" },
        FaultCase { "ParadigmGroupRedefined",
            [](Otf2ArchiveWriter& w) {
                commSetup(w);
                w.comm({ .id = 0, .name = "c", .group = 1 });
                w.group({ .id = 5, .name = "", .type = GroupType::CommLocations, .members = { 1 } });
                w.comm({ .id = 1, .name = "", .group = 1 });
            },
            5, "Locations/Location Groups for MPI paradigm redefined" },
        FaultCase { "CommunicatorRedefined",
            [](Otf2ArchiveWriter& w) {
                commSetup(w);
                w.comm({ .id = 0, .name = "c", .group = 1 });
                w.comm({ .id = 1, .name = "child", .group = 1, .parent = 0 });
                w.comm({ .id = 0, .name = "c again", .group = 1 });
            },
            5, "Comm: Communicator #0 redefined" },
        FaultCase { "CommunicatorGroupUndefined",
            [](Otf2ArchiveWriter& w) {
                commSetup(w);
                w.comm({ .id = 0, .name = "c", .group = 9 });
            },
            6, "Group #9 undefined for communicator #0" },
        FaultCase { "ParentCommunicatorUndefined",
            [](Otf2ArchiveWriter& w) {
                commSetup(w);
                w.comm({ .id = 0, .name = "c", .group = 1, .parent = 8 });
            },
            6, "Parent communicator #8 undefined" },
        FaultCase { "CommGroupRankOutOfRange",
            [](Otf2ArchiveWriter& w) {
                commSetup(w);
                w.group({ .id = 2, .name = "bad", .type = GroupType::CommGroup, .members = { 0, 5 } });
            },
            4, "Invalid rank in COMM_GROUP #2: 5" },
        FaultCase { "CommLocationUndefined",
            [](Otf2ArchiveWriter& w) {
                w.group({ .id = 0, .name = "all", .type = GroupType::CommLocations, .members = { 0, 99 } });
            },
            4, "Undefined location in COMM locations #0: #99" },
        FaultCase { "CommGroupWithoutParadigm",
            [](Otf2ArchiveWriter& w) {
                w.group({ .id = 1, .name = "world", .type = GroupType::CommGroup, .members = { 0 } });
            },
            4, "No paradigm for this comm group" },
        FaultCase { "HugeName",
            [](Otf2ArchiveWriter& w) {
                w.region({ .id = 1,
                    .name = std::string(100 * 1024, 'x'),
                    .paradigm = Paradigm::Hardware,
                    .sourceFile = "f.c" });
                w.region({ .id = 2, .name = "_Z" + std::string(100 * 1024, '1') });
                w.locationGroup({ .id = 3, .name = std::string(100 * 1024, 'g') });
                w.location({ .id = 0, .name = std::string(100 * 1024, 'y'), .group = 0 });
            },
            5, "Location #0 redefined" },
        FaultCase { "MetricMemberUndefined", [](Otf2ArchiveWriter& w) { w.metricClass({ .id = 0, .members = { 9 } }); },
            6, "MetricClass: Invalid metric member #9" },
        FaultCase { "MetricInstanceOfStrictClass",
            [](Otf2ArchiveWriter& w) {
                w.metricMember({ .id = 0, .name = "m" });
                w.metricClass({ .id = 0, .members = { 0 } });
                w.metricInstance({ .id = 1, .metricClass = 0, .recorder = 0, .scopeRef = 0 });
            },
            4, "Instanced metric class #0 not scopable" },
        FaultCase { "MetricInstanceScopeUndefined",
            [](Otf2ArchiveWriter& w) {
                w.metricMember({ .id = 0, .name = "m" });
                w.metricClass({ .id = 0, .members = { 0 }, .occurrence = MetricOccurrence::Asynchronous });
                w.metricInstance(
                    { .id = 1, .metricClass = 0, .recorder = 0, .scope = MetricScope::SystemTreeNode, .scopeRef = 12 });
            },
            6, "System tree node in scope #12 undefined" },
        FaultCase { "PropertyOfVirtualLocation",
            [](Otf2ArchiveWriter& w) {
                w.location({ .id = 7,
                    .name = "metric",
                    .type = LocationType::Metric,
                    .group = 0,
                    .properties = { { "p", uint64_t { 1 } } } });
            },
            4, "LocationProperty: Location in location property #7 is virtual" },
        FaultCase { "PropertyWithUndefinedReference",
            [](Otf2ArchiveWriter& w) {
                w.locationGroup(
                    { .id = 4, .name = "g", .properties = { { "r", uint64_t { 99 }, ValueType::Location } } });
            },
            4, "Ignoring system tree node property r of invalid value" },
        FaultCase { "PropertyWithUndefinedLocationNamesTheReference",
            [](Otf2ArchiveWriter& w) {
                w.locationGroup(
                    { .id = 4, .name = "g", .properties = { { "r", uint64_t { 99 }, ValueType::Location } } });
            },
            4, "LocationGroupProperty: Invalid location reference in attribute value: #99" },
        FaultCase { "PropertyWithUndefinedString",
            [](Otf2ArchiveWriter& w) {
                w.location({ .id = 1,
                    .name = "main",
                    .group = 0,
                    .properties = { { "s", uint64_t { 99999 }, ValueType::String } } });
            },
            4, "LocationProperty: Invalid std::string reference in attribute value:99999" },
        FaultCase { "PropertyWithUndefinedStringIsDropped",
            [](Otf2ArchiveWriter& w) {
                w.location({ .id = 1,
                    .name = "main",
                    .group = 0,
                    .properties = { { "s", uint64_t { 99999 }, ValueType::String } } });
            },
            4, "Ignoring location property s of invalid value" },
        FaultCase { "AttributeOfGroupType",
            [](Otf2ArchiveWriter& w) {
                w.region({ .id = 1, .name = "odd", .paradigm = static_cast<Paradigm>(3) });
                w.attribute({ .id = 0, .name = "unused", .type = ValueType::Group });
            },
            4, "Ignoring attribute unused of unhandled type: 0xf" }),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Region references in properties are kept as they are, as in event
// attributes; the region need not be defined.
TEST(Otf2DefinitionsTest, PropertyRegionReferenceIsKeptUnchecked)
{
    Otf2ArchiveWriter w;
    baseArchive(w);
    w.locationGroup({ .id = 4, .name = "g", .properties = { { "r", uint64_t { 99 }, ValueType::Region } } });
    const testsupport::TempDir dir;
    DefinitionRead read(w.write(dir.path()));
    ASSERT_EQ(read.status, OTF2_SUCCESS);
    Otf2Data& data = read.data();
    const std::int32_t index = data.locationGroupHierarchyIndex(4);
    ASSERT_GE(index, 0);
    EXPECT_EQ(data.hierarchyNodes.at(index).properties.at(data.systemTreePropertyAttributes.at("r")), 99.0);
    EXPECT_FALSE(read.warned(4, "of invalid value")) << read.allWarnings();
}

struct SourcePositionCase {
    const char* name;
    std::uint32_t file;
    std::uint32_t line;
    std::int32_t expected;
};

// Ids of source positions met after the definitions: with 5 ids handed out
// and files 0..3 known, (3, 10) is 5 + 4 * 10 + 3.
TEST(Otf2DefinitionsTest, SourcePositionIdsAfterTheDefinitionsAreUniqueAndInRange)
{
    Otf2ArchiveWriter w;
    baseArchive(w);
    const testsupport::TempDir dir;
    DefinitionRead read(w.write(dir.path()));
    ASSERT_EQ(read.status, OTF2_SUCCESS);
    Otf2Data& data = read.data();
    data.m_nextSourceCodeLocationId = 5;
    data.m_sourceFileBound = 4;

    const std::uint32_t maxLine = std::numeric_limits<std::uint32_t>::max();
    const std::vector<SourcePositionCase> rows {
        { "computed", 3, 10, 48 },
        { "firstFile", 0, 1, 9 },
        { "lastRowOfThe32BitRange", 0, (std::numeric_limits<std::int32_t>::max() - 5) / 4,
            5 + 4 * ((std::numeric_limits<std::int32_t>::max() - 5) / 4) },
        { "lineZero", 2, 0, -1 },
        { "undefinedFile", Otf2Data::undefinedRef, 3, -1 },
        // A file at the bound would take the id of (0, 11).
        { "fileAtTheBound", 4, 10, -1 },
        { "fileFarBeyondTheBound", 1000, 10, -1 },
        // Would wrap past the 32-bit range onto small ids.
        { "lineBeyondTheRange", 3, maxLine, -1 },
        { "lineJustBeyondTheRange", 3, (std::numeric_limits<std::int32_t>::max() - 5) / 4 + 1, -1 },
    };
    std::set<std::int32_t> ids;
    for (const SourcePositionCase& row : rows) {
        SCOPED_TRACE(row.name);
        const std::int32_t id = data.sourceCodeLocationId(row.file, row.line);
        EXPECT_EQ(id, row.expected);
        // The same position always gets the same id.
        EXPECT_EQ(data.sourceCodeLocationId(row.file, row.line), id);
        if (id >= 0) {
            EXPECT_GE(id, 5);
            EXPECT_TRUE(ids.insert(id).second) << "id " << id << " given twice";
        }
    }
    // Neither the counter nor the bound moves after the definitions.
    EXPECT_EQ(data.m_nextSourceCodeLocationId, 5);
    EXPECT_EQ(data.m_sourceFileBound, 4u);
}

TEST(Otf2DefinitionsTest, RedefinedGroupAndCommunicatorKeepTheOldRecordsAlive)
{
    Otf2ArchiveWriter w;
    baseArchive(w);
    commSetup(w);
    w.comm({ .id = 0, .name = "c", .group = 1 });
    const testsupport::TempDir dir;
    DefinitionRead read(w.write(dir.path()));
    Otf2Data& data = read.data();
    // Definitions after the first communicator: its group and then the
    // communicator itself are defined anew.
    const std::uint64_t ranks[] = { 1 };
    data.definitionCallback("Group", [&] {
        return data.HandleGroupDefinition(
            1, Otf2Data::undefinedRef, OTF2_GROUP_TYPE_COMM_GROUP, OTF2_PARADIGM_MPI, 0, 1, ranks);
    });
    data.definitionCallback(
        "Comm", [&] { return data.HandleCommDefinition(0, Otf2Data::undefinedRef, 1, Otf2Data::undefinedRef); });
    ASSERT_EQ(data.m_communicatorRecords.size(), 2u);
    // The first communicator still points at the first group's record.
    EXPECT_EQ(data.m_communicatorRecords[0]->group->members, (std::vector<std::int32_t> { 0, 1 }));
    EXPECT_EQ(data.findCommunicator(0)->name, "all COMM 1");
    EXPECT_EQ(data.findCommunicator(0)->group->members, std::vector<std::int32_t> { 1 });
    EXPECT_NE(data.m_communicatorRecords[0]->storeId, data.findCommunicator(0)->storeId);
    EXPECT_TRUE(read.warned(5, "Group: COMM group #1 redefined"));
    EXPECT_TRUE(read.warned(5, "Comm: Communicator #0 redefined"));
}

TEST(Otf2DefinitionsTest, ClockPropertiesRepeatedAndInterruptGeneratorComments)
{
    Otf2ArchiveWriter w;
    baseArchive(w);
    w.interruptGenerator({ .id = 3,
        .name = "cycles",
        .mode = InterruptGeneratorMode::Count,
        .base = Base::Decimal,
        .exponent = -9,
        .period = 1'000'000 });
    w.interruptGenerator({ .id = 4,
        .name = "t",
        .mode = InterruptGeneratorMode::Time,
        .base = Base::Binary,
        .exponent = 10,
        .period = 3 });
    const testsupport::TempDir dir;
    DefinitionRead read(w.write(dir.path()));
    const std::vector<std::string>& comments = read.tables().properties.comments;
    const std::vector<std::string> expected { "Interrupt Generator (3):", "Name: cycles", "Mode: Count based",
        "Period: 0.001", "Interrupt Generator (4):", "Name: t", "Mode: Time based", "Period: 3072" };
    ASSERT_GE(comments.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(comments.end() - 8, comments.end()), expected);

    // A second ClockProperties record replaces the first, with a warning.
    Otf2Data& data = read.data();
    data.definitionCallback("ClockProperties", [&] { return data.HandleClockProperties(1000, 7000, 50, ~0ull); });
    EXPECT_TRUE(read.warned(4, "ClockProperties: Multiple ClockProperties records.")) << read.allWarnings();
    EXPECT_EQ(data.globalOffset, 7000u);
    EXPECT_DOUBLE_EQ(read.tables().properties.clockPeriod, 1e-3);
    // Resolution 0: no infinite period, a warning instead.
    data.definitionCallback("ClockProperties", [&] { return data.HandleClockProperties(0, 0, 50, ~0ull); });
    EXPECT_DOUBLE_EQ(read.tables().properties.clockPeriod, 1e-3);
    EXPECT_TRUE(read.warned(10, "Timer resolution 0 ignored"));
}

TEST(Otf2DefinitionsTest, ParadigmsSourceLocationsAndCallingContexts)
{
    Otf2ArchiveWriter w;
    baseArchive(w);
    w.paradigm({ .paradigm = Paradigm::Mpi,
        .name = "MPI",
        .paradigmClass = ParadigmClass::ThreadForkJoin,
        .properties = { { ParadigmProperty::CommNameTemplate, std::string("a{b}${id}"), ValueType::String },
            { ParadigmProperty::RmaOnly, uint64_t { 1 }, ValueType::Uint8 } } });
    w.region({ .id = 7, .name = "sample", .paradigm = Paradigm::Sampling });
    w.callingContext({ .id = 7, .region = 7 });
    w.callingContext({ .id = 8, .region = 0, .parent = 7 });
    w.callingContext({ .id = 9, .region = 0, .parent = 50 });
    const testsupport::TempDir dir;
    DefinitionRead read(w.write(dir.path()));
    Otf2Data& data = read.data();
    const Otf2Data::ParadigmNamingS& mpi = data.paradigmNamingRow(4);
    EXPECT_EQ(mpi.paradigmClass, 1);
    EXPECT_EQ(mpi.commNameTemplate, "a{{b}}{1}");
    EXPECT_EQ(mpi.interCommNameTemplate, "InterComm {1}");
    EXPECT_TRUE(mpi.rmaOnly);
    EXPECT_EQ(data.paradigmNamingRow(99).paradigmClass, 255);
    EXPECT_EQ(data.m_nextCallingContextId, 10u);
    // An undefined parent is reported and the context made a root, so the
    // tree can be built.
    EXPECT_TRUE(read.warned(6, "Parent calling context #50 of calling context #9 undefined")) << read.allWarnings();
    EXPECT_NO_THROW(read.session.definitions().finalize());
    EXPECT_EQ(data.callingContextRegions.at(8), 0u);
    EXPECT_TRUE(read.session.definitions().hasContext(7));

    EXPECT_EQ(data.paradigmName(4, Otf2Data::undefinedRef), "MPI");
    EXPECT_EQ(data.paradigmName(22, Otf2Data::undefinedRef), "UNKNOWN<22>");
    EXPECT_EQ(data.paradigmName(1, 123456), "");

    // No source file was met while reading the definitions, so a position
    // met afterwards has no room in the numbering and gets no id.
    EXPECT_EQ(data.m_sourceFileBound, 0u);
    EXPECT_EQ(data.sourceCodeLocationId(0, 10), -1);
    EXPECT_EQ(data.sourceCodeLocationId(0, 0), -1);
    EXPECT_EQ(data.sourceCodeLocationId(Otf2Data::undefinedRef, 3), -1);
}

struct TemplateCase {
    std::string nameTemplate, first, second, expected;
};

TEST(Otf2NameTemplatesTest, FormatFillsPlacesAndUndoublesBraces)
{
    const std::vector<TemplateCase> cases {
        { "{0} COMM {1}", "MPI", "3", "MPI COMM 3" },
        { "{1}-{0}", "a", "b", "b-a" },
        { "{0}{0}", "a", "", "aa" },
        { "", "a", "b", "" },
        { "{0}", "x{1}y", "7", "x7y" },
        { "{1}", "", "x{0}y", "x{0}y" },
        { "{1}", "", "{1}", "{1}" },
        { "{{0}}", "a", "", "{a}" },
        { "{{x}}", "", "", "{x}" },
        { "{{{{", "", "", "{{" },
        { "{{{", "", "", "{{" },
        { "}}}", "", "", "}}" },
        { "{2}", "", "", "{2}" },
        { "{0", "a", "", "{0" },
        { "{0}", "a{{b", "", "a{b" },
    };
    for (const TemplateCase& c : cases)
        EXPECT_EQ(formatNameTemplate(c.nameTemplate, c.first, c.second), c.expected) << c.nameTemplate;

    const std::vector<std::pair<std::string, std::string>> conversions { { "Comm ${id}", "Comm {1}" },
        { "a{b}${id}", "a{{b}}{1}" }, { "$[id]", "{1}" }, { "", "" } };
    for (auto [in, expected] : conversions) {
        convertNameTemplate(in);
        EXPECT_EQ(in, expected);
    }
}

TEST(Otf2DefinitionsTest, RealArchiveDefinesWhatItHolds)
{
    const fs::path anchor = testsupport::realOtf2Archive("ping-pong-otf2");
    if (anchor.empty())
        return;
    DefinitionRead read(anchor);
    ASSERT_EQ(read.status, OTF2_SUCCESS);
    EXPECT_EQ(read.definitionsRead, 533u);
    Otf2Data& data = read.data();
    EXPECT_EQ(data.m_regionRefs.size(), 235u);
    EXPECT_EQ(data.locationStates.size(), data.numberOfLocations);
    EXPECT_EQ(data.locationList.size(), data.nextLocationNumber);
    EXPECT_TRUE(data.hasClockProperties);
    EXPECT_FALSE(data.m_ioParadigms.empty());
    // Domains: one text per node, published as an attribute string.
    bool anyDomain = false;
    for (const auto& [ref, node] : data.systemTreeNodes)
        anyDomain = anyDomain || !node.domains.empty();
    EXPECT_TRUE(anyDomain);
    EXPECT_EQ(data.syntheticAttributes.count("System tree domain"), 1u);
    EXPECT_NE(data.m_commLocationsByParadigm.count(4), 0u);
    EXPECT_FALSE(data.m_communicators.empty());
    for (const Otf2Data::RegionS& region : data.m_regions)
        EXPECT_TRUE(read.session.definitions().hasFunction(static_cast<std::int32_t>(region.id))) << region.name;
    // A clean archive defines without definition warnings of its own.
    for (std::int32_t type : { 5, 6 })
        EXPECT_EQ(read.format.warnings().count(type), 0u) << read.allWarnings();
}

} // namespace

namespace {

TEST(Otf2DefinitionsTest, CollectiveAndRmaAtomicTypeNamesFollowTheNamedThreadTypes)
{
    Otf2ArchiveWriter w;
    baseArchive(w);
    const testsupport::TempDir dir;
    DefinitionRead read(w.write(dir.path()));
    Otf2Data& data = read.data();
    for (const char* name : { "FORK", "JOIN", "THREAD_CREATE", "THREAD_WAIT" })
        data.collectiveTypeIds.emplace(name, static_cast<std::int32_t>(data.collectiveTypeIds.size()));
    data.defineCollectiveTypes();
    data.defineRmaAtomicTypes();
    const auto& collectives = read.tables().collectiveTypes;
    EXPECT_EQ(collectives.at(4), "BARRIER");
    EXPECT_EQ(collectives.at(26), "DESTROY_HANDLE_AND_DEALLOCATE");
    EXPECT_EQ(collectives.count(27), 0u);
    const auto& messageTypes = read.tables().messageTypes.types();
    EXPECT_EQ(messageTypes.at(0).name, "RMA Atomic ACCUMULATE");
    EXPECT_EQ(messageTypes.at(7).kind, 4);
    EXPECT_EQ(messageTypes.at(-3).name, "RMA Put");
}

} // namespace

namespace {

TEST(Otf2DefinitionsTest, RmaWindowsAreGroupsOfTheirOwnUnlessTheParadigmIsRmaOnly)
{
    Otf2ArchiveWriter w;
    baseArchive(w);
    commSetup(w);
    w.comm({ .id = 0, .name = "c", .group = 1 });
    const testsupport::TempDir dir;
    DefinitionRead read(w.write(dir.path()));
    Otf2Data& data = read.data();
    auto defineWindow = [&](std::uint32_t self, std::uint32_t comm) {
        data.definitionCallback(
            "RmaWin", [&] { return data.HandleRmaWinDefinition(self, Otf2Data::undefinedRef, comm, 0); });
    };
    defineWindow(0, 0);
    const Otf2Data::CommunicatorS& communicator = *data.findCommunicator(0);
    ASSERT_EQ(data.m_rmaWindows.count(0), 1u);
    EXPECT_EQ(data.m_rmaWindows.at(0).name, "all WIN 0");
    EXPECT_NE(data.m_rmaWindows.at(0).storeId, communicator.storeId);
    EXPECT_EQ(communicator.children, std::vector<std::int32_t> { data.m_rmaWindows.at(0).storeId });

    data.paradigmNamingRow(OTF2_PARADIGM_MPI).rmaOnly = true;
    defineWindow(1, 0);
    EXPECT_EQ(data.m_rmaWindows.at(1).storeId, communicator.storeId);
    EXPECT_EQ(communicator.name, "all WIN 0");

    defineWindow(2, 44);
    EXPECT_TRUE(read.warned(6, "RmaWin: Undefined communicator #44"));
    EXPECT_EQ(data.m_rmaWindows.count(2), 0u);
}

} // namespace

namespace {

TEST(Otf2DefinitionsTest, IoParadigmsFilesAndHandles)
{
    Otf2ArchiveWriter w;
    baseArchive(w);
    commSetup(w);
    w.comm({ .id = 0, .name = "c", .group = 1 });
    const testsupport::TempDir dir;
    DefinitionRead read(w.write(dir.path()));
    Otf2Data& data = read.data();
    data.m_definitionsRead = false; // as while the definitions are read
    data.m_strings[1000] = "MPI-IO";
    data.m_strings[1001] = "/tmp/out/";
    data.m_strings[1002] = "C:\\data\\file";
    data.m_strings[1003] = "mpiio";
    auto define = [&](const char* record, auto handler) { data.definitionCallback(record, handler); };
    define("IoParadigm", [&] { return data.HandleIoParadigmDefinition(2, 1003, 1000, 1, 1); });
    define("IoRegularFile", [&] { return data.HandleIoFileDefinition(5, 1001, Otf2Data::undefinedRef, false); });
    define("IoRegularFile", [&] { return data.HandleIoFileDefinition(6, 1002, 77, false); });
    define("IoHandle", [&] { return data.HandleIoHandleDefinition(1, Otf2Data::undefinedRef, 5, 2, 0, 0, ~0u); });
    define("IoHandle", [&] { return data.HandleIoHandleDefinition(2, Otf2Data::undefinedRef, 5, 9, 0, 0, ~0u); });
    define("IoHandle", [&] { return data.HandleIoHandleDefinition(3, Otf2Data::undefinedRef, 6, 2, 0, 33, ~0u); });

    EXPECT_EQ(data.m_ioParadigms.at(2).name, "MPI I/O");
    EXPECT_EQ(data.m_ioFiles.at(5).kind, 2);
    EXPECT_EQ(data.m_ioFiles.at(6).kind, 1);
    EXPECT_TRUE(read.warned(6, "IoRegularFile: System tree parent #77 undefined"));
    ASSERT_EQ(data.m_ioHandles.count(1), 1u);
    EXPECT_EQ(data.m_ioHandles.at(1).communicator, data.findCommunicator(0)->storeId);
    EXPECT_EQ(data.m_ioHandles.count(2), 0u);
    EXPECT_TRUE(read.warned(6, "IoHandle: I/O paradigm unknown for handle #2"));
    EXPECT_TRUE(read.warned(6, "IoHandle: Invalid communicator #33"));
    EXPECT_EQ(data.m_ioParadigms.at(2).unnamedHandleCount, 2u);
    EXPECT_EQ(data.m_ioHandleRefLimit, 4u);
    EXPECT_EQ(data.m_ioFileRefLimit, 7u);
}

} // namespace

namespace {

TEST(Otf2DefinitionsTest, MarkersAreDefinedAndPlacedByScope)
{
    Otf2ArchiveWriter w;
    baseArchive(w);
    w.clockProperties({ .timerResolution = 1000, .globalOffset = 100, .traceLength = 1000 });
    const testsupport::TempDir dir;
    DefinitionRead read(w.write(dir.path()));
    Otf2Data& data = read.data();
    data.HandleDefMarker(3, "Build", "compile", OTF2_SEVERITY_HIGH);
    data.HandleDefMarker(4, "Build", "link", OTF2_SEVERITY_LOW);
    const MarkerStore& markers = read.session.markers();
    EXPECT_EQ(markers.groups().at(0), "Build");
    EXPECT_EQ(markers.groups().size(), 1u);

    data.HandleMarker(150, 20, 3, OTF2_MARKER_SCOPE_LOCATION, 0, "here");
    data.HandleMarker(150, 20, 3, OTF2_MARKER_SCOPE_LOCATION, 99, "nowhere");
    data.HandleMarker(150, ~0ull, 4, OTF2_MARKER_SCOPE_GLOBAL, 0, "long");
    data.HandleMarker(150, 0, 4, 9, 0, "odd scope");
    ASSERT_EQ(markers.markers().size(), 2u);
    EXPECT_DOUBLE_EQ(markers.markers()[0].time, 50.0);
    EXPECT_DOUBLE_EQ(markers.markers()[0].duration, 20.0);
    EXPECT_EQ(markers.markers()[0].scope, 0);
    EXPECT_DOUBLE_EQ(markers.markers()[1].duration, 950.0);
    EXPECT_EQ(markers.definitions().at(4).severity, 3);
    EXPECT_TRUE(read.warned(7, "Invalid location #99")) << read.allWarnings();
    EXPECT_TRUE(read.warned(7, "Invalid scope type 9"));
    // A duration beyond the trace is clamped to its end, never wrapped.
    EXPECT_TRUE(read.warned(10, "Timestamp above trace length"));
}

} // namespace
