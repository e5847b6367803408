// The session's definition tables, the trace store's definition operations
// and the session summary.

#include "TraceStoreTestSupport.h"

#include "worker/store/CounterIoDefinitions.h"
#include "worker/store/SessionSummary.h"
#include "worker/store/WorkerDefinitionTables.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tracestoretest::NullReader;
using tracestoretest::recordingSession;
using tracestoretest::Shipments;

TEST(CounterDefinitionsTest, FirstCounterAndLastGroupNameWinAndAssignmentsNeedACounter)
{
    Worker::CounterDefinitions counters;
    EXPECT_TRUE(counters.allCountersExcluded());
    counters.defineCounter(5, 1, "cycles", "#", 1, 1);
    counters.defineCounter(5, 2, "other", "s", 0, 0);
    counters.setGroupName(2, "first");
    counters.setGroupName(2, "second");
    counters.setAssignment(5, { 10, 11 });
    counters.setAssignment(6, { 12 });

    const Ctp::Context::CounterContext context = Worker::buildCountersContext(counters);
    ASSERT_EQ(context.counter.size(), 1u);
    const Ctp::Context::Counter& counter = context.counter.at(5);
    EXPECT_EQ(counter.name, "cycles");
    EXPECT_EQ(counter.unit, "#");
    EXPECT_EQ(counter.group, 1);
    EXPECT_EQ(counter.properties, 0x1200u);
    EXPECT_EQ(counter.assignments, (std::vector<std::int32_t> { 10, 11 }));
    EXPECT_EQ(context.group.at(2), "second");

    EXPECT_FALSE(counters.allCountersExcluded());
    counters.setExcluded(CompressedSet<int>::fromValues({ 5 }));
    EXPECT_TRUE(counters.allCountersExcluded());
}

TEST(CounterDefinitionsTest, FlagWordOfTimings)
{
    EXPECT_EQ(Worker::counterFlagWord({ -1, "", "", 0, 0, {} }), 0x400u);
    EXPECT_EQ(Worker::counterFlagWord({ -1, "", "", 2, 1, {} }), 0x200u);
    EXPECT_EQ(Worker::counterFlagWord({ -1, "", "", 3, 7, {} }), 0x1100u);
}

TEST(IoDefinitionsTest, FilePropertiesMergeWithoutReplacingAndRedefinitionClearsThem)
{
    Worker::IoDefinitions io;
    io.defineFile(3, "out.txt", 0, -1);
    io.setFileProperties(3, { { 1, 9.0 } });
    io.setFileProperties(3, { { 1, 2.0 }, { 3, 4.0 } });
    io.setFileProperties(4, { { 1, 1.0 } });
    EXPECT_EQ(io.files().at(3).attributes, (Ctp::Context::AttributeValues { { 1, 9.0 }, { 3, 4.0 } }));
    EXPECT_EQ(io.files().count(4), 0u);

    io.defineFile(3, "renamed.txt", 1, 2);
    EXPECT_EQ(io.files().at(3), (Ctp::Context::IoFile { "renamed.txt", 1, 2, {} }));
}

struct ParadigmCase {
    const char* name;
    // id, parallel, operating-system level
    std::vector<std::tuple<std::int32_t, bool, bool>> paradigms;
    // handle, paradigm, parent handle
    std::vector<std::tuple<std::int32_t, std::int32_t, std::int32_t>> handles;
    std::int32_t expected;
};

void PrintTo(const ParadigmCase& row, std::ostream* os)
{
    *os << row.name;
}

class DefaultParadigmTest : public testing::TestWithParam<ParadigmCase> { };

