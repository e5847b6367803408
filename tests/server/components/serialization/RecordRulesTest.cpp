#include "server/components/serialization/WireBuilder.h"

#include "serialization/RecordRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using serialization::encode;
using wiretest::decodeAs;
using wiretest::decodeInto;
using wiretest::hex;
using wiretest::W;

namespace {

struct Inner {
    std::int32_t a = -1;
    std::string b;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f("A", self.a)("B", self.b); }
    ORVANE_MAP_HOOKS

    friend bool operator==(const Inner&, const Inner&) = default;
};

// One member of every kind.
struct Probe {
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
    std::uint64_t u64 = 0;
    double d = 0.0;
    bool flag = false;
    std::string text;
    std::vector<std::byte> bytes;
    std::vector<std::int32_t> list;
    std::map<std::int32_t, Inner> table;
    std::set<std::int32_t> set;
    Inner inner;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("I32", self.i32)("U32", self.u32)("U64", self.u64)("D", self.d)("Flag", self.flag)("Text", self.text)(
            "Bytes", self.bytes)("List", self.list)("Table", self.table)("Set", self.set)("Inner", self.inner);
    }
    ORVANE_MAP_HOOKS

    friend bool operator==(const Probe&, const Probe&) = default;
};

// A table that travels as an array of one element holding it.
struct Wrapped {
    std::map<std::int32_t, std::int32_t> table;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("T", serialization::inArray(self.table));
    }
    ORVANE_MAP_HOOKS
};

Probe decodeProbe(const W& wire)
{
    return decodeAs<Probe>(wire);
}

} // namespace

TEST(RecordRules, WritesEveryMemberInTableOrderInCanonicalForm)
{
    Probe p;
    p.i32 = -1;
    p.u32 = 3;
    p.u64 = 300;
    p.d = 1.0;
    p.flag = true;
    p.text = "hi";
    p.bytes = { std::byte { 1 }, std::byte { 2 } };
    p.list = { 3, -5 };
    p.table[2] = Inner { 7, "x" };
    p.set = { 9, 4 };
    const W expected = W::m({ { "I32", -1 }, { "U32", 3 }, { "U64", 300 }, { "D", 1.0 }, { "Flag", W::b(true) },
        { "Text", "hi" }, { "Bytes", W::bin(std::string("\x01\x02", 2)) }, { "List", W::a({ 3, -5 }) },
        { "Table", W::m({ { 2, W::m({ { "A", 7 }, { "B", "x" } }) } }) }, { "Set", W::a({ 4, 9 }) },
        { "Inner", W::m({ { "A", -1 }, { "B", "" } }) } });
    EXPECT_EQ(hex(encode(p)), hex(expected.bytes()));
}

TEST(RecordRules, IntegersUseTheShortestFormAndDoublesAlwaysFloat64)
{
    EXPECT_EQ(hex(encode(std::int32_t { 3 })), "03");
    EXPECT_EQ(hex(encode(std::int32_t { -1 })), "FF");
    EXPECT_EQ(hex(encode(std::int32_t { -5 })), "FB");
    EXPECT_EQ(hex(encode(std::uint64_t { std::numeric_limits<std::uint64_t>::max() })), "CF FF FF FF FF FF FF FF FF");
    // Whole numbers, zero and negative zero stay float 64.
    EXPECT_EQ(hex(encode(1.0)), "CB 3F F0 00 00 00 00 00 00");
    EXPECT_EQ(hex(encode(0.0)), "CB 00 00 00 00 00 00 00 00");
    EXPECT_EQ(hex(encode(-0.0)), "CB 80 00 00 00 00 00 00 00");
    EXPECT_EQ(hex(encode(-2.5)), "CB C0 04 00 00 00 00 00 00");

    // Also through msgpack's own entry point on a plain buffer.
    Probe p;
    p.d = 5.0;
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, p);
    const std::string bytes(buffer.data(), buffer.size());
    EXPECT_NE(bytes.find(std::string("\xA1"
                                     "D"
                                     "\xCB\x40\x14",
                  4)),
        std::string::npos)
        << hex(bytes);
}

