// The message and I/O filters of the displays' requests: from the user's
// filter rules through the evaluated selection to the packed filter, the
// exclusion of RMA atomic operations, the wire form of both filters and
// their round trip, and selections that the user emptied.

#include "display/shared/RequestFilters.h"
#include "display/shared/SelectionChoice.h"

#include "query/context/ContextData.h"
#include "settings/FileIOSelection.h"
#include "settings/MessageFilterSettings.h"
#include "settings/MessageSelection.h"

#include <msgpack.hpp>

#include <gtest/gtest.h>

#include <QVariantHash>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Ids = CompressedSet<int>;
using Sizes = CompressedSet<location_t>;

constexpr int intMin = std::numeric_limits<int>::min();
constexpr int intMax = std::numeric_limits<int>::max();

// Message types 0-7 are the eight RMA atomic operations, 8 send, 9 put, 10
// get, 12 another atomic operation apart from the others.
ContextData rmaContext()
{
    ContextData c;
    c.traceId = QStringLiteral("rma");
    const char* atomics[] = { "accumulate", "increment", "test-and-set", "compare-and-swap", "swap", "fetch-and-add",
        "fetch-and-increment", "fetch-and-accumulate" };
    for (int id = 0; id < 8; ++id)
        c.messageTypes.insert(id, { rmaAtomicMessageKind, QString::fromLatin1(atomics[id]) });
    c.messageTypes.insert(8, { 0, QStringLiteral("send") });
    c.messageTypes.insert(9, { 1, QStringLiteral("put") });
    c.messageTypes.insert(10, { 2, QStringLiteral("get") });
    c.messageTags = Ids::fromTupleList({ 0, 10 });
    return c;
}

ContextData pointToPointContext()
{
    ContextData c;
    c.traceId = QStringLiteral("p2p");
    c.messageTypes.insert(0, { 0, QStringLiteral("send") });
    c.messageTypes.insert(1, { 0, QStringLiteral("isend") });
    c.messageTags = Ids::fromTupleList({ 0, 10 });
    return c;
}

QVariantHash rule(int type, int test, const QVariant& data)
{
    return { { "ruleType", type }, { "ruleTest", test }, { "ruleData", data } };
}

// A value packed and read back as a msgpack object.
msgpack::object_handle unpacked(const auto& value)
{
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, value);
    return msgpack::unpack(buffer.data(), buffer.size());
}

// A packed value as msgpack text, with ranges as [first, last] lists.
std::string packed(const auto& value)
{
    std::ostringstream text;
    text << unpacked(value).get();
    return text.str();
}

std::vector<std::string> keysOf(const auto& value)
{
    const msgpack::object_handle handle = unpacked(value);
    std::vector<std::string> keys;
    const msgpack::object_map& map = handle.get().via.map;
    for (std::uint32_t i = 0; i < map.size; ++i)
        keys.emplace_back(map.ptr[i].key.via.str.ptr, map.ptr[i].key.via.str.size);
    return keys;
}

// Read into a record that starts at its defaults, so every member comes
// from the wire.
template <typename Record> Record roundTrip(const Record& record)
{
    Record back;
    unpacked(record).get().convert(back);
    return back;
}

const std::string allInts = "{\"Ranges\":[[-2147483648,2147483647]]}";
const std::string none = "{\"Ranges\":[]}";

struct MessageRow {
    const char* name;
    QVariantHash rule;
    bool includeRma;
    std::string tags;
    std::string types;
    std::string communicators;
    std::string sizes;
};

