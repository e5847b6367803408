#include "server/components/serialization/WireBuilder.h"

#include "serialization/CommonRecords.h"

#include <gtest/gtest.h>

#include <limits>

using wiretest::decodeAs;
using wiretest::hex;
using wiretest::hexOf;
using wiretest::roundTrip;
using wiretest::W;

namespace {

constexpr double largest = std::numeric_limits<double>::max();

// A minimal family timeline for the reply templates.
struct Row {
    std::vector<std::int32_t> values;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f("Values", self.values); }
    ORVANE_MAP_HOOKS

    friend bool operator==(const Row&, const Row&) = default;
};

// The top-level keys of a map value, in order.
std::vector<std::string> keysOf(const std::string& bytes)
{
    const msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
    std::vector<std::string> keys;
    const msgpack::object_map& map = handle.get().via.map;
    for (std::uint32_t i = 0; i < map.size; ++i)
        keys.emplace_back(map.ptr[i].key.via.str.ptr, map.ptr[i].key.via.str.size);
    return keys;
}

} // namespace

TEST(ValueStatistics, DefaultsAndWireForm)
{
    const Ctp::ValueStatistics s;
    EXPECT_EQ(s.minimum, largest);
    EXPECT_EQ(s.maximum, -largest);
    EXPECT_EQ(hexOf(Ctp::ValueStatistics { 1.0, 2.0, 3.0, 4 }), hex(W::a({ 1.0, 2.0, 3.0, 4 }).bytes()));
    const Ctp::ValueStatistics full { -1.5, 7.0, 12.25, 300 };
    EXPECT_EQ(roundTrip(full), full);
}

TEST(ValueStatistics, ReadsByPosition)
{
    const auto partial = decodeAs<Ctp::ValueStatistics>(W::a({ 1, 2.5 }));
    EXPECT_EQ(partial, (Ctp::ValueStatistics { 1.0, 2.5, 0.0, 0 }));
    EXPECT_EQ(decodeAs<Ctp::ValueStatistics>(W::a({ 1, 2, 3, 4, "ignored" })), (Ctp::ValueStatistics { 1, 2, 3, 4 }));
    EXPECT_THROW(decodeAs<Ctp::ValueStatistics>(W::a({ 1, 2, 3, 4.0 })), msgpack::type_error);
    EXPECT_THROW(decodeAs<Ctp::ValueStatistics>(W::a({ 1, 2, 3, -4 })), msgpack::type_error);
    EXPECT_THROW(decodeAs<Ctp::ValueStatistics>(W::m()), msgpack::type_error);

    const auto range = decodeAs<Ctp::ValueRange>(W::a({ -1, 2.0, "third is ignored" }));
    EXPECT_EQ(range, (Ctp::ValueRange { -1.0, 2.0 }));
    EXPECT_EQ(decodeAs<Ctp::ValueRange>(W::a()), Ctp::ValueRange {});
}

TEST(TimelineRequest, DefaultsFromAnEmptyMap)
{
    const auto flat = decodeAs<Ctp::BaseTimeline::TimelineRequest>(W::m());
    EXPECT_EQ(flat.startTime, 0.0);
    EXPECT_EQ(flat.stopTime, 0.0);
    EXPECT_EQ(flat.timelineWidth, 0u);
    EXPECT_EQ(flat.locations, serialization::fullSet<int>());

    const auto grouped = decodeAs<Ctp::BaseHierarchicTimeline::TimelineRequest>(W::m());
    EXPECT_EQ(grouped.timelineWidth, 0u);
    EXPECT_TRUE(grouped.locationGroups.empty());
}

TEST(TimelineRequest, ReadingRules)
{
    using Request = Ctp::BaseTimeline::TimelineRequest;
    EXPECT_EQ(decodeAs<Request>(W::m({ { "StartTime", 5 } })).startTime, 5.0);
    EXPECT_EQ(decodeAs<Request>(W::m({ { "StartTime", 1.5 }, { "StartTime", 9.0 } })).startTime, 1.5);
    EXPECT_THROW(decodeAs<Request>(W::m({ { "TimelineWidth", -1 } })), msgpack::type_error);
    EXPECT_THROW(decodeAs<Request>(W::m({ { "StartTime", 1.0 }, { 7, 1 } })), msgpack::type_error);

    // A group without "Ranges" is empty.
    const auto grouped = decodeAs<Ctp::BaseHierarchicTimeline::TimelineRequest>(W::m(
        { { "LocationGroups", W::m({ { -2, W::m() }, { 3, W::m({ { "Ranges", W::a({ W::a({ 0, 4 }) }) } }) } }) } }));
    ASSERT_EQ(grouped.locationGroups.size(), 2u);
    EXPECT_TRUE(grouped.locationGroups.at(-2).isEmpty());
    EXPECT_EQ(grouped.locationGroups.at(3).toTupleList(), (std::vector<int> { 0, 4 }));
}

