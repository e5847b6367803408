#include "server/components/serialization/WireBuilder.h"

#include "serialization/MsgPack.h"
#include "serialization/OpenTraceMessages.h"
#include "serialization/TraceContext.h"
#include "serialization/WarningTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using serialization::encode;
using wiretest::decodeAs;
using wiretest::decodeInto;
using wiretest::hex;
using wiretest::hexOf;
using wiretest::roundTrip;
using wiretest::W;

namespace {

// A context with every member set away from its default.
Stp::TraceContext sampleContext()
{
    using namespace Ctp::Context;
    Stp::TraceContext c;
    c.clockPeriod = 1e-9;
    c.creator = "writer 2.1";
    c.version = { 3, 0, 1 };
    c.versionString = "3.0.1";
    c.comments = { "first", "", "third" };
    c.traceId = 4000000000u;
    c.traceIdLong = "0xdeadbeef";
    c.startUnixTime = 1.7e9;
    c.startTime = 0.0;
    c.stopTime = 12.5;
    c.locations.locations[-5] = Location { "rank -5", 2, 7, -5, { { 1, 2.5 } } };
    c.locations.locations[0] = Location { "master", 1, 7, 0, {} };
    c.states.states[3] = State { "main", "_Z4mainv", 1, 11 };
    c.states.groups[1] = "Application";
    c.messages.tags = { 1, 3 };
    c.messages.communicators = { -1, 0 };
    c.messages.types[2] = MessageType { 4, "MPI" };
    c.fileIo.files[1] = IoFile { "/tmp/out", 2, 7, { { 1, -1.0 } } };
    c.fileIo.handles[4] = IoHandle { "fd 4", 1, 2, 0, -1 };
    c.fileIo.operationTypes[6] = IoOperationType { "open", true };
    c.fileIo.paradigms[2] = "POSIX";
    c.fileIo.flags[0] = "O_CREAT";
    c.fileIo.defaultParadigm = 2;
    c.locationGroups.groups[7] = LocationGroup { "node", 3, 0, { 0, -5 }, { 8 }, { { 1, 4.0 } } };
    c.locationGroups.paradigms[0] = "MPI";
    c.locationGroups.systemTreeRoot = 7;
    c.communicators[0] = { 3, 1, 2 };
    c.collectiveCommunicators = { 0, 5 };
    c.collectiveTypes[1] = "Barrier";
    c.collectiveTypesUsed = { 1 };
    c.counters.counter[9] = Counter { "PAPI_TOT_CYC", "#", 5, 0, { 0, -5 } };
    c.counters.group[0] = "Hardware";
    c.markers.definitions[1] = MarkerDefinition { "phase", 0, 2 };
    c.markers.groups[0] = "Phases";
    c.markers.occurrences.insert(MarkerOccurrence { 1.0, 0.5, 0, 1, "start" });
    c.markers.occurrences.insert(MarkerOccurrence { 0.5, 0.0, -5, 1, "end" });
    c.sourceCodeLocations.files[0] = "main.c";
    c.sourceCodeLocations.sourceCodeLocations[11] = SourceCodeLocation { 0, 42 };
    c.attributes.attributes[1] = Attribute { 3, 1, "color", "a colour" };
    c.attributes.attributeStrings[0] = "red";
    c.attributes.usedAttributeStrings[1] = CompressedSet<int>::fromTupleList({ 0, 2, 5, 5 });
    c.eventCounts = EventCounts { 100, 50, 20, 10, 15, 5 };
    c.messageTagNames[3] = "halo";
    return c;
}

// Unpacks bytes for inspection.
msgpack::object_handle unpacked(const std::string& bytes)
{
    return msgpack::unpack(bytes.data(), bytes.size());
}

const msgpack::object* member(const msgpack::object& map, std::string_view key)
{
    for (std::uint32_t i = 0; i < map.via.map.size; ++i) {
        const msgpack::object_kv& kv = map.via.map.ptr[i];
        if (std::string_view(kv.key.via.str.ptr, kv.key.via.str.size) == key)
            return &kv.val;
    }
    return nullptr;
}

std::string objectBytes(const msgpack::object& o)
{
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, o);
    return std::string(buffer.data(), buffer.size());
}

