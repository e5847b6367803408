// I/O statistics, compiled I/O filters, message matching keys and the
// per-key statistics tables.

#include "worker/queries/QueryBuildingBlocks.h"

#include "serialization/CompressedSetWire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double largest = std::numeric_limits<double>::max();
const double nan = std::nan("");

TEST(IoStatistics, OneOperation)
{
    struct Case {
        double begin, end, size;
        double duration, sizeValue, rate;
    };
    const std::vector<Case> cases = {
        { 10, 12, 100, 2, 100, 50 }, { 12, 10, 100, 0, 100, 100 }, // end before begin: duration 0, rate = size
        { 5, 5, 100, 0, 100, 100 }, { 0, 4, -8, 4, 0, 0 }, { 0, nan, 100, 0, 100, 100 },
        { 3, 1, nan, 0, 0, 0 }, // both invalid: rate 0
    };
    for (const Case& c : cases) {
        const IoStatistics s = IoStatistics::fromOperation(c.begin, c.end, c.size);
        SCOPED_TRACE(testing::Message() << c.begin << ' ' << c.end << ' ' << c.size);
        EXPECT_EQ(s.durationCount, 1u);
        EXPECT_EQ(s.sizeCount, 1u);
        EXPECT_EQ(s.rateCount, 1u);
        EXPECT_EQ(s.minDuration, c.duration);
        EXPECT_EQ(s.maxDuration, c.duration);
        EXPECT_EQ(s.totalDuration, c.duration);
        EXPECT_EQ(s.minSize, c.sizeValue);
        EXPECT_EQ(s.totalSize, c.sizeValue);
        EXPECT_EQ(s.minRate, c.rate);
        EXPECT_EQ(s.maxRate, c.rate);
    }
    // A NaN end enters the minima as the largest double, the maxima as its negative.
    const IoStatistics s = IoStatistics::fromOperation(0, nan, 1);
    EXPECT_EQ(s.minEnd, largest);
    EXPECT_EQ(s.maxEnd, -largest);
    EXPECT_EQ(s.minBegin, 0.0);
}

TEST(IoStatistics, TableAccumulates)
{
    IoStatisticsTable table;
    accumulateIoStatistics(table, 7, 0, 2, 100);
    EXPECT_EQ(table.at(7), IoStatistics::fromOperation(0, 2, 100));
    const IoStatistics& r = accumulateIoStatistics(table, 7, 5, 6, 10);
    EXPECT_EQ(r.durationCount, 2u);
    EXPECT_EQ(r.minDuration, 1);
    EXPECT_EQ(r.maxDuration, 2);
    EXPECT_EQ(r.totalDuration, 3);
    EXPECT_EQ(r.minSize, 10);
    EXPECT_EQ(r.maxSize, 100);
    EXPECT_EQ(r.totalSize, 110);
    EXPECT_EQ(r.minRate, 10);
    EXPECT_EQ(r.maxRate, 50);
    EXPECT_EQ(r.minBegin, 0);
    EXPECT_EQ(r.maxBegin, 5);
    EXPECT_EQ(r.minEnd, 2);
    EXPECT_EQ(r.maxEnd, 6);

    const IoStatistics& back = accumulateIoStatistics(table, 8, 4, 1, 30);
    EXPECT_EQ(back.totalDuration, 0);
    EXPECT_EQ(back.rateCount, 1u);
    EXPECT_EQ(back.minRate, 30);

    // Lookup of a key never given an operation creates the neutral record.
    const IoStatistics& neutral = table[99];
    EXPECT_EQ(neutral.durationCount, 0u);
    EXPECT_EQ(neutral.minSize, largest);
    EXPECT_EQ(neutral.maxEnd, -largest);

    // A NaN stored value is replaced.
    IoStatistics odd;
    odd.minBegin = nan;
    odd.add(IoStatistics::fromOperation(3, 4, 1));
    EXPECT_EQ(odd.minBegin, 3);
}

TEST(CompiledIoFilter, FlagMasks)
{
    const IoFlagBits bits = { { 10, 0 }, { 11, 1 }, { 12, 5 } };
    EXPECT_EQ(CompiledIoFilter::flagMask(serialization::fullSet<int>(), {}), 0xffffffffu);
    EXPECT_EQ(CompiledIoFilter::flagMask(CompressedSet<int>(), bits), 0u);
    EXPECT_EQ(CompiledIoFilter::flagMask(CompressedSet<int>::fromValues({ 11, 12, 99 }), bits), 0b100010u);

    Ctp::IoFilter filter;
    filter.flagFilter = CompressedSet<int>::fromValues({ 10 });
    filter.handleFilter = CompressedSet<int>::fromValues({ 3 });
    const CompiledIoFilter compiled = CompiledIoFilter::compile(filter, bits);
    EXPECT_EQ(compiled.flagSelectionMask, 0xffffffffu);
    EXPECT_EQ(compiled.flagFilterMask, 1u);
    EXPECT_TRUE(compiled.handleFilter.contains(3));
    EXPECT_TRUE(compiled.passesFlags(0));
    EXPECT_TRUE(compiled.passesFlags(2));
    EXPECT_FALSE(compiled.passesFlags(3));

    filter.flagSelection = CompressedSet<int>::fromValues({ 11 });
    const CompiledIoFilter selecting = CompiledIoFilter::compile(filter, bits);
    EXPECT_FALSE(selecting.passesFlags(0)) << "a selection needs one of its flags";
    EXPECT_TRUE(selecting.passesFlags(2));
}

TEST(MessageMatchKey, OrdersFieldByField)
{
    EXPECT_EQ((MessageMatchKey { 1, 2, 3, 4 }.compare({ 1, 2, 3, 5 })), -1);
    EXPECT_EQ((MessageMatchKey { -1, 0, 0, 0 }.compare({ 0, 0, 0, 0 })), -1);
    EXPECT_EQ((MessageMatchKey { 0, 9, 0, 0 }.compare({ 0, 1, 5, 5 })), 1);
    EXPECT_EQ((MessageMatchKey { 1, 2, 3, 4 }.compare({ 1, 2, 3, 4 })), 0);
    std::map<MessageMatchKey, int> pending { { { 1, 2, 3, 5 }, 1 }, { { 1, 2, 3, 4 }, 2 } };
    EXPECT_EQ(pending.begin()->second, 2);
}

} // namespace
