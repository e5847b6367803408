// The context model from hand-built wire contexts: the eight derivation
// steps, postRun, the lookups and the merge of another trace's context.

#include "query/context/ContextDerivation.h"
#include "query/context/ContextData.h"
#include "query/context/ContextMerge.h"
#include "query/context/OpenTraceWarnings.h"

#include "serialization/TraceContext.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Wire = Stp::TraceContext;

ContextData derive(const Wire& wire)
{
    ContextData context;
    deriveContextData(context, wire);
    return context;
}

void addLocation(Wire& wire, int id, std::string name, int parent, int representative = -2)
{
    wire.locations.locations[id] = { std::move(name), 0, parent, representative == -2 ? id : representative, {} };
}

template <typename Map> QStringList namesInOrder(const QList<int>& ids, const Map& table)
{
    QStringList names;
    for (const int id : ids)
        names << table.value(id).name;
    return names;
}

// ------------------------------------------------------------------- names

struct NameCase {
    std::vector<std::pair<int, std::string>> entries;
    std::vector<std::pair<int, std::string>> expected;
};

class DisambiguateNamesTest : public ::testing::TestWithParam<NameCase> { };

TEST_P(DisambiguateNamesTest, OnlyNamesSharedByThreeOrMoreGetTheirIds)
{
    QHash<std::int32_t, QString> table;
    for (const auto& [id, name] : GetParam().entries)
        table.insert(id, QString::fromStdString(name));
    disambiguateNames(table, [](QString& name) -> QString& { return name; });
    for (const auto& [id, name] : GetParam().expected)
        EXPECT_EQ(table.value(id).toStdString(), name) << id;
}

INSTANTIATE_TEST_SUITE_P(Rows, DisambiguateNamesTest,
    ::testing::Values(NameCase { { { 1, "a" }, { 2, "a" }, { 3, "b" } }, { { 1, "a" }, { 2, "a" }, { 3, "b" } } },
        NameCase { { { 4, "a" }, { 9, "a" }, { 12, "a" } }, { { 4, "a (4)" }, { 9, "a (9)" }, { 12, "a (12)" } } },
        NameCase { { { -3, "x" }, { 1, "x" }, { 2, "x" } }, { { -3, "x (-3)" } } },
        NameCase { { { 1, "" }, { 2, "" }, { 3, "" } }, { { 1, " (1)" } } }));

TEST(WireText, EndsAtTheFirstZeroByte)
{
    EXPECT_EQ(wireText(std::string("ab\0cd", 5)), QStringLiteral("ab"));
    EXPECT_EQ(wireText("grüße"), QStringLiteral("grüße"));
}

// --------------------------------------------------------------- processes

TEST(ProcessContext, HierarchyRepresentativesAndNaturalOrder)
{
    Wire wire;
    addLocation(wire, 5, "rank 10", 5);
    addLocation(wire, 7, "rank 9", 5);
    addLocation(wire, 6, "rank 1", 5);
    addLocation(wire, 3, "GPU CUDA[0]", 3, 1);
    addLocation(wire, 1, "Pthread 3", 1);
    const ContextData context = derive(wire);
    EXPECT_EQ(context.rootProcess.children, (QList<int> { 1, 3, 5 }));
    EXPECT_EQ(context.processes.value(5).children, (QList<int> { 6, 7 }));
    EXPECT_EQ(namesInOrder(context.processIdsByName, context.processes),
        (QStringList { "GPU CUDA[0]", "Pthread 3", "rank 1", "rank 9", "rank 10" }));
    EXPECT_EQ(context.processIds, (QList<int> { 1, 3, 5, 6, 7 }));
    EXPECT_TRUE(context.hasCudaLocations);
    EXPECT_TRUE(context.hasThreadLocations);
    EXPECT_TRUE(context.processes.value(3).hasRepresentative);
    EXPECT_EQ(context.processes.value(1).represented, (QList<int> { 3 }));
    EXPECT_EQ(context.representativeOf.value(3), 1);
    EXPECT_FALSE(context.representativeOf.contains(5));
}