std::vector<std::string> keysOf(const msgpack::object& map)
{
    std::vector<std::string> keys;
    for (std::uint32_t i = 0; i < map.via.map.size; ++i)
        keys.emplace_back(map.via.map.ptr[i].key.via.str.ptr, map.via.map.ptr[i].key.via.str.size);
    return keys;
}

} // namespace

TEST(TraceContext, DefaultEncodesAllTwentyFiveEntries)
{
    const std::string bytes = encode(Stp::TraceContext {});
    const msgpack::object_handle handle = unpacked(bytes);
    const msgpack::object& map = handle.get();
    EXPECT_EQ(keysOf(map),
        (std::vector<std::string> { "ClockPeriod", "Creator", "Version", "VersionString", "Comments", "TraceID",
            "TraceIDLong", "StartUnixTime", "StartTime", "StopTime", "Locations", "States", "Messages", "FileIO",
            "LocationGroups", "Communicators", "CollectiveCommunicators", "CollectiveTypes", "CollectiveTypesUsed",
            "Counters", "Markers", "SourceCodeLocations", "Attributes", "EventCounts", "MessageTagNames" }));
    EXPECT_EQ(bytes.substr(0, 3), std::string("\xDE\x00\x19", 3));
    EXPECT_EQ(hex(bytes.substr(1 + 3 + 11, 9)), "CB 00 00 00 00 00 00 00 00"); // ClockPeriod 0.0
    EXPECT_EQ(hex(objectBytes(*member(map, "Version"))), "C4 03 00 00 00");
    EXPECT_EQ(member(map, "TraceID")->type, msgpack::type::POSITIVE_INTEGER);
    for (const char* time : { "StartUnixTime", "StartTime", "StopTime" }) {
        SCOPED_TRACE(time);
        EXPECT_EQ(member(map, time)->type, msgpack::type::FLOAT64);
        EXPECT_EQ(member(map, time)->via.f64, -1.0);
    }
    EXPECT_EQ(member(*member(map, "FileIO"), "DefaultParadigm")->via.i64, -1);
    EXPECT_EQ(member(*member(map, "LocationGroups"), "SystemTreeRoot")->via.i64, -1);
    EXPECT_EQ(keysOf(*member(map, "EventCounts")),
        (std::vector<std::string> { "TotalInTrace", "States", "Messages", "Collectives", "FileIO", "Counter" }));
    EXPECT_EQ(keysOf(*member(map, "Markers")), (std::vector<std::string> { "Definitions", "Groups", "Occurences" }));
    EXPECT_EQ(roundTrip(Stp::TraceContext {}), Stp::TraceContext {});
    EXPECT_EQ(decodeAs<Stp::TraceContext>(W::m()), Stp::TraceContext {});
}

TEST(TraceContext, IntegerSignsFollowTheValueNotTheField)
{
    Stp::TraceContext c;
    c.traceId = 4294967295u;
    c.comments = { "first", "" };
    c.messageTagNames[-1] = "any";
    c.messageTagNames[5] = "halo";
    const std::string bytes = encode(c);
    const msgpack::object_handle handle = unpacked(bytes);
    const msgpack::object& map = handle.get();

    const msgpack::object* traceId = member(map, "TraceID");
    ASSERT_EQ(traceId->type, msgpack::type::POSITIVE_INTEGER);
    EXPECT_EQ(traceId->via.u64, 4294967295u);

    const msgpack::object* comments = member(map, "Comments");
    ASSERT_EQ(comments->via.array.size, 2u);
    EXPECT_EQ(hex(objectBytes(comments->via.array.ptr[0])), "A5 66 69 72 73 74");
    EXPECT_EQ(hex(objectBytes(comments->via.array.ptr[1])), "A0");

    const msgpack::object* tags = member(map, "MessageTagNames");
    ASSERT_EQ(tags->via.map.size, 2u);
    for (std::uint32_t i = 0; i < tags->via.map.size; ++i) {
        const msgpack::object& key = tags->via.map.ptr[i].key;
        if (key.type == msgpack::type::NEGATIVE_INTEGER) {
            EXPECT_EQ(key.via.i64, -1);
        } else {
            ASSERT_EQ(key.type, msgpack::type::POSITIVE_INTEGER);
            EXPECT_EQ(key.via.u64, 5u);
        }
    }
}