TEST(MessageRequestFilter, FromFilterRulesToThePackedFilter)
{
    const ContextData context = rmaContext();
    const std::vector<MessageRow> rows {
        { "no rule, atomics in", {}, true, none, none, none, none },
        { "no rule, atomics out", {}, false, none, "{\"Ranges\":[[0,7]]}", none, none },
        { "type left out, atomics out", rule(401, 9, QVariantHash { { "send", 8 } }), false, none,
            "{\"Ranges\":[[0,8]]}", none, none },
        { "type left out, atomics in", rule(401, 9, QVariantHash { { "put", 9 } }), true, none, "{\"Ranges\":[[9,9]]}",
            none, none },
        { "tags shown", rule(402, 12, "3-10"), true, "{\"Ranges\":[[0,2]]}", none, none, none },
        { "size above 1 KiB", rule(404, 0, "1KiB"), true, none, none, none, "{\"Ranges\":[[0,1024]]}" },
    };
    for (const MessageRow& row : rows) {
        const MessageSelection selection = row.rule.isEmpty()
            ? MessageSelection {}
            : MessageFilterSettings::effectiveMessageSelection(context, row.rule);
        const Ctp::MessageFilter filter = toCtpMessageFilter(selection, row.includeRma, context);
        const std::string expected = "{\"TagFilter\":" + row.tags + ",\"TypeFilter\":" + row.types
            + ",\"CommunicatorFilter\":" + row.communicators + ",\"SizeFilter\":" + row.sizes
            + ",\"SenderSelection\":" + allInts + ",\"ReceiverSelection\":" + allInts + "}";
        EXPECT_EQ(packed(filter), expected) << row.name;
    }
}

TEST(MessageRequestFilter, PartsReplaceDefaultsAndAtomicsAreAddedApart)
{
    const ContextData rma = rmaContext();
    struct Row {
        const char* name;
        MessageSelection selection;
        bool includeRma;
        const ContextData* context;
        Ids types;
    };
    const std::vector<Row> rows {
        { "absent", {}, true, &rma, Ids() },
        { "present but empty", { .typeFilter = Ids() }, true, &rma, Ids() },
        { "user type besides atomics", { .typeFilter = Ids::fromValues({ -2 }) }, false, &rma,
            Ids::fromTupleList({ -2, -2, 0, 7 }) },
        { "atomic already left out", { .typeFilter = Ids::fromValues({ 3, 9 }) }, false, &rma,
            Ids::fromTupleList({ 0, 7, 9, 9 }) },
    };
    for (const Row& row : rows) {
        const MessageSelection before = row.selection;
        const Ctp::MessageFilter filter = toCtpMessageFilter(row.selection, row.includeRma, *row.context);
        EXPECT_EQ(filter.typeFilter, row.types) << row.name;
        EXPECT_EQ(row.selection, before) << row.name;
        EXPECT_EQ(filter.senderSelection, Ids::full()) << row.name;
        EXPECT_EQ(filter.receiverSelection, Ids::full()) << row.name;
    }

    // A trace without atomic operations adds nothing.
    const Ctp::MessageFilter plain = toCtpMessageFilter({}, false, pointToPointContext());
    EXPECT_EQ(plain, Ctp::MessageFilter {});

    // Sizes keep their 64-bit bounds.
    const Sizes large = Sizes::fromTupleList({ 1, location_t { 1 } << 40 });
    const Ctp::MessageFilter sized = toCtpMessageFilter({ .sizeFilter = large }, true, rma);
    EXPECT_EQ(sized.sizeFilter, large);
    EXPECT_EQ(packed(sized.sizeFilter), "{\"Ranges\":[[1,1099511627776]]}");
}

TEST(MessageRequestFilter, RoundTripsThroughTheSerialiser)
{
    Ctp::MessageFilter filter
        = toCtpMessageFilter({ .communicatorFilter = Ids::fromValues({ 20, 21 }),
                                 .tagFilter = Ids::fromTupleList({ 0, 3 }),
                                 .sizeFilter = Sizes::fromTupleList({ 0, std::numeric_limits<location_t>::max() }) },
            false, rmaContext());
    filter.senderSelection = Ids::fromValues({ 1, 2, 3 });
    // An emptied receiver choice selects no receiver at all.
    filter.receiverSelection = SelectionChoice::only(Ids()).toSet();
    EXPECT_EQ(keysOf(filter),
        (std::vector<std::string> {
            "TagFilter", "TypeFilter", "CommunicatorFilter", "SizeFilter", "SenderSelection", "ReceiverSelection" }));
    const Ctp::MessageFilter back = roundTrip(filter);
    EXPECT_EQ(back, filter);
    EXPECT_TRUE(back.receiverSelection.isEmpty());
}