TEST(ProcessContext, GroupsExpandOneLevelAndInheritParadigms)
{
    Wire wire;
    for (const int id : { 10, 11, 20, 21 })
        addLocation(wire, id, "loc " + std::to_string(id), id);
    auto& groups = wire.locationGroups.groups;
    groups[1] = { "MPI", 2, 2, { 10, 2, 11 }, { 3 }, {} };
    groups[2] = { "inner", 0, -1, { 20, 21 }, {}, {} };
    groups[3] = { "A", 0, -1, {}, { 4 }, {} };
    groups[4] = { "B", 0, -1, {}, {}, {} };
    wire.locationGroups.paradigms[2] = "MPI";
    wire.collectiveCommunicators = { 3 };
    wire.messages.communicators = { 4 };
    const ContextData context = derive(wire);
    EXPECT_EQ(context.locationGroups.value(1).members, (QList<int> { 10, 20, 21, 11 }));
    EXPECT_EQ(context.typeTwoGroupIds, (QSet<int> { 1 }));
    EXPECT_EQ(context.inheritedParadigms.value(3), 2);
    EXPECT_EQ(context.inheritedParadigms.value(4), 2);
    ASSERT_TRUE(context.collectiveCommunicatorsByParadigm.contains(2));
    EXPECT_EQ(context.collectiveCommunicatorsByParadigm.value(2).name, QStringLiteral("MPI"));
    EXPECT_EQ(context.collectiveCommunicatorsByParadigm.value(2).communicators, (std::set<int> { 3 }));
    EXPECT_EQ(context.messageCommunicatorsByParadigm.value(2).communicators, (std::set<int> { 4 }));
    EXPECT_EQ(context.messageCommunicatorIdsByName, (QList<int> { 4 }));
    EXPECT_EQ(namesInOrder(context.locationGroupIdsByName, context.locationGroups),
        (QStringList { "A", "B", "MPI", "inner" }));

    // Lookups over the hierarchy.
    EXPECT_EQ(context.parentGroupOf(1, 4), 3);
    EXPECT_EQ(context.parentGroupOf(1, 1), -1);
    std::map<int, QString> levels;
    EXPECT_EQ(context.collectGroupLevels(1, levels), 2);
    EXPECT_EQ(levels, (std::map<int, QString> { { 0, "MPI" }, { 1, "A" }, { 2, "B" } }));
    std::map<int, QList<int>> byLevel;
    context.collectLocationsByGroupLevel(1, 0, byLevel);
    EXPECT_EQ(byLevel, (std::map<int, QList<int>> { { 1, { 10, 20, 21, 11 } } }));
}

TEST(ContextData, GroupLevelsKeepTheCommonPrefix)
{
    ContextData context;
    context.locationGroups.insert(1, { "root", -1, {}, { 2, 3 }, {}, false });
    context.locationGroups.insert(2, { "node", -1, {}, {}, {}, false });
    context.locationGroups.insert(3, { "nose", -1, {}, {}, {}, false });
    std::map<int, QString> levels;
    EXPECT_EQ(context.collectGroupLevels(1, levels), 1);
    EXPECT_EQ(levels.at(1), QStringLiteral("no*"));
}

// ---------------------------------------------------------- other tables

TEST(TraceContext, TimesIdentityAndAttributes)
{
    Wire wire;
    wire.startTime = 5.0;
    wire.stopTime = 5.0;
    wire.traceId = 4294967295u;
    wire.startUnixTime = 0.0;
    wire.attributes.attributeStrings = { { 7, "shared memory" } };
    wire.attributes.attributes[1] = { 7, 0, "System tree domain", "" };
    wire.sourceCodeLocations.files[2] = "/home/u/a/b.c";
    wire.sourceCodeLocations.sourceCodeLocations[9] = { 2, 7 };
    wire.sourceCodeLocations.sourceCodeLocations[10] = { 2, 0 };
    const ContextData context = derive(wire);
    EXPECT_EQ(context.startTime, 5.0);
    EXPECT_EQ(context.stopTime, 6.0);
    EXPECT_EQ(context.loadedStopTime, 6.0);
    EXPECT_EQ(context.traceId, QStringLiteral("4294967295"));
    ASSERT_TRUE(context.startUnixTime.has_value());
    EXPECT_TRUE(context.isSharedMemoryDomain({ { 1, 7.0 } }));
    EXPECT_FALSE(context.isSharedMemoryDomain({ { 1, 8.0 } }));
    EXPECT_EQ(context.sourceLocationText(9), QStringLiteral("b.c:7"));
    EXPECT_EQ(context.sourceLocationText(10), QStringLiteral("Unknown"));
    EXPECT_EQ(context.sourceLocationText(-1), QStringLiteral("Unknown"));
}