TEST(TraceContext, NestedRecordsWriteTheirEntriesInOrder)
{
    const std::string bytes = encode(sampleContext());
    const msgpack::object_handle handle = unpacked(bytes);
    const msgpack::object& map = handle.get();
    const msgpack::object& location = *member(*member(map, "Locations"), "Locations");
    ASSERT_EQ(location.type, msgpack::type::MAP);
    const msgpack::object& firstLocation = location.via.map.ptr[0].val;
    EXPECT_EQ(
        keysOf(firstLocation), (std::vector<std::string> { "Name", "Type", "Parent", "Representative", "Attributes" }));
    EXPECT_EQ(keysOf(*member(map, "FileIO")),
        (std::vector<std::string> { "Files", "Handles", "OperationTypes", "Paradigms", "Flags", "DefaultParadigm" }));
    const msgpack::object& group = member(*member(map, "LocationGroups"), "Groups")->via.map.ptr[0].val;
    EXPECT_EQ(
        keysOf(group), (std::vector<std::string> { "Name", "Type", "Paradigm", "Members", "SubGroups", "Attributes" }));
    // Id lists keep their order; id sets and occurrences ascend.
    EXPECT_EQ(hex(objectBytes(member(map, "Communicators")->via.map.ptr[0].val)), "93 03 01 02");
    const msgpack::object& occurrences = *member(*member(map, "Markers"), "Occurences");
    ASSERT_EQ(occurrences.via.array.size, 2u);
    EXPECT_EQ(member(occurrences.via.array.ptr[0], "Timestamp")->via.f64, 0.5);
    EXPECT_EQ(keysOf(occurrences.via.array.ptr[0]),
        (std::vector<std::string> { "Timestamp", "Duration", "Location", "Token", "Description" }));
}

TEST(TraceContext, RoundTripsEveryMember)
{
    const Stp::TraceContext c = sampleContext();
    EXPECT_EQ(roundTrip(c), c);
    // A copy shares nothing.
    Stp::TraceContext copy = c;
    copy.locations.locations[0].name = "changed";
    EXPECT_EQ(c.locations.locations.at(0).name, "master");
}

TEST(TraceContext, TravelsInsideAParameterListValue)
{
    const Stp::TraceContext c = sampleContext();
    MsgPack value;
    value.store(c);
    EXPECT_EQ(value.as<Stp::TraceContext>(), c);
}

TEST(TraceContext, MembersFollowTheRecordRules)
{
    using Ctx = Stp::TraceContext;
    EXPECT_THROW(decodeAs<Ctx>(W::m({ { "Creator", "x" }, { 1, 2 } })), msgpack::type_error);
    EXPECT_EQ(decodeAs<Ctx>(W::m({ { "NoSuchMember", W::m({ { 1, 1 } }) } })), Ctx {});
    EXPECT_EQ(decodeAs<Ctx>(W::m({ { "Creator", "first" }, { "Creator", "second" } })).creator, "first");
    EXPECT_THROW(decodeAs<Ctx>(W::m({ { "TraceID", -1 } })), msgpack::type_error);
    EXPECT_THROW(decodeAs<Ctx>(W::m({ { "TraceID", std::int64_t { 4294967296LL } } })), msgpack::type_error);
    EXPECT_EQ(decodeAs<Ctx>(W::m({ { "TraceID", 7 } })).traceId, 7u);
    EXPECT_EQ(decodeAs<Ctx>(W::m({ { "StartTime", 5 } })).startTime, 5.0);
    EXPECT_THROW(decodeAs<Ctx>(W::m(
                     { { "FileIO", W::m({ { "OperationTypes", W::m({ { 1, W::m({ { "IsMeta", 1 } }) } }) } }) } })),
        msgpack::type_error);
}