TEST_P(DefaultParadigmTest, Choice)
{
    const ParadigmCase& row = GetParam();
    Worker::IoDefinitions io;
    for (const auto& [id, parallel, system] : row.paradigms)
        io.defineParadigm(id, std::to_string(id), parallel, system);
    const AttributeDefinitions attributes;
    IoEventStore store(attributes);
    for (const auto& [handle, paradigm, parent] : row.handles)
        store.defineHandle({ handle, "h", -1, paradigm, -1, parent });
    EXPECT_EQ(Worker::buildFileIoContext(io, store).defaultParadigm, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DefaultParadigmTest,
    testing::Values(
        // Every handle of the system paradigm 0 sits on a handle of the parallel paradigm 1.
        ParadigmCase { "ParallelOverSystem", { { 0, false, true }, { 1, true, false } },
            { { 10, 1, -1 }, { 11, 1, -1 }, { 20, 0, 10 }, { 21, 0, 11 } }, 1 },
        ParadigmCase { "NoHandles", { { 0, false, true }, { 1, true, false } }, {}, 0 },
        ParadigmCase { "SingleSerial", { { 4, false, false } }, { { 1, 4, -1 } }, 4 },
        ParadigmCase { "SerialNextToSystem", { { 0, false, true }, { 3, false, false } }, { { 1, 3, -1 } }, 0 },
        ParadigmCase { "Nothing", {}, {}, -1 }),
    [](const testing::TestParamInfo<ParadigmCase>& info) { return info.param.name; });

TEST(MessageTypeTableTest, PredefinedTypesCannotBeRedefined)
{
    Worker::MessageTypeTable table;
    EXPECT_FALSE(table.defineType(-2, 4, "Atomic"));
    EXPECT_TRUE(table.defineType(-10, 4, "RMA Atomic SWAP"));
    const AttributeDefinitions attributes;
    MessageStore messages { attributes };
    const Ctp::Context::MessageContext context = Worker::buildMessagesContext(table, messages);
    EXPECT_EQ(context.types.at(-2), (Ctp::Context::MessageType { 1, "Point to point" }));
    EXPECT_EQ(context.types.at(-3), (Ctp::Context::MessageType { 2, "RMA Put" }));
    EXPECT_EQ(context.types.at(-4), (Ctp::Context::MessageType { 3, "RMA Get" }));
    EXPECT_EQ(context.types.at(-10), (Ctp::Context::MessageType { 4, "RMA Atomic SWAP" }));
}

TEST(LocationsContextTest, GroupsAreLeftOutAndRepresentativesGetEntries)
{
    LocationTable table;
    table.setRepresentative(5, 6);
    table.entry(table.indexOf(7)).groupFlag = 1;
    table.entry(table.indexOf(8)).type = 1;
    const Ctp::Context::LocationContext context = Worker::buildLocationsContext(table, { { 8, { { 3, 1.5 } } } });
    ASSERT_EQ(context.locations.size(), 3u);
    EXPECT_EQ(context.locations.at(5).name, "Thread 5");
    EXPECT_EQ(context.locations.at(5).representative, 6);
    EXPECT_EQ(context.locations.at(6).name, "Thread 6");
    EXPECT_TRUE(context.locations.at(5).attributes.empty());
    EXPECT_EQ(context.locations.at(8).attributes, (Ctp::Context::AttributeValues { { 3, 1.5 } }));
}

// The context's location type says "GPU location" (1) or not (0), whatever
// number the reader gave the kind of location.
struct LocationKindCase {
    const char* name;
    std::int32_t readerType;
    bool placedOnADevice;
    std::int32_t contextType;
};

void PrintTo(const LocationKindCase& row, std::ostream* out)
{
    *out << row.name;
}

class LocationKindTest : public testing::TestWithParam<LocationKindCase> { };

TEST_P(LocationKindTest, OnlyAcceleratorStreamsAreGpuLocations)
{
    LocationTable table;
    table.entry(table.indexOf(4)).type = GetParam().readerType;
    if (GetParam().placedOnADevice)
        table.setGroupingPair(4, { 10, 20 });
    const Ctp::Context::LocationContext context = Worker::buildLocationsContext(table, {});
    EXPECT_EQ(context.locations.at(4).type, GetParam().contextType);
}

INSTANTIATE_TEST_SUITE_P(Kinds, LocationKindTest,
    testing::Values(LocationKindCase { "Unknown", 0, false, 0 }, LocationKindCase { "CpuThread", 1, false, 0 },
        LocationKindCase { "AcceleratorStream", 2, false, 1 }, LocationKindCase { "PlacedStream", 2, true, 1 },
        LocationKindCase { "Metric", 3, false, 0 },
        // A reader that leaves the kind unset but groups the location as a
        // device's stream.
        LocationKindCase { "GroupedWithoutKind", 0, true, 1 }),
    [](const testing::TestParamInfo<LocationKindCase>& info) { return std::string(info.param.name); });

class TraceStoreDefinitionsTest : public testing::Test {
protected:
    Shipments shipments;
    std::unique_ptr<Worker::Session> session = recordingSession(1, 0, shipments);
    NullReader reader { session.get() };
    const Worker::WorkerDefinitionTables& tables() const { return session->definitionTables(); }
};

TEST_F(TraceStoreDefinitionsTest, AFreshSessionHasTheInitialProperties)
{
    EXPECT_FALSE(reader.hasTimeRange());
    EXPECT_EQ(tables().properties.clockPeriod, 1e-10);
    EXPECT_EQ(tables().properties.startUnixTime, -1.0);
    EXPECT_EQ(tables().messageTypes.types().size(), 3u);
    EXPECT_FALSE(session->isAborted());
    EXPECT_EQ(session->traceFormat(), nullptr);
    EXPECT_EQ(&session->stateDatabase(), static_cast<TdbState*>(&session->stackDatabase()));
    EXPECT_EQ(session->traceTimeRange(), std::make_pair(-1.0, -1.0));
}

TEST_F(TraceStoreDefinitionsTest, PropertiesAndRedefinitions)
{
    reader.addTraceFeature(4);
    reader.addTraceFeature(4);
    EXPECT_EQ(tables().properties.traceFeatures, (std::set<std::int32_t> { 4 }));

    reader.setTimeRange(1.0, 2.0);
    reader.setTimeRange(10.0, 20.0);
    EXPECT_TRUE(reader.hasTimeRange());
    EXPECT_EQ(session->traceTimeRange(), std::make_pair(10.0, 20.0));
    EXPECT_EQ(session->traceData().startTime, 10.0);

    reader.defineCollectiveType(2, "Allreduce");
    reader.defineCollectiveType(2, "Barrier");
    EXPECT_EQ(tables().collectiveTypes.at(2), "Allreduce");
    reader.defineStateGroup(1, "MPI");
    reader.defineStateGroup(1, "Application");
    EXPECT_EQ(tables().stateGroups.at(1), "Application");
    EXPECT_EQ(session->definitions().groupName(1), "Application");

    reader.defineAttributeString(3, "alpha");
    EXPECT_EQ(reader.attributeString(3), std::optional<std::string>("alpha"));
    EXPECT_EQ(reader.attributeString(4), std::nullopt);

    reader.defineAttribute(7, 2, 1, "weight", "a weight");
    reader.defineAttribute(7, 0, 3, "count", "a count");
    EXPECT_EQ(tables().attributes.at(7), (Ctp::Context::Attribute { 0, 3, "count", "a count" }));
    EXPECT_TRUE(session->traceData().attributes.hasValueType(7, 0));
}

TEST_F(TraceStoreDefinitionsTest, LocationGroupRedefinitionKeepsAStoredTypeForZero)
{
    reader.defineLocationGroup(2000, { "world", 2, -1, { 1, 2 }, {}, {} });
    reader.defineLocationGroup(2000, { "renamed", 0, -1, { 1, 2, 3 }, {}, {} });
    const Ctp::Context::LocationGroup& group = tables().locationGroups.groups.at(2000);
    EXPECT_EQ(group.name, "renamed");
    EXPECT_EQ(group.type, 2);
    EXPECT_EQ(group.members, (std::vector<std::int32_t> { 1, 2, 3 }));
    EXPECT_TRUE(tables().ownedLocationGroups.contains(2000));
    EXPECT_EQ(&reader.ensureCommunicator(2000), &session->definitionTables().locationGroups.groups.at(2000));
    reader.ensureCommunicator(2001);
    EXPECT_EQ(tables().locationGroups.groups.count(2001), 1u);
}

TEST(TraceStoreOwnerTest, CommentsOnlyOnTheMasterAndForeignIoEventsTravelWithTheirHandle)
{
    Shipments shipments;
    auto session = recordingSession(4, 1, shipments);
    NullReader reader(session.get());
    reader.addComment("note");
    EXPECT_TRUE(session->definitionTables().properties.comments.empty());

    std::int32_t foreign = 0;
    while (reader.ownsLocation(foreign))
        ++foreign;
    UniFmtTypes::IoEvent event;
    event.location = foreign;
    event.handle = 9;
    event.handleDefinition = UniFmtTypes::IoHandleDefinition { 9, "out.txt", 3, 1, -1, -1 };
    reader.addIoEvent(event);
    EXPECT_TRUE(session->ioEvents().handles().empty());
    const auto& queued = reader.outgoingEvents().at(reader.ownerOf(foreign)).ioEvents;
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].handleDefinition, event.handleDefinition);

    reader.disableIoEvents();
    reader.addIoEvent(event);
    EXPECT_EQ(reader.outgoingEvents().at(reader.ownerOf(foreign)).ioEvents.size(), 1u);
}

