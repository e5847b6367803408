// The counter sample intake: the curves it files are those of filing every
// sample on its own, in arrival order or, when a series came out of order,
// in time order.

#include "worker/store/CounterSampleIntake.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using UniFmtTypes::CounterSample;
using Worker::CounterSampleIntake;
using Worker::CounterStore;

void defineCounters(CounterStore& store)
{
    // Held back to the previous sample, a running total, and one never
    // sampled here.
    store.defineCounter(1, 0, "held", "#", 0, 0);
    store.defineCounter(2, 0, "total", "#", 1, 0);
    store.defineCounter(3, 0, "idle", "#", 0, 2);
}

// Each sample on its own, the whole list in time order when some series of
// it (a counter at one location) is not.
CounterStore expectedStore(std::vector<CounterSample> samples)
{
    const auto less = [](const CounterSample& a, const CounterSample& b) {
        return std::tie(a.time, a.location, a.counter, a.value, a.absolute)
            < std::tie(b.time, b.location, b.counter, b.value, b.absolute);
    };
    std::map<std::pair<std::int32_t, std::int32_t>, CounterSample> last;
    bool inOrder = true;
    for (const CounterSample& sample : samples) {
        const auto [entry, first] = last.try_emplace({ sample.location, sample.counter }, sample);
        if (!first && less(sample, entry->second))
            inOrder = false;
        entry->second = sample;
    }
    if (!inOrder)
        std::stable_sort(samples.begin(), samples.end(), less);
    CounterStore store;
    defineCounters(store);
    for (const CounterSample& sample : samples)
        Worker::addCounterSample(store, sample);
    return store;
}

// The curves of every counter, location by location in the order in which
// the store iterates them.
std::vector<std::pair<std::int32_t, CounterStore::Series>> curves(const CounterStore& store, std::int32_t counter)
{
    const CounterStore::Counter* found = store.counter(counter);
    if (!found)
        return {};
    return { found->series.begin(), found->series.end() };
}

struct IntakeCase {
    std::string name;
    // In arrival order.
    std::vector<CounterSample> samples;
};

void PrintTo(const IntakeCase& row, std::ostream* out)
{
    *out << row.name;
}

// Long interleaved series on locations both small and far beyond any table;
// when laterSample is set, another worker's sample for an early time comes
// last.
IntakeCase longSeries(std::string name, bool laterSample)
{
    IntakeCase row { std::move(name), {} };
    const std::int32_t locations[] = { 0, 3, 1 << 24 };
    for (int i = 0; i < 20000; ++i) {
        const std::int32_t location = locations[i % 3];
        const std::int32_t counter = 1 + (i / 3) % 2;
        const double time = 0.25 * i;
        row.samples.push_back({ location, time, counter, static_cast<double>(i % 17), counter == 1 || i % 5 != 0 });
    }
    if (laterSample)
        row.samples.push_back({ 3, 10.0, 1, 4.0, false });
    return row;
}

class CounterSampleIntakeTest : public testing::TestWithParam<IntakeCase> { };

TEST_P(CounterSampleIntakeTest, FilesTheCurvesOfSampleBySampleFiling)
{
    const IntakeCase& row = GetParam();
    CounterSampleIntake intake;
    for (const CounterSample& sample : row.samples)
        intake.add(sample);
    EXPECT_EQ(intake.sampleCount(), row.samples.size());

    CounterStore store;
    defineCounters(store);
    intake.fileInto(store);
    EXPECT_EQ(intake.sampleCount(), 0u);

    const CounterStore expected = expectedStore(row.samples);
    EXPECT_EQ(store.sampleCount(), expected.sampleCount());
    EXPECT_EQ(store.timeRange(), expected.timeRange());
    for (const std::int32_t counter : { 1, 2, 3, 9 })
        EXPECT_EQ(curves(store, counter), curves(expected, counter)) << "counter " << counter;

    // Filed once: a second filing adds nothing.
    intake.fileInto(store);
    EXPECT_EQ(store.sampleCount(), expected.sampleCount());
}

INSTANTIATE_TEST_SUITE_P(Cases, CounterSampleIntakeTest,
    testing::Values(IntakeCase { "Empty", {} },
        // Interleaved locations and counters, every series in order, the
        // later locations sampled first.
        IntakeCase { "InOrder",
            { { 7, 1.0, 1, 5.0, true }, { 4, 1.5, 1, 2.0, true }, { 7, 2.0, 2, 1.0, false }, { 4, 2.0, 1, 3.0, true },
                { 7, 3.0, 1, 6.0, true }, { 7, 4.0, 2, 2.0, false }, { 5, 4.5, 1, 1.0, true },
                { 4, 5.0, 1, 9.0, true } } },
        // An undefined counter takes no part, but its disorder sorts.
        IntakeCase { "UndefinedCounterOutOfOrder",
            { { 7, 3.0, 1, 5.0, true }, { 4, 2.0, 1, 2.0, true }, { 7, 2.0, 9, 1.0, true }, { 7, 1.0, 9, 1.0, true },
                { 4, 4.0, 1, 3.0, true } } },
        // Samples of another worker after the own ones: relative values add
        // up in time order, and the curves come into being by first time.
        IntakeCase { "ForwardedLater",
            { { 7, 5.0, 2, 1.0, false }, { 7, 6.0, 2, 2.0, false }, { 4, 3.0, 1, 1.0, true }, { 7, 1.0, 2, 4.0, false },
                { 5, 0.5, 1, 7.0, true }, { 7, 5.0, 2, 0.5, false }, { 4, 1.0, 1, 8.0, true },
                { 7, 5.0, 2, 0.5, true } } },
        // Equal times are ordered by value, then relative before absolute.
        IntakeCase { "EqualTimes",
            { { 3, 2.0, 1, 4.0, true }, { 3, 2.0, 1, 4.0, false }, { 3, 2.0, 1, 1.0, true },
                { 3, 1.0, 1, 1.0, false } } },
        longSeries("LongSeries", false), longSeries("LongSeriesForwardedLater", true)));

} // namespace