TEST(TraceContext, VersionBytes)
{
    using Ctx = Stp::TraceContext;
    EXPECT_THROW(decodeAs<Ctx>(W::m({ { "Version", W::bin("\x01\x02\x03\x04") } })), msgpack::type_error);
    EXPECT_THROW(decodeAs<Ctx>(W::m({ { "Version", 3 } })), msgpack::type_error);
    EXPECT_EQ(
        decodeAs<Ctx>(W::m({ { "Version", W::bin("\x01\x02") } })).version, (std::array<std::uint8_t, 3> { 1, 2, 0 }));
    EXPECT_EQ(decodeAs<Ctx>(W::m({ { "Version", "\x04\x05" } })).version, (std::array<std::uint8_t, 3> { 4, 5, 0 }));
    EXPECT_EQ(decodeAs<Ctx>(W::m({ { "Version", W::bin("\x07\x08\x09") } })).version,
        (std::array<std::uint8_t, 3> { 7, 8, 9 }));
    // A short value replaces only the leading bytes.
    Ctx c;
    c.version = { 9, 9, 9 };
    decodeInto(W::m({ { "Version", W::bin("\x01") } }), c);
    EXPECT_EQ(c.version, (std::array<std::uint8_t, 3> { 1, 9, 9 }));
}

TEST(TraceContext, SetsTablesAndOccurrences)
{
    using Ctx = Stp::TraceContext;
    const Ctx tags = decodeAs<Ctx>(W::m({ { "Messages", W::m({ { "Tags", W::a({ 3, 1, 3 }) } }) } }));
    EXPECT_EQ(tags.messages.tags, (Ctp::Context::IdSet { 1, 3 }));
    EXPECT_EQ(hex(encode(tags.messages.tags)), "92 01 03");
    EXPECT_EQ(decodeAs<Ctx>(W::m({ { "CollectiveTypesUsed", W::a({ 3, 3, 5 }) } })).collectiveTypesUsed,
        (Ctp::Context::IdSet { 3, 5 }));

    auto occurrence = [](double t, double d, int loc, int token, const char* text) {
        return W::m({ { "Timestamp", t }, { "Duration", d }, { "Location", loc }, { "Token", token },
            { "Description", text } });
    };
    const Ctx markers = decodeAs<Ctx>(W::m({ { "Markers",
        W::m({ { "Occurences",
            W::a({
                occurrence(2.0, 0.0, 0, 0, "b"),
                occurrence(1.0, 1.0, 0, 0, "a"),
                occurrence(1.0, 0.5, 3, 0, "a"),
                occurrence(1.0, 0.5, 2, 9, "z"),
                occurrence(1.0, 0.5, 2, 9, "y"),
                occurrence(2.0, 0.0, 0, 0, "b"),
            }) } }) } }));
    std::vector<std::string> order;
    for (const auto& o : markers.markers.occurrences)
        order.push_back(o.description + std::to_string(o.location));
    EXPECT_EQ(order, (std::vector<std::string> { "y2", "z2", "a3", "a0", "b0" }));
    // The key is spelled "Occurences"; the other spelling names no member.
    EXPECT_TRUE(
        decodeAs<Ctx>(W::m({ { "Markers", W::m({ { "Occurrences", W::a({ occurrence(1, 1, 1, 1, "x") }) } }) } }))
            .markers.occurrences.empty());

    // Empty element maps give the element defaults.
    const Ctx empty = decodeAs<Ctx>(W::m({ { "Locations", W::m({ { "Locations", W::m({ { 4, W::m() } }) } }) },
        { "FileIO", W::m({ { "Handles", W::m({ { 1, W::m() } }) } }) } }));
    EXPECT_EQ(empty.locations.locations.at(4), Ctp::Context::Location {});
    EXPECT_EQ(empty.locations.locations.at(4).parent, -1);
    EXPECT_EQ(empty.fileIo.handles.at(1), Ctp::Context::IoHandle {});

    // A location given twice: the later entry is read over the earlier one.
    const Ctx twice = decodeAs<Ctx>(W::m({ { "Locations",
        W::m({ { "Locations",
            W::m({ { 4, W::m({ { "Name", "n" }, { "Type", 2 } }) }, { 4, W::m({ { "Type", 3 } }) } }) } }) } }));
    EXPECT_EQ(twice.locations.locations.at(4).name, "n");
    EXPECT_EQ(twice.locations.locations.at(4).type, 3);

    // Nested records are read over, not reset.
    Ctx over;
    over.fileIo.defaultParadigm = 4;
    decodeInto(W::m({ { "FileIO", W::m({ { "Files", W::m() } }) } }), over);
    EXPECT_EQ(over.fileIo.defaultParadigm, 4);
}

