// Merging two workers' definitions of one attribute, the event counts of
// two contexts and two workers' values of one metric pixel.

#include "boss/merge/ElementMerge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Ctp::Context::Attribute;
using Ctp::MetricTimeline::Pixel;

Attribute attribute(std::int32_t type, std::uint32_t source, std::string name, std::string description)
{
    Attribute a;
    a.type = type;
    a.source = source;
    a.name = std::move(name);
    a.description = std::move(description);
    return a;
}

struct AttributeRow {
    const char* name;
    Attribute target;
    Attribute source;
    // What target holds afterwards, merged or stopped at the conflict.
    Attribute expected;
    std::optional<std::string> error;
};

class AttributeMergeTest : public testing::TestWithParam<AttributeRow> { };

TEST_P(AttributeMergeTest, CombinesFieldByFieldAndNamesBothValuesOfAConflict)
{
    AttributeRow row = GetParam();
    if (row.error) {
        try {
            Boss::Merge::merge(row.target, row.source);
            ADD_FAILURE() << "no conflict reported";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), *row.error);
        }
    } else {
        Boss::Merge::merge(row.target, row.source);
    }
    EXPECT_EQ(row.target, row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, AttributeMergeTest,
    testing::Values(AttributeRow { "EachSideKnowsPart", attribute(-1, 1, "x", ""), attribute(3, 4, "", "d"),
                        attribute(3, 5, "x", "d"), std::nullopt },
        AttributeRow { "SameDefinition", attribute(2, 1, "x", "d"), attribute(2, 1, "x", "d"),
            attribute(2, 1, "x", "d"), std::nullopt },
        AttributeRow { "SourceTypeUnknown", attribute(3, 0, "x", ""), attribute(-1, 2, "", ""),
            attribute(3, 2, "x", ""), std::nullopt },
        AttributeRow { "DescriptionsDiffer", attribute(-1, 1, "x", "one"), attribute(-1, 2, "x", "two"),
            attribute(-1, 1, "x", "one"), "Got conflicting attribute descriptions: 'one' and 'two'!" },
        AttributeRow { "NamesDifferInCase", attribute(-1, 1, "Size", ""), attribute(-1, 2, "size", ""),
            attribute(-1, 1, "Size", ""), "Got conflicting attribute names: 'Size' and 'size'!" },
        // The type is compared last: name, description and source are merged.
        AttributeRow { "TypesDiffer", attribute(3, 1, "", "d"), attribute(4, 2, "x", ""), attribute(3, 3, "x", "d"),
            "Got conflicting attribute types: '3' and '4'!" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EventCountsTest, AddsEveryKindButTheTraceTotal)
{
    Ctp::Context::EventCounts a { 10, 1, 2, 3, 4, 5 };
    Boss::Merge::add(a, { 10, 6, 7, 8, 9, 10 });
    EXPECT_EQ(a, (Ctp::Context::EventCounts { 10, 7, 9, 11, 13, 15 }));

    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    Ctp::Context::EventCounts wrapping { 10, top, 0, 0, 0, 0 };
    Boss::Merge::add(wrapping, { 11, 2, 0, 0, 0, 0 });
    EXPECT_EQ(wrapping, (Ctp::Context::EventCounts { 10, 1, 0, 0, 0, 0 }));

    // A fold starts from an empty context; the total must survive it.
    Ctp::Context::EventCounts empty;
    Boss::Merge::add(empty, { 10, 1, 2, 3, 4, 5 });
    EXPECT_EQ(empty, (Ctp::Context::EventCounts { 10, 1, 2, 3, 4, 5 }));
}

CompressedSet<int> set(std::vector<int> values)
{
    return CompressedSet<int>::fromValues(std::move(values));
}

Pixel pixel(Ctp::ValueStatistics is, std::vector<int> minL, std::vector<int> maxL)
{
    Pixel p;
    p.is = is;
    p.minL = set(std::move(minL));
    p.maxL = set(std::move(maxL));
    return p;
}

struct PixelRow {
    const char* name;
    Pixel target;
    Pixel source;
    Ctp::ValueStatistics is;
    CompressedSet<int> minL;
    CompressedSet<int> maxL;
};

class PixelMergeTest : public testing::TestWithParam<PixelRow> { };

TEST_P(PixelMergeTest, KeepsTheLocationsOfTheIntervalExtremes)
{
    PixelRow row = GetParam();
    Boss::Merge::merge(row.target, row.source);
    EXPECT_EQ(row.target.is, row.is);
    EXPECT_EQ(row.target.minL, row.minL);
    EXPECT_EQ(row.target.maxL, row.maxL);
}

const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Rows, PixelMergeTest,
    testing::Values(PixelRow { "SmallerMinimumEqualMaximum", pixel({ 2, 8, 20, 4 }, { 1 }, { 2 }),
                        pixel({ 1, 8, 9, 3 }, { 5 }, { 6 }), { 1, 8, 29, 7 }, set({ 5 }), set({ 2, 6 }) },
        PixelRow { "GreaterMaximum", pixel({ 2, 8, 20, 4 }, { 1 }, { 2 }), pixel({ 2, 9, 1, 1 }, { 5 }, { 6 }),
            { 2, 9, 21, 5 }, set({ 1, 5 }), set({ 6 }) },
        PixelRow { "TargetWithoutIntervals", pixel({}, { 1 }, { 2 }), pixel({ 1, 8, 9, 3 }, { 5 }, { 6 }),
            { 1, 8, 9, 3 }, set({ 5 }), set({ 6 }) },
        PixelRow { "SourceWithoutIntervals", pixel({ 2, 8, 20, 4 }, { 1 }, { 2 }), pixel({}, { 5 }, { 6 }),
            { 2, 8, 20, 4 }, set({ 1 }), set({ 2 }) },
        PixelRow { "NaNKeepsTarget", pixel({ 2, 8, 20, 4 }, { 1 }, { 2 }), pixel({ nan, nan, 1, 1 }, { 5 }, { 6 }),
            { 2, 8, 21, 5 }, set({ 1 }), set({ 2 }) }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PixelMergeTest, SampleStatisticsMergeWhateverTheIntervals)
{
    Pixel a;
    a.s0 = 3.0;
    a.s1 = 4.0;
    a.ss = { 3.0, 4.0, 7.0, 2 };
    a.maxS = 1.5;
    Pixel b;
    b.s0 = 1.0;
    b.s1 = 2.0;
    b.ss = { 1.0, 2.0, 3.0, 2 };
    b.maxS = 2.0;
    b.is = { 1.0, 2.0, 3.0, 2 };
    b.minL = set({ 7 });
    Boss::Merge::merge(a, b);
    EXPECT_EQ(a.s0, 1.0);
    EXPECT_EQ(a.s1, 4.0);
    EXPECT_EQ(a.ss, (Ctp::ValueStatistics { 1.0, 4.0, 10.0, 4 }));
    EXPECT_EQ(a.maxS, 3.5);
    EXPECT_EQ(a.is, b.is);
    EXPECT_EQ(a.minL, set({ 7 }));

    // A default pixel is neutral for the sample figures.
    Pixel fresh;
    Boss::Merge::merge(fresh, a);
    EXPECT_EQ(fresh, a);
}

} // namespace