TEST(RecordRules, MembersAcceptOnlyTheirKinds)
{
    struct Row {
        const char* name;
        W input;
        bool accepted;
        std::function<bool(const Probe&)> check;
    };
    const double maxDouble = std::numeric_limits<double>::max();
    const std::vector<Row> rows = {
        { "int32 max", W::m({ { "I32", 2147483647 } }), true, [](const Probe& p) { return p.i32 == 2147483647; } },
        { "int32 min", W::m({ { "I32", std::int64_t { -2147483648LL } } }), true,
            [](const Probe& p) { return p.i32 == std::numeric_limits<std::int32_t>::min(); } },
        { "int32 too large", W::m({ { "I32", std::int64_t { 2147483648LL } } }), false, nullptr },
        { "int32 too small", W::m({ { "I32", std::int64_t { -2147483649LL } } }), false, nullptr },
        { "int32 from float", W::m({ { "I32", 1.0 } }), false, nullptr },
        { "int32 from nil", W::m({ { "I32", W::nil() } }), false, nullptr },
        { "uint32 max", W::m({ { "U32", std::int64_t { 4294967295LL } } }), true,
            [](const Probe& p) { return p.u32 == 4294967295u; } },
        { "uint32 too large", W::m({ { "U32", std::int64_t { 4294967296LL } } }), false, nullptr },
        { "uint32 negative", W::m({ { "U32", -1 } }), false, nullptr },
        { "uint64 max", W::m({ { "U64", W::u(std::numeric_limits<std::uint64_t>::max()) } }), true,
            [](const Probe& p) { return p.u64 == std::numeric_limits<std::uint64_t>::max(); } },
        { "uint64 negative", W::m({ { "U64", -1 } }), false, nullptr },
        { "double from float64", W::m({ { "D", maxDouble } }), true, [=](const Probe& p) { return p.d == maxDouble; } },
        { "double from float32", W::m({ { "D", W::f32(0.5f) } }), true, [](const Probe& p) { return p.d == 0.5; } },
        { "double from positive integer", W::m({ { "D", 5 } }), true, [](const Probe& p) { return p.d == 5.0; } },
        { "double from negative integer", W::m({ { "D", -7 } }), true, [](const Probe& p) { return p.d == -7.0; } },
        { "double from str", W::m({ { "D", "5" } }), false, nullptr },
        { "boolean", W::m({ { "Flag", W::b(true) } }), true, [](const Probe& p) { return p.flag; } },
        { "boolean from 1", W::m({ { "Flag", 1 } }), false, nullptr },
        { "boolean from 0", W::m({ { "Flag", 0 } }), false, nullptr },
        { "string from str", W::m({ { "Text", "abc" } }), true, [](const Probe& p) { return p.text == "abc"; } },
        { "string from bin", W::m({ { "Text", W::bin(std::string("a\0b", 3)) } }), true,
            [](const Probe& p) { return p.text == std::string("a\0b", 3); } },
        { "string from integer", W::m({ { "Text", 1 } }), false, nullptr },
        { "bytes from str", W::m({ { "Bytes", "ab" } }), true,
            [](const Probe& p) {
                return p.bytes == std::vector<std::byte> { std::byte { 'a' }, std::byte { 'b' } };
            } },
        { "bytes from array", W::m({ { "Bytes", W::a({ 1 }) } }), false, nullptr },
        { "list from map", W::m({ { "List", W::m() } }), false, nullptr },
        { "table from array", W::m({ { "Table", W::a() } }), false, nullptr },
        { "table key of wrong kind", W::m({ { "Table", W::m({ { "1", W::m() } }) } }), false, nullptr },
        { "set from map", W::m({ { "Set", W::m() } }), false, nullptr },
        { "record from array", W::m({ { "Inner", W::a() } }), false, nullptr },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.accepted) {
            const Probe p = decodeProbe(row.input);
            EXPECT_TRUE(row.check(p));
        } else {
            EXPECT_THROW(decodeProbe(row.input), msgpack::type_error);
        }
    }
}

TEST(RecordRules, KeysAreLookedUpByNameFirstOccurrenceCounting)
{
    // Order does not matter; of two equal keys the first counts; unknown keys
    // are ignored whatever their value.
    const Probe p = decodeProbe(W::m({ { "U32", 4 }, { "I32", 1 }, { "I32", 2 },
        { "Unknown", W::m({ { 1, W::nil() } }) }, { "i32", 9 }, { "Set", W::a({ 3, 1, 3 }) } }));
    EXPECT_EQ(p.i32, 1);
    EXPECT_EQ(p.u32, 4u);
    EXPECT_EQ(p.set, (std::set<std::int32_t> { 1, 3 }));
}

TEST(RecordRules, RefusesNonStrKeysAndNonMapRecords)
{
    EXPECT_THROW(decodeProbe(W::m({ { "I32", 1 }, { 5, 1 } })), msgpack::type_error);
    EXPECT_THROW(decodeProbe(W::m({ { W::bin("I32"), 1 } })), msgpack::type_error);
    EXPECT_THROW(decodeProbe(W::a()), msgpack::type_error);
    EXPECT_THROW(decodeProbe(W::nil()), msgpack::type_error);
}

TEST(RecordRules, AbsentKeysKeepCurrentValuesAndNestedRecordsAreNotReset)
{
    Probe p;
    p.i32 = 42;
    p.inner = Inner { 8, "keep" };
    decodeInto(W::m({ { "U32", 1 }, { "Inner", W::m({ { "A", 9 } }) } }), p);
    EXPECT_EQ(p.i32, 42);
    EXPECT_EQ(p.u32, 1u);
    EXPECT_EQ(p.inner, (Inner { 9, "keep" }));
    // An empty map changes nothing.
    const Probe before = p;
    decodeInto(W::m(), p);
    EXPECT_EQ(p, before);
}