TEST(TraceContext, UsedAttributeStrings)
{
    using Ctx = Stp::TraceContext;
    const Ctx ok = decodeAs<Ctx>(W::m({ { "Attributes",
        W::m({ { "UsedAttributeStrings",
            W::m({ { 1, W::m({ { "Ranges", W::a({ W::a({ 0, 2 }), W::a({ 5, 5 }) }) } }) } }) } }) } }));
    EXPECT_EQ(ok.attributes.usedAttributeStrings.at(1).expand(), (std::vector<int> { 0, 1, 2, 5 }));
    EXPECT_THROW(
        decodeAs<Ctx>(W::m({ { "Attributes", W::m({ { "UsedAttributeStrings", W::m({ { 1, W::a() } }) } }) } })),
        msgpack::type_error);
    EXPECT_THROW(decodeAs<Ctx>(W::m({ { "Attributes",
                     W::m({ { "UsedAttributeStrings", W::m({ { 1, W::m({ { "Ranges", 1 } }) } }) } }) } })),
        msgpack::type_error);
}

TEST(TraceContext, NaNTimesKeepTheOccurrenceSetOrdered)
{
    Stp::TraceContext c;
    const double nan = std::nan("");
    c.markers.occurrences.insert({ nan, 0.0, 0, 0, "a" });
    c.markers.occurrences.insert({ 1.0, 0.0, 0, 0, "a" });
    c.markers.occurrences.insert({ nan, 0.0, 0, 0, "a" });
    ASSERT_EQ(c.markers.occurrences.size(), 2u);
    EXPECT_EQ(c.markers.occurrences.begin()->timestamp, 1.0);
    EXPECT_EQ(roundTrip(c).markers.occurrences, c.markers.occurrences);
}

