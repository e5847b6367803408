// Event attributes of the OTF2 reader, and what the definition load adds
// around the archive's definitions: the reader's I/O kinds and flags, its
// first synthetic attributes, counter assignments and I/O file properties.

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
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace otf2test;
using namespace otf2loadtest;
using Loaded = LoadedWorker;

std::string describe(const WarningTable& table)
{
    std::string out;
    for (const auto& [type, texts] : table)
        for (const auto& [text, entry] : texts) {
            out += std::to_string(type) + ": " + text + "\n";
            for (const WarningDetail& detail : entry.details)
                out += "    " + detail.description + "\n";
        }
    return out;
}

std::uint32_t stringRefOf(const Otf2Data& data, const std::string& text)
{
    for (const auto& [ref, value] : data.m_strings)
        if (value == text)
            return ref;
    ADD_FAILURE() << "no string " << text;
    return Otf2Data::undefinedRef;
}

std::int32_t storeAttribute(const Otf2Data& data, std::uint32_t ref)
{
    auto found = data.m_attributes.find(ref);
    if (found == data.m_attributes.end()) {
        ADD_FAILURE() << "attribute #" << ref << " not given to the trace store";
        return -1;
    }
    return found->second;
}

// An attribute list that frees itself.
struct AttributeList {
    OTF2_AttributeList* list = OTF2_AttributeList_New();
    ~AttributeList() { OTF2_AttributeList_Delete(list); }
    AttributeList& add(std::uint32_t ref, OTF2_Type type, OTF2_AttributeValue value)
    {
        EXPECT_EQ(OTF2_AttributeList_AddAttribute(list, ref, type, value), OTF2_SUCCESS);
        return *this;
    }
};

OTF2_AttributeValue u64(std::uint64_t v)
{
    OTF2_AttributeValue value {};
    value.uint64 = v;
    return value;
}

OTF2_AttributeValue u32(std::uint32_t v)
{
    OTF2_AttributeValue value {};
    value.uint32 = v;
    return value;
}

// One process with a thread and a metric location, attributes of several
// kinds and the call-site pair.
Otf2ArchiveWriter attributeArchive()
{
    Otf2ArchiveWriter w;
    w.clockProperties({ .timerResolution = 1000, .globalOffset = 0, .traceLength = 1000 });
    w.attribute({ .id = 3, .name = "COUNT", .type = ValueType::Uint64 });
    w.attribute({ .id = 4, .name = "NAME", .type = ValueType::String });
    w.attribute({ .id = 5, .name = "PEER", .type = ValueType::Location });
    w.attribute({ .id = 6, .name = "OTHER", .type = ValueType::Uint32 });
    w.attribute({ .id = 7, .name = "OTF2::CALLSITE_REGION", .type = ValueType::Region });
    w.attribute({ .id = 8, .name = "OTF2::CALLSITE_LINE", .type = ValueType::Uint32 });
    w.locationGroup({ .id = 0, .name = "MPI Rank 0" });
    w.location({ .id = 0, .name = "Master thread", .group = 0 });
    w.location({ .id = 1, .name = "Metrics", .type = LocationType::Metric, .group = 0 });
    w.region({ .id = 1, .name = "main", .sourceFile = "main.c", .beginLine = 10, .endLine = 20 });
    w.region({ .id = 2, .name = "work" });
    return w;
}

