#include "server/components/serialization/WireBuilder.h"

#include "serialization/CompressedSetWire.h"

#include <gtest/gtest.h>

#include <limits>

using wiretest::decodeAs;
using wiretest::decodeInto;
using wiretest::hexOf;
using wiretest::roundTrip;
using wiretest::W;

namespace {

using IntSet = CompressedSet<int>;
using LocationSet = CompressedSet<location_t>;

IntSet intSet(std::vector<int> bounds)
{
    return IntSet::fromTupleList(bounds);
}

std::vector<int> boundsOf(const IntSet& set)
{
    return set.toTupleList();
}

W ranges(std::initializer_list<W> items)
{
    return W::m({ { "Ranges", W::a(items) } });
}

} // namespace

TEST(CompressedSetWire, WritesTheRangesForm)
{
    EXPECT_EQ(hexOf(IntSet()), "81 A6 52 61 6E 67 65 73 90");
    EXPECT_EQ(hexOf(intSet({ -5, -1, 3, 3 })), "81 A6 52 61 6E 67 65 73 92 92 FB FF 92 03 03");
    EXPECT_EQ(hexOf(intSet({ 1, 3, 7, 7 })), wiretest::hex(ranges({ W::a({ 1, 3 }), W::a({ 7, 7 }) }).bytes()));
    EXPECT_EQ(hexOf(serialization::fullSet<int>()), "81 A6 52 61 6E 67 65 73 91 92 D2 80 00 00 00 CE 7F FF FF FF");
}

TEST(CompressedSetWire, RoundTripsBothInstances)
{
    for (const IntSet& set : { IntSet(), intSet({ -5, -1, 3, 3 }), serialization::fullSet<int>() })
        EXPECT_EQ(roundTrip(set), set);

    const location_t top = std::numeric_limits<location_t>::max();
    const LocationSet locations = LocationSet::fromTupleList({ 0, 4, top - 1, top });
    EXPECT_EQ(roundTrip(locations), locations);
    EXPECT_EQ(roundTrip(serialization::fullSet<location_t>()), serialization::fullSet<location_t>());
}

TEST(CompressedSetWire, ReadsPartialRangesOverTheCurrentOnes)
{
    // A single item sets only first; a range added by the resize starts at
    // [0, 0].
    EXPECT_EQ(boundsOf(decodeAs<IntSet>(ranges({ W::a({ -4 }) }))), (std::vector<int> { -4, 0 }));
    EXPECT_THROW(decodeAs<IntSet>(ranges({ W::a({ 4 }) })), msgpack::type_error);
    IntSet set = intSet({ -9, 2 });
    decodeInto(ranges({ W::a({ -3 }) }), set);
    EXPECT_EQ(boundsOf(set), (std::vector<int> { -3, 2 }));
    // Items beyond the second are ignored.
    EXPECT_EQ(boundsOf(decodeAs<IntSet>(ranges({ W::a({ 1, 2, "x" }) }))), (std::vector<int> { 1, 2 }));
    // Touching ranges are joined into the set's normal form.
    EXPECT_EQ(boundsOf(decodeAs<IntSet>(ranges({ W::a({ 1, 3 }), W::a({ 4, 6 }) }))), (std::vector<int> { 1, 6 }));
}

TEST(CompressedSetWire, MissingRangesLeavesTheSetAsItWas)
{
    IntSet set = intSet({ 1, 2 });
    decodeInto(W::m({ { "Other", 5 } }), set);
    EXPECT_EQ(boundsOf(set), (std::vector<int> { 1, 2 }));
    decodeInto(ranges({}), set);
    EXPECT_TRUE(set.isEmpty());
}

TEST(CompressedSetWire, RefusesMalformedAndDisorderedRanges)
{
    struct Row {
        const char* name;
        W input;
    };
    const std::vector<Row> rows = {
        { "not a map", W::a() },
        { "integer key", W::m({ { "Ranges", W::a() }, { 1, 2 } }) },
        { "Ranges is a map", W::m({ { "Ranges", W::m() } }) },
        { "range is not an array", ranges({ 5 }) },
        { "bound above int32", ranges({ W::a({ 0, std::int64_t { 2147483648LL } }) }) },
        { "bound is a float", ranges({ W::a({ 0.0, 1 }) }) },
        { "reversed range", ranges({ W::a({ 5, 1 }) }) },
        { "single item past the kept last bound", ranges({ W::a({ 25 }) }) },
        { "unsorted ranges", ranges({ W::a({ 5, 6 }), W::a({ 1, 2 }) }) },
        { "overlapping ranges", ranges({ W::a({ 1, 5 }), W::a({ 3, 8 }) }) },
        { "repeated range", ranges({ W::a({ 1, 1 }), W::a({ 1, 1 }) }) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IntSet set = intSet({ 10, 20 });
        EXPECT_THROW(decodeInto(row.input, set), msgpack::type_error);
        // A failed read leaves the set unchanged.
        EXPECT_EQ(boundsOf(set), (std::vector<int> { 10, 20 }));
    }
    EXPECT_THROW(decodeAs<LocationSet>(ranges({ W::a({ -1, 3 }) })), msgpack::type_error);
    EXPECT_THROW(decodeAs<LocationSet>(ranges({ W::a({ 3, 2 }) })), msgpack::type_error);
}

TEST(CompressedSetWire, WorksThroughMsgpackEntryPoints)
{
    const IntSet set = intSet({ 2, 4, 9, 9 });
    msgpack::sbuffer buffer;
    msgpack::pack(buffer, set);
    const msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
    IntSet back;
    handle.get().convert(back);
    EXPECT_EQ(back, set);
}