TEST(TraceContext, MalformedInputs)
{
    using Ctx = Stp::TraceContext;
    const std::vector<std::pair<const char*, W>> rows = {
        { "not a map", W::a() },
        { "bin key", W::m({ { W::bin("Creator"), "x" } }) },
        { "ClockPeriod as str", W::m({ { "ClockPeriod", "1" } }) },
        { "Comments not an array", W::m({ { "Comments", "x" } }) },
        { "comment not a string", W::m({ { "Comments", W::a({ 1 }) } }) },
        { "location id above int32",
            W::m({ { "Locations", W::m({ { "Locations", W::m({ { std::int64_t { 1LL << 31 }, W::m() } }) } }) } }) },
        { "location not a map", W::m({ { "Locations", W::m({ { "Locations", W::m({ { 1, W::a() } }) } }) } }) },
        { "location name as integer",
            W::m({ { "Locations", W::m({ { "Locations", W::m({ { 1, W::m({ { "Name", 1 } }) } }) } }) } }) },
        { "attribute value as str",
            W::m({ { "Locations",
                W::m({ { "Locations", W::m({ { 1, W::m({ { "Attributes", W::m({ { 1, "x" } }) } }) } }) } }) } }) },
        { "state table as array", W::m({ { "States", W::m({ { "States", W::a() } }) } }) },
        { "group name as integer", W::m({ { "States", W::m({ { "Groups", W::m({ { 1, 2 } }) } }) } }) },
        { "tag above int32", W::m({ { "Messages", W::m({ { "Tags", W::a({ std::int64_t { 1LL << 31 } }) } }) } }) },
        { "communicator members as map", W::m({ { "Communicators", W::m({ { 1, W::m() } }) } }) },
        { "counter properties negative",
            W::m({ { "Counters", W::m({ { "Counter", W::m({ { 1, W::m({ { "Properties", -1 } }) } }) } }) } }) },
        { "occurrences as map", W::m({ { "Markers", W::m({ { "Occurences", W::m() } }) } }) },
        { "occurrence as array", W::m({ { "Markers", W::m({ { "Occurences", W::a({ W::a() }) } }) } }) },
        { "line as float",
            W::m({ { "SourceCodeLocations",
                W::m({ { "SourceCodeLocations", W::m({ { 1, W::m({ { "Line", 1.0 } }) } }) } }) } }) },
        { "attribute source negative",
            W::m({ { "Attributes", W::m({ { "Attributes", W::m({ { 1, W::m({ { "Source", -1 } }) } }) } }) } }) },
        { "event count negative", W::m({ { "EventCounts", W::m({ { "States", -1 } }) } }) },
        { "tag name as bool", W::m({ { "MessageTagNames", W::m({ { 1, W::b(true) } }) } }) },
    };
    for (const auto& [name, input] : rows) {
        SCOPED_TRACE(name);
        EXPECT_THROW(decodeAs<Ctx>(input), msgpack::type_error);
    }
}

TEST(TraceContext, CorruptedBytesFailCleanly)
{
    // Flipped bytes of a real encoding either decode or raise a msgpack
    // error; nothing else may happen.
    Stp::OpenTrace::ReadContextReply reply;
    reply.context = sampleContext();
    const std::string good = encode(reply);
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::size_t> position(0, good.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::string bad = good;
        for (int flips = 1 + round % 4; flips > 0; --flips)
            bad[position(random)] = static_cast<char>(byte(random));
        if (round % 7 == 0)
            bad.resize(position(random));
        Stp::OpenTrace::ReadContextReply back;
        try {
            serialization::decode(bad, back);
        } catch (const msgpack::type_error&) {
        } catch (const msgpack::container_size_overflow&) {
        } catch (const msgpack::unpack_error&) {
        }
    }
}

// ------------------------------------------------------ open-trace records

TEST(OpenTraceContextData, WireForm)
{
    using Stp::OpenTrace::ContextData;
    EXPECT_EQ(hexOf(ContextData { {}, true, false }), "93 C4 00 C3 C2");
    const ContextData full { { std::byte { 0 }, std::byte { 0xff }, std::byte { 7 } }, false, true };
    EXPECT_EQ(roundTrip(full), full);

    EXPECT_EQ(decodeAs<ContextData>(W::a()), ContextData {});
    const auto fromStr = decodeAs<ContextData>(W::a({ "abc" }));
    EXPECT_EQ(fromStr.data, (std::vector<std::byte> { std::byte { 'a' }, std::byte { 'b' }, std::byte { 'c' } }));
    EXPECT_FALSE(fromStr.compressed);
    EXPECT_FALSE(fromStr.loadEvents);
    EXPECT_THROW(decodeAs<ContextData>(W::a({ 1 })), msgpack::type_error);
    EXPECT_THROW(decodeAs<ContextData>(W::a({ "", 1 })), msgpack::type_error);
    EXPECT_THROW(decodeAs<ContextData>(W::m()), msgpack::type_error);
}