TEST(Otf2EventAttributesTest, EntersAndLeavesCarryTheirAttributes)
{
    TempDir dir;
    Otf2ArchiveWriter w = attributeArchive();
    w.allowUndefinedReferences();
    const std::uint32_t attributeId = 3;
    const std::uint32_t id = 4;
    EventAttributes attrs = { { attributeId, uint64_t { 26601 } }, { id, std::string("x") } };
    w.enter(0, 100, 1, attrs);
    w.enter(0, 110, 2, { { 99, uint64_t { 1 } } }); // 99 is no attribute of the archive
    w.leave(0, 120, 2, { { attributeId, uint64_t { 7 } } });
    w.leave(0, 130, 1);
    auto loaded = loadDefinitions(w.write(dir.path()));
    loaded->format->readEvents();

    Otf2Data& data = loaded->data();
    const std::int32_t count = storeAttribute(data, 3);
    const std::int32_t name = storeAttribute(data, 4);
    const std::uint32_t x = stringRefOf(data, "x");

    const auto* location = loaded->session->stackDatabase().stackLocation(0);
    ASSERT_NE(location, nullptr);
    // Event 0 is the store's own initial event.
    const auto* enter = location->attributesOf(1);
    ASSERT_NE(enter, nullptr);
    std::map<std::int32_t, double> enterValues(enter->begin(), enter->end());
    EXPECT_EQ(enterValues, (std::map<std::int32_t, double> { { count, 26601.0 }, { name, double(x) } }));
    // A leave's attributes go to the enter it closes; the enter's unknown
    // attribute is not stored.
    const auto* leave = location->attributesOf(2);
    ASSERT_NE(leave, nullptr);
    const std::map<std::int32_t, double> leaveValues(leave->begin(), leave->end());
    EXPECT_EQ(leaveValues, (std::map<std::int32_t, double> { { count, 7.0 } }));
    EXPECT_EQ(location->attributesOf(3), nullptr);
    EXPECT_EQ(location->attributesOf(4), nullptr);

    // The string's text reaches the trace store with its reference as id.
    auto text = loaded->tables().attributeStrings.find(static_cast<std::int32_t>(x));
    ASSERT_NE(text, loaded->tables().attributeStrings.end());
    EXPECT_EQ(text->second, "x");
    EXPECT_TRUE(hasWarning(loaded->format->warnings(), UniFmt::PropertyIgnored, "Ignoring unhandled attribute 99"))
        << describe(loaded->format->warnings());
}

TEST(Otf2EventAttributesTest, ValuesConvertByTheirKind)
{
    TempDir dir;
    auto loaded = loadDefinitions(attributeArchive().write(dir.path()));
    Otf2Data& data = loaded->data();
    data.recordName = "Enter";
    const std::int32_t count = storeAttribute(data, 3);
    const std::int32_t name = storeAttribute(data, 4);
    const std::int32_t peer = storeAttribute(data, 5);
    const std::int32_t group = storeAttribute(data, 6);
    const std::uint32_t mainText = stringRefOf(data, "main");

    OTF2_AttributeValue text {};
    text.stringRef = mainText;
    OTF2_AttributeValue thread {};
    thread.locationRef = 0;
    AttributeList list;
    list.add(3, OTF2_TYPE_UINT64, u64(std::numeric_limits<std::uint64_t>::max()))
        .add(4, OTF2_TYPE_STRING, text)
        .add(5, OTF2_TYPE_LOCATION, thread)
        .add(6, OTF2_TYPE_GROUP, u32(12)); // a kind without a value
    std::unordered_map<std::int32_t, double> values;
    std::int32_t slot = -1;
    data.readEventAttributes(list.list, values, &slot);

    EXPECT_EQ(OTF2_AttributeList_GetNumberOfElements(list.list), 0u);
    EXPECT_EQ(values.at(count), std::ldexp(1.0, 64));
    EXPECT_EQ(values.at(name), double(mainText));
    EXPECT_EQ(values.at(peer), 0.0);
    EXPECT_EQ(values.at(group), 0.0);
    EXPECT_EQ(slot, -1) << "no source code location in the list";
    EXPECT_EQ(loaded->tables().attributeStrings.count(static_cast<std::int32_t>(mainText)), 1u);

    // References that name nothing, or a virtual location, give no value.
    struct Row {
        std::uint32_t attribute;
        OTF2_Type type;
        OTF2_AttributeValue value;
        std::string warning;
    };
    OTF2_AttributeValue undefinedString {};
    undefinedString.stringRef = 4000;
    OTF2_AttributeValue metricLocation {};
    metricLocation.locationRef = 1;
    OTF2_AttributeValue unknownLocation {};
    unknownLocation.locationRef = 77;
    const std::vector<Row> rows = {
        { 4, OTF2_TYPE_STRING, undefinedString, "Enter: Invalid std::string reference in attribute value:4000" },
        { 5, OTF2_TYPE_LOCATION, metricLocation,
            "Enter: Invalid reference to virtual location in attribute value: #1" },
        { 5, OTF2_TYPE_LOCATION, unknownLocation, "Enter: Invalid location reference in attribute value: #77" },
        { 5, OTF2_TYPE_COMM, u32(5), "Enter: Invalid communicator reference in attribute value:5" },
        { 5, OTF2_TYPE_RMA_WIN, u32(6), "Enter: Invalid rma window reference in attribute value:6" },
        { 5, static_cast<OTF2_Type>(25), u32(9), "Enter: Invalid location group reference in attribute value: #9" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.warning);
        AttributeList one;
        one.add(row.attribute, row.type, row.value);
        std::unordered_map<std::int32_t, double> out;
        data.readEventAttributes(one.list, out);
        EXPECT_TRUE(out.empty());
        EXPECT_TRUE(hasWarning(loaded->format->warnings(), UniFmt::PropertyIgnored, row.warning))
            << describe(loaded->format->warnings());
    }
}