TEST(IoRequestFilter, PartsOfTheSelectionReplaceTheDefaults)
{
    struct Row {
        const char* name;
        FileIOSelection selection;
        Ctp::IoFilter expected;
    };
    const Ctp::IoFilter defaults;
    const auto with = [&](auto change) {
        Ctp::IoFilter f = defaults;
        change(f);
        return f;
    };
    const std::vector<Row> rows {
        { "nothing", {}, defaults },
        { "empty handle set", { .handleFilter = Ids() }, defaults },
        { "handles", { .handleFilter = Ids::fromValues({ 4, 5 }) }, with([](Ctp::IoFilter& f) {
             f.handleFilter = Ids::fromValues({ 4, 5 });
         }) },
        { "types and sizes",
            { .typeFilter = Ids::fromValues({ 1 }), .sizeFilter = Sizes::fromTupleList({ 0, location_t { 1 } << 40 }) },
            with([](Ctp::IoFilter& f) {
                f.typeFilter = Ids::fromValues({ 1 });
                f.sizeFilter = Sizes::fromTupleList({ 0, location_t { 1 } << 40 });
            }) },
        { "flags needed", { .flagSelection = Ids::fromValues({ 2 }) },
            with([](Ctp::IoFilter& f) { f.flagSelection = Ids::fromValues({ 2 }); }) },
        { "no flag needed", { .flagSelection = Ids() }, defaults },
        { "flags left out", { .flagFilter = Ids::fromValues({ 7 }) },
            with([](Ctp::IoFilter& f) { f.flagFilter = Ids::fromValues({ 7 }); }) },
    };
    for (const Row& row : rows)
        EXPECT_EQ(toCtpIoFilter(row.selection), row.expected) << row.name;
}

TEST(IoRequestFilter, WireFormAndRoundTrip)
{
    const Ctp::IoFilter defaults;
    EXPECT_EQ(packed(defaults),
        "{\"HandleFilter\":" + none + ",\"TypeFilter\":" + none + ",\"SizeFilter\":" + none + ",\"FlagFilter\":" + none
            + ",\"FlagSelection\":" + allInts + ",\"ParadigmSelection\":" + allInts
            + ",\"LocationSelection\":" + allInts + "}");

    // Every set empty still writes all seven keys.
    Ctp::IoFilter empty = defaults;
    empty.flagSelection = empty.paradigmSelection = empty.locationSelection = Ids();
    EXPECT_EQ(keysOf(empty),
        (std::vector<std::string> { "HandleFilter", "TypeFilter", "SizeFilter", "FlagFilter", "FlagSelection",
            "ParadigmSelection", "LocationSelection" }));
    EXPECT_EQ(roundTrip(empty), empty);

    Ctp::IoFilter filter = toCtpIoFilter({ .handleFilter = Ids::fromValues({ -1, 3 }),
        .sizeFilter = Sizes::fromTupleList({ 5, std::numeric_limits<location_t>::max() }) });
    filter.paradigmSelection = SelectionChoice::only(Ids::fromValues({ 1 })).toSet();
    filter.locationSelection = Ids::fromTupleList({ intMin, -5, 7, intMax });
    EXPECT_EQ(roundTrip(filter), filter);
    EXPECT_EQ(packed(filter.sizeFilter), "{\"Ranges\":[[5,18446744073709551615]]}");
}

TEST(SelectionChoiceTest, EverythingIsExplicitAndAnEmptyChoiceSelectsNone)
{
    struct Row {
        const char* name;
        SelectionChoice choice;
        Ids expected;
    };
    const std::vector<Row> rows {
        { "all", SelectionChoice::all(), Ids::full() },
        { "emptied", SelectionChoice::only(Ids()), Ids() },
        { "some", SelectionChoice::only(Ids::fromValues({ 1, 2 })), Ids::fromTupleList({ 1, 2 }) },
    };
    for (const Row& row : rows) {
        Ctp::IoFilter filter;
        filter.paradigmSelection = row.choice.toSet();
        const Ctp::IoFilter back = roundTrip(filter);
        EXPECT_EQ(back.paradigmSelection, row.expected) << row.name;
        // A selection that lists nothing is sent as such, never as "all".
        EXPECT_EQ(back.paradigmSelection.isEmpty(), !row.choice.everything && row.choice.ids.isEmpty()) << row.name;
    }
}

} // namespace