namespace {

WarningTable sampleWarnings()
{
    WarningTable table;
    WarningEntry& entry = table[4]["Property ignored"];
    entry.count = 12;
    entry.details.insert({ 2.0, "Property ignored: b" });
    entry.details.insert({ 2.0, "Property ignored: a" });
    entry.details.insert({ -1.0, "Property ignored: whole trace" });
    table[7]["Event ignored"] = WarningEntry { 1, 3, {} };
    return table;
}

} // namespace

TEST(WarningTable, WireForm)
{
    EXPECT_EQ(hexOf(WarningTable {}), "91 80");
    EXPECT_EQ(decodeAs<WarningTable>(W::a({ W::m() })), WarningTable {});
    const WarningTable table = sampleWarnings();
    EXPECT_EQ(roundTrip(table), table);

    // Details of equal time are both written, ordered by their text.
    WarningTable one;
    one[3]["t"].details = { { 5.0, "b" }, { 5.0, "a" } };
    const W expected = W::a({ W::m({ { 3,
        W::m({ { "t",
            W::a({ 0, 10,
                W::a({
                    W::m({ { "Timestamp", 5.0 }, { "Description", "a" } }),
                    W::m({ { "Timestamp", 5.0 }, { "Description", "b" } }),
                }) }) } }) } }) });
    EXPECT_EQ(hexOf(one), hex(expected.bytes()));
}

TEST(WarningTable, ReadingRules)
{
    // Titles may come as bin; a detail's time as an integer; entries short.
    const auto table = decodeAs<WarningTable>(W::a({ W::m({ { 2,
        W::m({ { W::bin("title"),
                   W::a({ 4, 2, W::a({ W::m({ { "Timestamp", 3 }, { "Description", "x" }, { "Extra", 1 } }) }) }) },
            { "short", W::a({ 1 }) } }) } }) }));
    EXPECT_EQ(table.at(2).at("title").count, 4u);
    EXPECT_EQ(table.at(2).at("title").maxDetails, 2u);
    EXPECT_EQ(*table.at(2).at("title").details.begin(), (WarningDetail { 3.0, "x" }));
    EXPECT_EQ(table.at(2).at("short").maxDetails, 10u);

    // An empty array leaves the table as it is; a map read replaces it.
    WarningTable kept = sampleWarnings();
    decodeInto(W::a(), kept);
    EXPECT_EQ(kept, sampleWarnings());
    decodeInto(W::a({ W::m({ { 9, W::m() } }) }), kept);
    EXPECT_EQ(kept.size(), 1u);

    const std::vector<std::pair<const char*, W>> bad = {
        { "map instead of array", W::m() },
        { "type key as str", W::a({ W::m({ { "4", W::m() } }) }) },
        { "title as integer", W::a({ W::m({ { 4, W::m({ { 1, W::a() } }) } }) }) },
        { "entry as map", W::a({ W::m({ { 4, W::m({ { "t", W::m() } }) } }) }) },
        { "count negative", W::a({ W::m({ { 4, W::m({ { "t", W::a({ -1 }) } }) } }) }) },
        { "details as map", W::a({ W::m({ { 4, W::m({ { "t", W::a({ 1, 1, W::m() }) } }) } }) }) },
        { "detail as array", W::a({ W::m({ { 4, W::m({ { "t", W::a({ 1, 1, W::a({ W::a() }) }) } }) } }) }) },
    };
    for (const auto& [name, input] : bad) {
        SCOPED_TRACE(name);
        EXPECT_THROW(decodeAs<WarningTable>(input), msgpack::type_error);
    }
}