TEST(Otf2EventAttributesTest, CallSiteGivesTheSourceCodeLocationAndIsNoValue)
{
    TempDir dir;
    auto loaded = loadDefinitions(attributeArchive().write(dir.path()));
    Otf2Data& data = loaded->data();
    data.recordName = "Enter";
    const std::int32_t count = storeAttribute(data, 3);

    {
        AttributeList list;
        OTF2_AttributeValue region {};
        region.regionRef = 1; // main, in main.c
        list.add(7, OTF2_TYPE_REGION, region).add(8, OTF2_TYPE_UINT32, u32(15)).add(3, OTF2_TYPE_UINT64, u64(2));
        std::unordered_map<std::int32_t, double> values;
        std::int32_t slot = -1;
        data.readEventAttributes(list.list, values, &slot);
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(values.at(count), 2.0);
        EXPECT_GE(slot, 0) << "main.c:15";
        EXPECT_EQ(OTF2_AttributeList_GetNumberOfElements(list.list), 0u);
    }
    {
        // A call-site region without a source file: both are dropped, the
        // slot keeps its value.
        AttributeList list;
        OTF2_AttributeValue region {};
        region.regionRef = 2;
        list.add(7, OTF2_TYPE_REGION, region).add(8, OTF2_TYPE_UINT32, u32(15));
        std::unordered_map<std::int32_t, double> values;
        std::int32_t slot = 5;
        data.readEventAttributes(list.list, values, &slot);
        EXPECT_TRUE(values.empty());
        EXPECT_EQ(slot, 5);
        EXPECT_EQ(OTF2_AttributeList_GetNumberOfElements(list.list), 0u);
    }
    {
        // Line 0 means no position.
        AttributeList list;
        OTF2_AttributeValue region {};
        region.regionRef = 1;
        list.add(7, OTF2_TYPE_REGION, region).add(8, OTF2_TYPE_UINT32, u32(0));
        std::unordered_map<std::int32_t, double> values;
        std::int32_t slot = 5;
        data.readEventAttributes(list.list, values, &slot);
        EXPECT_EQ(slot, -1);
    }
}

// The real archive's ProgramBegin carries the process id.
struct ProgramBeginProbe {
    Otf2Data* data = nullptr;
    std::vector<std::unordered_map<std::int32_t, double>> values;
};