TEST(RecordRules, ListsResizeAndReadInPlace)
{
    Probe p;
    p.list = { 1, 2, 3 };
    decodeInto(W::m({ { "List", W::a({ 7 }) } }), p);
    EXPECT_EQ(p.list, (std::vector<std::int32_t> { 7 }));

    // A failure leaves the list resized with the elements before it read.
    p.list = { 1, 2, 3, 4 };
    EXPECT_THROW(decodeInto(W::m({ { "List", W::a({ 5, "x", 6 }) } }), p), msgpack::type_error);
    EXPECT_EQ(p.list, (std::vector<std::int32_t> { 5, 2, 3 }));
}

TEST(RecordRules, TablesReadIntoAFreshTableWithRepeatedKeysMerged)
{
    Probe p;
    p.table[1] = Inner { 1, "old" };
    decodeInto(
        W::m({ { "Table", W::m({ { 4, W::m({ { "A", 2 }, { "B", "first" } }) }, { 4, W::m({ { "A", 3 } }) } }) } }), p);
    ASSERT_EQ(p.table.size(), 1u);
    EXPECT_EQ(p.table.at(4), (Inner { 3, "first" }));

    // A failing table read keeps the previous content.
    EXPECT_THROW(decodeInto(W::m({ { "Table", W::m({ { 5, W::m() }, { 6, W::m({ { "A", "x" } }) } }) } }), p),
        msgpack::type_error);
    ASSERT_EQ(p.table.size(), 1u);
    EXPECT_EQ(p.table.at(4), (Inner { 3, "first" }));
}

TEST(RecordRules, FailedSetReadKeepsPreviousContent)
{
    Probe p;
    p.set = { 1 };
    EXPECT_THROW(decodeInto(W::m({ { "Set", W::a({ 2, W::b(true) }) } }), p), msgpack::type_error);
    EXPECT_EQ(p.set, (std::set<std::int32_t> { 1 }));
}

TEST(RecordRules, ReadingStopsAtTheFirstErrorKeepingEarlierMembers)
{
    Probe p;
    EXPECT_THROW(decodeInto(W::m({ { "I32", 5 }, { "U32", -1 }, { "U64", 9 } }), p), msgpack::type_error);
    EXPECT_EQ(p.i32, 5);
    EXPECT_EQ(p.u32, 0u);
    EXPECT_EQ(p.u64, 0u);
}

TEST(RecordRules, OversizedContainersCannotBeWritten)
{
    EXPECT_EQ(serialization::checkedSize(0xffffffffu), 0xffffffffu);
    try {
        serialization::checkedSize(std::size_t { 0x100000000 });
        FAIL() << "no exception";
    } catch (const msgpack::container_size_overflow& e) {
        EXPECT_STREQ(e.what(), "container size overflow");
    }
}

TEST(RecordRules, HostileBytesAreRefusedBeforeAllocating)
{
    Probe p;
    // Headers claiming 2^32 - 1 elements with nothing behind them.
    EXPECT_THROW(serialization::decode(std::string("\xDD\xFF\xFF\xFF\xFF", 5), p), msgpack::container_size_overflow);
    EXPECT_THROW(serialization::decode(std::string("\xDF\xFF\xFF\xFF\xFF", 5), p), msgpack::container_size_overflow);
    // A list member claiming more elements than the input holds.
    const std::string listClaim = std::string("\x81\xA4List\xDD\x7F\xFF\xFF\xFF", 11);
    EXPECT_THROW(serialization::decode(listClaim, p), msgpack::container_size_overflow);
    // Nesting deeper than any record.
    EXPECT_THROW(serialization::decode(std::string(200, '\x91') + '\x01', p), msgpack::container_size_overflow);
    // A str claiming 4 GB, cut short: nothing is allocated for it.
    EXPECT_THROW(serialization::decode(std::string("\x81\xA4Text\xDB\xFF\xFF\xFF\xFF"
                                                   "ab",
                                           12),
                     p),
        msgpack::unpack_error);
    // Bytes after the value.
    EXPECT_THROW(serialization::decode(W::m().bytes() + '\x01', p), msgpack::parse_error);
    EXPECT_EQ(p, Probe {});
}

TEST(RecordRules, InArrayAdaptorReadsTheFirstElementOnly)
{
    Wrapped w;
    w.table[1] = 2;
    EXPECT_EQ(hex(encode(w)), hex(W::m({ { "T", W::a({ W::m({ { 1, 2 } }) }) } }).bytes()));
    decodeInto(W::m({ { "T", W::a() } }), w);
    EXPECT_EQ(w.table.size(), 1u);
    decodeInto(W::m({ { "T", W::a({ W::m({ { 3, 4 } }), W::m({ { 5, 6 } }) }) } }), w);
    EXPECT_EQ(w.table, (std::map<std::int32_t, std::int32_t> { { 3, 4 } }));
    EXPECT_THROW(decodeInto(W::m({ { "T", W::m() } }), w), msgpack::type_error);
}