TEST(ReadContextReply, RoundTripAndPartialArrays)
{
    using Stp::OpenTrace::ReadContextReply;
    ReadContextReply reply;
    reply.isMaster = true;
    reply.traceFeatures = { -2147483647 - 1, 3, 9 };
    reply.locationValues = { { 0, -12345 }, { -5, 0 } };
    reply.context = sampleContext();
    reply.warnings = sampleWarnings();
    EXPECT_EQ(roundTrip(reply), reply);
    EXPECT_EQ(encode(reply).substr(0, 2), "\x95\xC3");

    EXPECT_EQ(decodeAs<ReadContextReply>(W::a()), ReadContextReply {});
    const auto two = decodeAs<ReadContextReply>(W::a({ W::b(true), W::a({ 5, 5, 1 }) }));
    EXPECT_TRUE(two.isMaster);
    EXPECT_EQ(two.traceFeatures, (std::set<std::int32_t> { 1, 5 }));
    EXPECT_TRUE(two.locationValues.empty());
    EXPECT_EQ(two.context, Stp::TraceContext {});
    EXPECT_TRUE(two.warnings.empty());

    // [true] sets the master flag and leaves the rest unchanged.
    ReadContextReply over = reply;
    decodeInto(W::a({ W::b(false) }), over);
    EXPECT_FALSE(over.isMaster);
    EXPECT_EQ(over.context, reply.context);
    // An empty warnings array leaves the warnings as they were.
    decodeInto(W::a({ W::b(true), W::a(), W::m(), W::m(), W::a() }), over);
    EXPECT_EQ(over.warnings, reply.warnings);
}

TEST(ReadContextReply, MalformedInputs)
{
    using Stp::OpenTrace::ReadContextReply;
    const std::vector<std::pair<const char*, W>> rows = {
        { "not an array", W::m() },
        { "master flag as integer", W::a({ 1 }) },
        { "feature above int32", W::a({ W::b(true), W::a({ std::int64_t { 2147483648LL } }) }) },
        { "features as map", W::a({ W::b(true), W::m() }) },
        { "location values as array", W::a({ W::b(true), W::a(), W::a() }) },
        { "location value as str", W::a({ W::b(true), W::a(), W::m({ { 1, "x" } }) }) },
        { "context as array", W::a({ W::b(true), W::a(), W::m(), W::a() }) },
        { "context with integer key", W::a({ W::b(true), W::a(), W::m(), W::m({ { "Creator", "x" }, { 3, 3 } }) }) },
        { "warnings map not wrapped", W::a({ W::b(true), W::a(), W::m(), W::m(), W::m() }) },
        { "warning title as integer",
            W::a({ W::b(true), W::a(), W::m(), W::m(), W::a({ W::m({ { 1, W::m({ { 2, W::a() } }) } }) }) }) },
    };
    for (const auto& [name, input] : rows) {
        SCOPED_TRACE(name);
        EXPECT_THROW(decodeAs<ReadContextReply>(input), msgpack::type_error);
    }
    EXPECT_EQ(decodeAs<ReadContextReply>(W::a({ W::b(true), W::a({ std::int64_t { -2147483648LL } }) })).traceFeatures,
        (std::set<std::int32_t> { std::numeric_limits<std::int32_t>::min() }));
}

TEST(LoadEventsWorkerReply, RoundTripAndReading)
{
    using Stp::LoadEvents::WorkerReply;
    WorkerReply reply;
    reply.traceFeatures = { 1, 2 };
    reply.context = sampleContext();
    reply.warnings = sampleWarnings();
    EXPECT_EQ(roundTrip(reply), reply);
    EXPECT_EQ(encode(reply).substr(0, 1), "\x93");
    EXPECT_EQ(decodeAs<WorkerReply>(W::a()), WorkerReply {});

    const auto repeated = decodeAs<WorkerReply>(W::a({ W::a(), W::m({ { "Creator", "a" }, { "Creator", "b" } }) }));
    EXPECT_EQ(repeated.context.creator, "a");
    EXPECT_THROW(decodeAs<WorkerReply>(W::a({ W::a(), W::m({ { 1, "a" } }) })), msgpack::type_error);
    EXPECT_THROW(decodeAs<WorkerReply>(W::a({ W::a({ "1" }) })), msgpack::type_error);
    EXPECT_THROW(decodeAs<WorkerReply>(W::a({ W::a(), W::m(), W::m() })), msgpack::type_error);
}