OTF2_CallbackCode probeProgramBegin(OTF2_LocationRef, OTF2_TimeStamp, void* userData, OTF2_AttributeList* attributes,
    OTF2_StringRef, uint32_t, const OTF2_StringRef*)
{
    auto& probe = *static_cast<ProgramBeginProbe*>(userData);
    probe.data->recordName = "ProgramBegin";
    probe.values.emplace_back();
    probe.data->readEventAttributes(attributes, probe.values.back());
    return OTF2_CALLBACK_SUCCESS;
}

TEST(Otf2EventAttributesTest, RealArchiveProgramBeginCarriesTheProcessId)
{
    const fs::path anchor = testsupport::realOtf2Archive("ping-pong-otf2-papi");
    if (anchor.empty())
        return;
    auto loaded = loadDefinitions(anchor);
    Otf2Data& data = loaded->data();
    auto named = data.m_namedAttributes.find("ProcessId");
    ASSERT_NE(named, data.m_namedAttributes.end());
    const std::int32_t processId = storeAttribute(data, named->second);

    // A reader of its own over the same archive: the references are global.
    OTF2_Reader* reader = OTF2_Reader_Open(anchor.c_str());
    ASSERT_NE(reader, nullptr);
    OTF2_Reader_SetSerialCollectiveCallbacks(reader);
    std::uint64_t locations = 0;
    OTF2_Reader_GetNumberOfLocations(reader, &locations);
    for (const auto& [ref, location] : data.locationStates)
        OTF2_Reader_SelectLocation(reader, ref);
    OTF2_Reader_OpenDefFiles(reader);
    OTF2_Reader_OpenEvtFiles(reader);
    for (const auto& [ref, location] : data.locationStates) {
        OTF2_Reader_GetEvtReader(reader, ref);
        if (OTF2_DefReader* defs = OTF2_Reader_GetDefReader(reader, ref)) {
            std::uint64_t read = 0;
            OTF2_Reader_ReadAllLocalDefinitions(reader, defs, &read);
            OTF2_Reader_CloseDefReader(reader, defs);
        }
    }
    OTF2_Reader_CloseDefFiles(reader);
    OTF2_GlobalEvtReader* events = OTF2_Reader_GetGlobalEvtReader(reader);
    ASSERT_NE(events, nullptr);
    OTF2_GlobalEvtReaderCallbacks* callbacks = OTF2_GlobalEvtReaderCallbacks_New();
    OTF2_GlobalEvtReaderCallbacks_SetProgramBeginCallback(callbacks, probeProgramBegin);
    ProgramBeginProbe probe;
    probe.data = &data;
    OTF2_Reader_RegisterGlobalEvtCallbacks(reader, events, callbacks, &probe);
    OTF2_GlobalEvtReaderCallbacks_Delete(callbacks);
    std::uint64_t read = 0;
    EXPECT_EQ(OTF2_Reader_ReadAllGlobalEvents(reader, events, &read), OTF2_SUCCESS);
    OTF2_Reader_CloseGlobalEvtReader(reader, events);
    OTF2_Reader_CloseEvtFiles(reader);
    OTF2_Reader_Close(reader);

    ASSERT_FALSE(probe.values.empty());
    for (const auto& values : probe.values) {
        auto value = values.find(processId);
        ASSERT_NE(value, values.end());
        EXPECT_GT(value->second, 0.0) << "a process id";
    }
    EXPECT_FALSE(hasWarning(loaded->format->warnings(), UniFmt::PropertyIgnored, "attribute"))
        << describe(loaded->format->warnings());
}