TEST(TraceContext, MissingTimesGiveMinusOneToZero)
{
    const ContextData context = derive(Wire {});
    EXPECT_EQ(context.startTime, -1.0);
    EXPECT_EQ(context.stopTime, 0.0);
    EXPECT_FALSE(context.startUnixTime.has_value());
}

TEST(FunctionContext, GroupsAndSuffixes)
{
    Wire wire;
    wire.states.groups = { { 1, "MPI" }, { 2, "unused" } };
    for (const int id : { 10, 11, 12 })
        wire.states.states[id] = { "MPI_Send", "", 1, -1 };
    wire.states.states[13] = { "orphan", "", -1, -1 };
    const ContextData context = derive(wire);
    EXPECT_EQ(context.states.value(10).name, QStringLiteral("MPI_Send (10)"));
    EXPECT_EQ(context.states.value(10).nameBytes, QByteArray("MPI_Send"));
    EXPECT_EQ(context.stateGroups.value(1).states, (QSet<int> { 10, 11, 12 }));
    EXPECT_TRUE(context.stateGroups.value(2).states.isEmpty());
    EXPECT_EQ(context.stateGroups.value(-1).states, (QSet<int> { 13 }));
}

TEST(FileIoContext, PathsOrderHandlesAndDefaultParadigm)
{
    Wire wire;
    auto& io = wire.fileIo;
    io.files[1] = { "file10.dat", 1, -1, {} };
    io.files[2] = { "file9.dat", 1, -1, {} };
    io.files[3] = { "file1.dat", 1, -1, {} };
    io.files[4] = { "/scratch/run", 2, -1, {} };
    io.files[5] = { "C:\\data", 2, -1, {} };
    io.files[6] = { "out", 2, -1, {} };
    io.files[7] = { "a\\b/c", 5, -1, {} };
    io.handles[4] = { "h", -1, -1, -1, -1 };
    io.handles[7] = { "h7", -1, -1, -1, 4 };
    io.handles[9] = { "h9", -1, -1, -1, 4 };
    io.paradigms = { { 3, "POSIX I/O" }, { 1, "MPI I/O" } };
    const ContextData context = derive(wire);
    EXPECT_EQ(context.ioFiles.value(4).path, QStringLiteral("/scratch/run/"));
    EXPECT_EQ(context.ioFiles.value(5).path, QStringLiteral("C:\\data\\"));
    EXPECT_EQ(context.ioFiles.value(6).path, QStringLiteral("out/"));
    EXPECT_EQ(context.ioFiles.value(7).type, ContextData::IOFile::Unknown);
    EXPECT_EQ(context.ioFilePaths,
        (QStringList { "/scratch/run/", "C:\\data\\", "a\\b/c", "file1.dat", "file9.dat", "file10.dat", "out/" }));
    QList<int> children = context.ioHandles.value(4).children;
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, (QList<int> { 7, 9 }));
    EXPECT_EQ(context.defaultIoParadigm, 1);
}