TEST_F(TraceStoreDefinitionsTest, SummaryRangeIsFixedOnceTheStoresGiveOne)
{
    EXPECT_EQ(session->traceTimeRange(), std::make_pair(-1.0, -1.0));
    // The summaries read the counter store, which the end of reading fills.
    session->counters().defineCounter(3, -1, "c", "#", 0, 1);
    Worker::addCounterSample(session->counters(), { 1, 4.0, 3, 1.0, true });
    Worker::addCounterSample(session->counters(), { 1, 2.0, 3, 1.0, true });
    EXPECT_EQ(session->traceTimeRange(), std::make_pair(2.0, 4.0));
    Worker::addCounterSample(session->counters(), { 1, 12.0, 3, 1.0, true });
    EXPECT_EQ(session->traceTimeRange(), std::make_pair(2.0, 4.0));
    EXPECT_EQ(session->eventCounts().counter, 3u);
}

TEST(SessionSummaryTest, CombinedRangesWidenAndSkipNotANumber)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Worker::combineTimeRanges({ std::nullopt, std::pair { 2.0, 8.0 }, std::pair { 1.0, 5.0 } }),
        std::make_optional(std::pair { 1.0, 8.0 }));
    EXPECT_EQ(Worker::combineTimeRanges({ std::pair { nan, 3.0 } }), std::nullopt);
    EXPECT_EQ(Worker::combineTimeRanges({}), std::nullopt);
}

TEST_F(TraceStoreDefinitionsTest, StatesCountBothDatabaseForms)
{
    reader.defineFunction(1, FunctionDefinition { "main", "main", -1, -1 });
    reader.defineLocation(1, "thread");
    reader.finishDefinitions();
    reader.addStackStateEvent({ 1, 1.0, 1, -1, {} });
    reader.addStackStateEvent({ 1, 2.0, -1, -1, {} });
    reader.defineCallingContext(5, 1, -1, false, -1);
    reader.addTreeStateEvent({ 1, 1.0, 5, UniFmtTypes::TreeStateEvent::enterKind, {} });
    const Ctp::Context::EventCounts counts = session->eventCounts();
    EXPECT_EQ(counts.states, session->stackDatabase().eventCount() + session->treeDatabase().eventCount());
    EXPECT_GT(session->treeDatabase().eventCount(), 0u);
    EXPECT_GT(session->stackDatabase().eventCount(), 0u);
    // A calling-context trace with an enter reports feature 1.
    EXPECT_TRUE(session->traceFeatures().contains(1));
}

} // namespace