TEST(Otf2DefinitionLoadTest, IoKindsFlagsAndFirstAttributesComeBeforeTheArchives)
{
    TempDir dir;
    auto loaded = loadDefinitions(attributeArchive().write(dir.path()));
    const auto& operations = loaded->tables().io.operationTypes();
    const std::vector<std::string> names = { "Open", "Close", "Duplicate", "Seek", "Delete", "Change Flags", "Lock",
        "Unlock", "Trylock", "Read", "Write", "Flush" };
    ASSERT_EQ(operations.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& kind = operations.at(static_cast<std::int32_t>(i));
        EXPECT_EQ(kind.name, names[i]);
        EXPECT_EQ(kind.isMeta, i < 9) << names[i];
    }
    const Otf2Data& data = loaded->data();
    EXPECT_EQ(data.m_ioOperationModeIds.at(OTF2_IO_OPERATION_MODE_FLUSH), 11);

    const auto& flags = loaded->session->ioEvents().flags();
    ASSERT_EQ(flags.size(), 28u);
    EXPECT_EQ(flags[0].name, "Non blocking (operation)");
    EXPECT_EQ(flags[22].name, "Read only (access)");
    EXPECT_EQ(flags[27].name, "Shared lock");
    EXPECT_EQ(data.m_sharedLockFlagId, 27);

    std::vector<std::int32_t> out = { 99 };
    data.appendIoFlagIds(out, 2, 1, 3);
    EXPECT_EQ(out, (std::vector<std::int32_t> { 99, 1, 2, 11, 12 }));
    out.clear();
    data.appendIoFlagIds(out, 3, 6 | 512, 0);
    EXPECT_EQ(out, (std::vector<std::int32_t> { 0, 1, 3, 4 }));

    // The reader's two attributes take the first ids, the archive's follow.
    const auto& attributes = loaded->tables().attributes;
    EXPECT_EQ(attributes.at(0).name, "Creating process");
    EXPECT_EQ(attributes.at(0).type, 5);
    EXPECT_EQ(attributes.at(1).name, "Executable");
    EXPECT_EQ(attributes.at(1).description, "Path of the executable.");
    EXPECT_GE(storeAttribute(data, 3), 2);
}

TEST(Otf2DefinitionLoadTest, CounterAssignmentsNameTheRecordingLocations)
{
    TempDir dir;
    Otf2ArchiveWriter w;
    w.locationGroup({ .id = 0, .name = "MPI Rank 0" });
    w.location({ .id = 0, .name = "Master thread", .group = 0 });
    w.location({ .id = 1, .name = "Thread 1", .group = 0 });
    w.metricMember({ .id = 0, .name = "PAPI_TOT_INS" });
    w.metricMember({ .id = 1, .name = "PAPI_TOT_CYC" });
    w.metricMember({ .id = 2, .name = "power", .unit = "W" });
    // Recorded on every CPU thread.
    w.metricClass({ .id = 0, .members = { 0, 1 }, .recorderKind = RecorderKind::Cpu });
    // Recorded for one thread only, through an instance.
    w.metricClass({ .id = 1,
        .members = { 2 },
        .occurrence = MetricOccurrence::Asynchronous,
        .recorderKind = RecorderKind::Abstract });
    w.metricInstance({ .id = 2, .metricClass = 1, .recorder = 0, .scope = MetricScope::Location, .scopeRef = 1 });
    auto loaded = loadDefinitions(w.write(dir.path()));

    std::map<std::string, std::vector<std::int32_t>> members;
    for (const auto& [id, counter] : loaded->tables().counters.counters())
        members[counter.name] = counter.members;
    const std::int32_t master = loaded->data().findLocation(0)->number;
    const std::int32_t thread = loaded->data().findLocation(1)->number;
    std::vector<std::int32_t> both = { master, thread };
    std::sort(both.begin(), both.end());
    EXPECT_EQ(members["PAPI_TOT_INS"], both);
    EXPECT_EQ(members["PAPI_TOT_CYC"], both);
    EXPECT_EQ(members["power"], std::vector<std::int32_t> { thread });
}

OTF2_FlushType flushAlways(void*, OTF2_FileType, OTF2_LocationRef, void*, bool)
{
    return OTF2_FLUSH;
}