TEST(CounterContext, UnitsAssignmentsAndOrder)
{
    Wire wire;
    for (const int id : { 0, 1, 2, 3 })
        addLocation(wire, id, "l", id);
    wire.counters.group[1] = "PAPI";
    wire.counters.counter[1] = { "L2 misses", "bytes", 0x1000, 1, { 7, 3, 5 } };
    wire.counters.counter[2] = { "L10 misses", "", 0x1000, 4, {} };
    wire.counters.counter[3] = { "L1 misses", "bytes", 0, 1, {} };
    const ContextData context = derive(wire);
    EXPECT_EQ(context.counters.at(1).unit, QStringLiteral("bytes/s"));
    EXPECT_EQ(context.counters.at(2).unit, QString());
    EXPECT_EQ(context.counters.at(3).unit, QStringLiteral("bytes"));
    EXPECT_EQ(context.counters.at(1).locations, (QList<int> { 3, 5, 7 }));
    EXPECT_EQ(context.counters.at(3).locations, (QList<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(context.counterGroups.value(1).counters, (QSet<int> { 1, 3 }));
    EXPECT_EQ(context.counterIdsByName, (QList<int> { 3, 1, 2 }));
}

TEST(MessageContext, TagsAndCommunicators)
{
    Wire wire;
    wire.messages.tags = { 1, 2, 3, 7 };
    wire.messages.communicators = { 4 };
    wire.collectiveCommunicators = { 4 };
    wire.messageTagNames[9] = "named";
    const ContextData context = derive(wire);
    EXPECT_EQ(context.messageTags.toTupleList(), (std::vector<int> { 1, 3, 7, 7 }));
    EXPECT_TRUE(context.messageCommunicators.contains(4));
    EXPECT_TRUE(context.collectiveCommunicators.contains(4));
    EXPECT_FALSE(context.messageTags.contains(9));
    EXPECT_EQ(context.messageTagNames.at(9), "named");
}

TEST(MarkerContext, NaturalOrderOfDescriptionsIsStable)
{
    Wire wire;
    const std::vector<std::pair<double, std::string>> occurrences { { 1, "step 10" }, { 2, "step 2" }, { 3, "step 1" },
        { 4, "a7" }, { 5, "a07" }, { 6, "B" }, { 7, "" }, { 8, "7x" } };
    for (const auto& [time, text] : occurrences)
        wire.markers.occurrences.insert({ time, 0.0, -1, 1, text });
    const ContextData context = derive(wire);
    QStringList order;
    for (const ContextData::Marker& marker : context.markers)
        order << marker.description;
    EXPECT_EQ(order, (QStringList { "", "7x", "B", "a7", "a07", "step 1", "step 2", "step 10" }));
}

TEST(ContextData, TimeOffsetMovesByTheChange)
{
    ContextData context;
    context.startTime = 10;
    context.stopTime = 20;
    context.loadedStartTime = 10;
    context.markers.push_back({ 15.0, -1, 0, {}, 0.0, false, 0 });
    ContextData copy = context;
    copy.setTimeOffset(2);
    copy.setTimeOffset(5);
    EXPECT_EQ(copy.startTime, 15.0);
    EXPECT_EQ(copy.markers.front().time, 20.0);
    EXPECT_EQ(copy.loadedStartTime, 10.0);
    EXPECT_EQ(context.markers.front().time, 15.0); // the original is untouched
}

// ------------------------------------------------------------------ merge

TEST(ContextMerge, FunctionsCountersMarkersAndParadigms)
{
    ContextData merged;
    ContextData first;
    first.states.insert(7, { "main", "main", "", 3, -1 });
    first.states.insert(8, { "MPI_Send", "MPI_Send", "", 4, -1 });
    first.stateGroups.insert(3, { "Application", {} });
    first.stateGroups.insert(4, { "MPI", {} });
    first.counters[1] = { "PAPI_TOT_CYC", -1, "", 0, {} };
    first.clockPeriod = 0.001;
    first.markers.push_back({ 2000.0, -1, 0, "m", 0.0, false, 0 });
    first.markers.push_back({ -5.0, -1, 0, "early", 0.0, false, 0 });
    first.eventCounts = { 100, 1, 2, 3, 4, 5 };
    merged.appendData(first);

    ContextData second;
    second.states.insert(1, { "main", "main", "", 1, -1 });
    second.states.insert(2, { "solve", "solve", "", 1, -1 });
    second.stateGroups.insert(1, { "Application", {} });
    second.counters[1] = { "PAPI_TOT_CYC", -1, "", 0, {} };
    second.counters[2] = { "PAPI_L2_DCM", -1, "", 0, {} };
    second.eventCounts = { 50, 1, 1, 1, 1, 1 };
    merged.appendData(second);

    EXPECT_EQ(merged.states.size(), 3);
    const auto solve = std::find_if(
        merged.states.cbegin(), merged.states.cend(), [](const ContextData::State& s) { return s.name == "solve"; });
    ASSERT_NE(solve, merged.states.cend());
    EXPECT_EQ(solve.key(), 3);
    EXPECT_EQ(merged.stateGroups.value(solve->group).name, QStringLiteral("Application"));
    EXPECT_EQ(merged.counters.size(), 2u);
    QStringList counterNames;
    for (const int id : merged.counterIdsByName)
        counterNames << merged.counters.at(id).name;
    EXPECT_EQ(counterNames, (QStringList { "PAPI_L2_DCM", "PAPI_TOT_CYC" }));
    ASSERT_EQ(merged.markers.size(), 1);
    EXPECT_DOUBLE_EQ(merged.markers.front().time, 2.0);
    EXPECT_EQ(merged.eventCounts.totalInTrace, 0u);
    EXPECT_EQ(merged.eventCounts.stateEvents, 2u);
    EXPECT_EQ(merged.clockPeriod, 1.0);
}

// A paradigm of a new name never takes the id of one already there.
TEST(ContextMerge, IoParadigmsKeepEveryExistingEntry)
{
    ContextData target;
    target.ioParadigms.insert(0, { "POSIX", {} });
    target.ioParadigms.insert(2, { "ISO C", {} });
    ContextData other;
    other.ioParadigms.insert(0, { "POSIX", {} });
    other.ioParadigms.insert(1, { "MPI-IO", {} });
    target.appendData(other);
    EXPECT_EQ(target.ioParadigms.size(), 3);
    EXPECT_EQ(target.ioParadigms.value(2).name, QStringLiteral("ISO C"));
    EXPECT_EQ(target.ioParadigms.value(3).name, QStringLiteral("MPI-IO"));
}

TEST(ContextMerge, DefinitionTablesMergeByContent)
{
    ContextData target;
    target.markerDefinitions.insert(1, { "Warning", 1, 0 });
    target.markerGroups.insert(1, "Group A");
    ContextData source;
    source.markerDefinitions.insert(1, { "Warning", 5, 0 });
    source.markerDefinitions.insert(2, { "Error", 6, 0 });
    source.markerGroups = { { 5, "Group A" }, { 6, "Group B" } };
    source.messageTypes.insert(1, { 2, "Send" });
    target.messageTypes.insert(4, { 1, "Send" });
    source.collectives = { { 1, "MPI_Reduce" }, { 5, "MPI_Allreduce" } };
    target.collectives = { { 1, "MPI_Bcast" }, { 2, "MPI_Reduce" } };
    source.locationGroups.insert(9, { "comm", -1, {}, {}, {}, false });
    source.messageCommunicators.insert(9);
    target.appendData(source);
    EXPECT_EQ(target.markerDefinitions.size(), 2);
    EXPECT_EQ(target.markerDefinitions.value(2).name, QStringLiteral("Error"));
    EXPECT_EQ(target.markerGroups.value(target.markerDefinitions.value(2).group), QStringLiteral("Group B"));
    EXPECT_EQ(target.messageTypes.size(), 1);
    EXPECT_EQ(target.collectives.value(3), QStringLiteral("MPI_Allreduce"));
    EXPECT_TRUE(target.collectiveTypesUsed.contains(3));
    EXPECT_EQ(target.locationGroups.value(1).name, QStringLiteral("comm"));
    EXPECT_TRUE(target.messageCommunicators.contains(1));
    EXPECT_EQ(target.messageCommunicatorIdsByName, (QList<int> { 1 }));
}

// ----------------------------------------------------- warnings by text

TEST(OpenTraceWarnings, CountsByText)
{
    const QMap<QString, std::uint64_t> byText
        = openTraceWarningsByText(std::map<std::int32_t, std::uint64_t> { { 0, 2 }, { 3, 12 }, { 16, 1 }, { 42, 5 } });
    EXPECT_EQ(byText.value(QString()), 2u);
    EXPECT_EQ(byText.value(QStringLiteral("Record order corrupted")), 12u);
    EXPECT_EQ(byText.value(QStringLiteral("Unknown records in trace file. Please update Orvane")), 1u);
    EXPECT_EQ(byText.value(QStringLiteral("Code 42")), 5u);
    EXPECT_TRUE(openTraceWarningsByText(std::map<std::int32_t, std::uint64_t> {}).isEmpty());
}

} // namespace