TEST(TimelineRequest, WireFormAndRoundTrip)
{
    Ctp::BaseTimeline::TimelineRequest flat;
    flat.startTime = 1.0;
    flat.stopTime = 2.0;
    flat.timelineWidth = 640;
    flat.locations = CompressedSet<int>::fromTupleList({ 0, 3 });
    const W expected = W::m({ { "StartTime", 1.0 }, { "StopTime", 2.0 }, { "TimelineWidth", 640 },
        { "Locations", W::m({ { "Ranges", W::a({ W::a({ 0, 3 }) }) } }) } });
    EXPECT_EQ(hexOf(flat), hex(expected.bytes()));
    EXPECT_EQ(roundTrip(flat), flat);

    Ctp::BaseHierarchicTimeline::TimelineRequest grouped;
    grouped.timelineWidth = 3;
    grouped.locationGroups[7] = CompressedSet<int>::fromTupleList({ 1, 1, 5, 9 });
    grouped.locationGroups[-1] = CompressedSet<int>();
    EXPECT_EQ(roundTrip(grouped), grouped);
    EXPECT_EQ(keysOf(serialization::encode(grouped)),
        (std::vector<std::string> { "StartTime", "StopTime", "TimelineWidth", "LocationGroups" }));
}

TEST(TimelineReplies, KeyOrderDiffersBetweenTheTwoTemplates)
{
    Ctp::BaseTimeline::ServerReply<Row, Ctp::BaseTimeline::TimelineRequest> flat;
    flat.timelines[4] = Row { { 1, 2 } };
    flat.timelines[-3] = Row {};
    EXPECT_EQ(keysOf(serialization::encode(flat)), (std::vector<std::string> { "Timelines", "Request" }));
    EXPECT_EQ(roundTrip(flat), flat);

    Ctp::BaseHierarchicTimeline::ServerReply<Row, Ctp::BaseHierarchicTimeline::TimelineRequest> grouped;
    grouped.timelines[0] = Row { { 5 } };
    EXPECT_EQ(keysOf(serialization::encode(grouped)), (std::vector<std::string> { "Request", "Timelines" }));
    EXPECT_EQ(roundTrip(grouped), grouped);

    // The worker reply of per-location timelines has the client reply's form.
    Stp::BaseTimeline::WorkerReply<Row, Ctp::BaseTimeline::TimelineRequest> worker;
    worker.timelines[9] = Row { { 7 } };
    EXPECT_EQ(serialization::encode(worker), serialization::encode(static_cast<const decltype(flat)&>(worker)));
    EXPECT_EQ(roundTrip(worker), worker);
}

TEST(GroupedValueTimeline, ReadsPositionsOfTables)
{
    using ById = Ctp::GroupedValueTimeline<std::int32_t>;
    using BySize = Ctp::GroupedValueTimeline<std::uint64_t>;

    const auto one = decodeAs<ById>(W::a({ W::m({ { 7, 2 } }) }));
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].at(7), 2.0);
    EXPECT_EQ(decodeAs<ById>(W::a({ W::m(), W::m() })), ById(2));

    EXPECT_THROW(decodeAs<ById>(W::a({ W::m({ { "7", 2 } }) })), msgpack::type_error);
    EXPECT_THROW(decodeAs<BySize>(W::a({ W::m({ { -1, 2 } }) })), msgpack::type_error);
    EXPECT_THROW(decodeAs<ById>(W::m()), msgpack::type_error);

    BySize sizes(2);
    sizes[0][std::numeric_limits<std::uint64_t>::max()] = 1.0;
    sizes[1][0] = -4.5;
    EXPECT_EQ(roundTrip(sizes), sizes);
    EXPECT_EQ(hexOf(BySize { { { 3, 1.0 } } }), hex(W::a({ W::m({ { 3, 1.0 } }) }).bytes()));
}