// The fixture writer has no I/O files: one process, one thread and a file
// with two properties, written through the OTF2 writer directly.
fs::path writeIoFileArchive(const fs::path& directory)
{
    fs::create_directories(directory);
    OTF2_Archive* archive = OTF2_Archive_Open(directory.c_str(), "traces", OTF2_FILEMODE_WRITE, 1024 * 1024,
        4 * 1024 * 1024, OTF2_SUBSTRATE_POSIX, OTF2_COMPRESSION_NONE);
    EXPECT_NE(archive, nullptr);
    const OTF2_FlushCallbacks flush = { flushAlways, nullptr };
    OTF2_Archive_SetFlushCallbacks(archive, &flush, nullptr);
    OTF2_Archive_SetSerialCollectiveCallbacks(archive);
    OTF2_Archive_OpenEvtFiles(archive);
    OTF2_Archive_CloseEvtWriter(archive, OTF2_Archive_GetEvtWriter(archive, 0));
    OTF2_Archive_CloseEvtFiles(archive);
    OTF2_Archive_OpenDefFiles(archive);
    OTF2_Archive_CloseDefWriter(archive, OTF2_Archive_GetDefWriter(archive, 0));
    OTF2_Archive_CloseDefFiles(archive);
    OTF2_GlobalDefWriter* g = OTF2_Archive_GetGlobalDefWriter(archive);
    OTF2_GlobalDefWriter_WriteClockProperties(g, 1000, 0, 1000, OTF2_UNDEFINED_TIMESTAMP);
    const char* texts[] = { "node", "machine", "Rank 0", "Master thread", "/data/input.txt", "Size", "Owner", "alice" };
    for (std::uint32_t i = 0; i < std::size(texts); ++i)
        OTF2_GlobalDefWriter_WriteString(g, i, texts[i]);
    OTF2_GlobalDefWriter_WriteSystemTreeNode(g, 0, 0, 1, OTF2_UNDEFINED_SYSTEM_TREE_NODE);
    OTF2_GlobalDefWriter_WriteLocationGroup(
        g, 0, 2, OTF2_LOCATION_GROUP_TYPE_PROCESS, 0, OTF2_UNDEFINED_LOCATION_GROUP);
    OTF2_GlobalDefWriter_WriteLocation(g, 0, 3, OTF2_LOCATION_TYPE_CPU_THREAD, 0, 0);
    OTF2_GlobalDefWriter_WriteIoRegularFile(g, 4, 4, 0);
    OTF2_AttributeValue size {};
    size.uint64 = 4096;
    OTF2_GlobalDefWriter_WriteIoFileProperty(g, 4, 5, OTF2_TYPE_UINT64, size);
    OTF2_AttributeValue owner {};
    owner.stringRef = 7;
    OTF2_GlobalDefWriter_WriteIoFileProperty(g, 4, 6, OTF2_TYPE_STRING, owner);
    OTF2_Archive_CloseGlobalDefWriter(archive, g);
    EXPECT_EQ(OTF2_Archive_Close(archive), OTF2_SUCCESS);
    return directory / "traces.otf2";
}

TEST(Otf2DefinitionLoadTest, IoFilePropertiesReachTheTraceStore)
{
    TempDir dir;
    auto loaded = loadDefinitions(writeIoFileArchive(dir.path()));
    const auto& files = loaded->tables().io.files();
    auto file = files.find(4);
    ASSERT_NE(file, files.end());
    EXPECT_EQ(file->second.name, "/data/input.txt");
    const auto& named = loaded->data().ioFilePropertyAttributes;
    ASSERT_EQ(named.count("Size"), 1u);
    ASSERT_EQ(named.count("Owner"), 1u);
    const std::map<std::int32_t, double> properties(file->second.attributes.begin(), file->second.attributes.end());
    EXPECT_EQ(
        properties, (std::map<std::int32_t, double> { { named.at("Size"), 4096.0 }, { named.at("Owner"), 7.0 } }));
    EXPECT_EQ(loaded->tables().attributeStrings.at(7), "alice");
    EXPECT_TRUE(loaded->format->warnings().empty()) << describe(loaded->format->warnings());
}

} // namespace
