// The counter store: how samples become the points of a counter's curve.

#include "worker/store/CounterStore.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using Worker::CounterStore;
using Point = CounterStore::Point;

struct CurveCase {
    std::string name;
    std::int32_t accumulated = 0;
    std::int32_t timing = 0;
    // (time, value, absolute) of one location, in arrival order.
    std::vector<std::tuple<double, double, bool>> samples;
    std::vector<Point> expected;
};

void PrintTo(const CurveCase& row, std::ostream* out)
{
    *out << row.name;
}

class CounterCurveTest : public testing::TestWithParam<CurveCase> { };

TEST_P(CounterCurveTest, PointsFollowTheCountersKind)
{
    const CurveCase& row = GetParam();
    CounterStore store;
    store.defineCounter(3, 0, "c", "#", row.accumulated, row.timing);
    for (const auto& [time, value, absolute] : row.samples)
        addCounterSample(store, { 5, time, 3, value, absolute });
    const CounterStore::Counter* counter = store.counter(3);
    ASSERT_NE(counter, nullptr);
    ASSERT_EQ(counter->series.count(5), 1u);
    const std::vector<Point>& points = counter->series.at(5);
    ASSERT_EQ(points.size(), row.expected.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].time, row.expected[i].time) << i;
        EXPECT_EQ(points[i].value, row.expected[i].value) << i;
    }
    EXPECT_EQ(store.sampleCount(), row.samples.size());
}

TEST_P(CounterCurveTest, AWholeSeriesGivesTheSameCurve)
{
    const CurveCase& row = GetParam();
    CounterStore store;
    store.defineCounter(3, 0, "c", "#", row.accumulated, row.timing);
    CounterStore::Series samples;
    std::vector<bool> relative;
    for (const auto& [time, value, absolute] : row.samples) {
        samples.push_back({ time, value });
        relative.push_back(!absolute);
    }
    addCounterSeries(store, 3, 5, samples, relative);
    ASSERT_EQ(store.counter(3)->series.count(5), 1u);
    EXPECT_EQ(store.counter(3)->series.at(5), row.expected);
    EXPECT_EQ(store.sampleCount(), row.samples.size());

    // A series added to a curve that has points continues it.
    CounterStore twice;
    twice.defineCounter(3, 0, "c", "#", row.accumulated, row.timing);
    const auto& [firstTime, firstValue, firstAbsolute] = row.samples.front();
    addCounterSample(twice, { 5, firstTime, 3, firstValue, firstAbsolute });
    addCounterSeries(twice, 3, 5, { samples.begin() + 1, samples.end() }, { relative.begin() + 1, relative.end() });
    EXPECT_EQ(twice.counter(3)->series.at(5), row.expected);
    EXPECT_EQ(twice.sampleCount(), row.samples.size());
}

INSTANTIATE_TEST_SUITE_P(Cases, CounterCurveTest,
    testing::Values(
        // A value that holds up to its sample also covers the time before.
        CurveCase {
            "HeldBackToTheStart", 0, 0, { { 10, 5, true }, { 20, 7, true } }, { { 0, 5 }, { 10, 7 }, { 20, 7 } } },
        CurveCase { "FirstSampleAtZero", 0, 0, { { 0, 5, true }, { 20, 7, true } }, { { 0, 7 }, { 20, 7 } } },
        CurveCase { "RelativeValuesAddUp", 0, 0, { { 1, 2, false }, { 2, 3, false }, { 3, 4, false } },
            { { 1, 2 }, { 2, 5 }, { 3, 9 } } },
        CurveCase { "AccumulatedAsItIs", 1, 0, { { 10, 5, true }, { 20, 7, true } }, { { 10, 5 }, { 20, 7 } } },
        CurveCase { "StartTimingAsItIs", 0, 1, { { 10, 5, true }, { 20, 7, true } }, { { 10, 5 }, { 20, 7 } } },
        CurveCase { "PointTimingAsItIs", 0, 2, { { 10, 5, true }, { 20, 7, true } }, { { 10, 5 }, { 20, 7 } } }));

TEST(CounterStoreTest, FilteredAndUndefinedCountersChangeNothing)
{
    CounterStore store;
    store.defineCounter(1, 0, "kept", "#", 0, 2);
    store.defineCounter(2, 0, "filtered", "#", 0, 2);
    store.setExcluded(CompressedSet<int>::fromValues({ 2 }));
    addCounterSample(store, { 0, 4.0, 2, 1.0, true });
    addCounterSample(store, { 0, 9.0, 7, 1.0, true });
    EXPECT_EQ(store.sampleCount(), 0u);
    EXPECT_FALSE(store.timeRange().has_value());
    EXPECT_TRUE(store.counter(2)->series.empty());

    addCounterSample(store, { 0, 6.0, 1, 1.0, true });
    addCounterSample(store, { 1, 3.0, 1, 2.0, true });
    EXPECT_EQ(store.sampleCount(), 2u);
    ASSERT_TRUE(store.timeRange().has_value());
    EXPECT_EQ(*store.timeRange(), std::make_pair(3.0, 6.0));
    // Each location has its own curve.
    EXPECT_EQ(store.counter(1)->series.size(), 2u);

    // A new load starts empty and keeps the definitions.
    store.clearSamples();
    EXPECT_EQ(store.sampleCount(), 0u);
    EXPECT_FALSE(store.timeRange().has_value());
    ASSERT_NE(store.counter(1), nullptr);
    EXPECT_TRUE(store.counter(1)->series.empty());
}

} // namespace
