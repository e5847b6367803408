// Signals on given samples: the transforms, the operators and the two
// read-outs, each against values worked out by hand; and trees far deeper
// than any expression may build, taken apart without recursion.

#include "worker/signals/DataSignalSources.h"
#include "worker/signals/MetricSampling.h"
#include "worker/signals/OperatorSignals.h"
#include "worker/signals/TransformSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

constexpr double nan = Signal::notANumber;

SignalPtr samples(std::vector<SignalSourceCustom::Sample> points, Signal::Flags mode = Signal::ModeHeld)
{
    return std::make_unique<SignalSourceCustom>(std::move(points), mode);
}

// The value at each event from the start on.
std::vector<double> eventValues(Signal& signal)
{
    signal.seek(0.0);
    std::vector<double> values { signal.valueAt(0.0) };
    while (std::isfinite(signal.nextTime())) {
        signal.advance();
        values.push_back(signal.valueAt(0.0));
    }
    return values;
}

void expectValues(const std::vector<double>& actual, const std::vector<double>& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << "event " << i << ": " << actual[i];
        else
            EXPECT_DOUBLE_EQ(actual[i], expected[i]) << "event " << i;
    }
}

TEST(TransformSignals, InterpolationInsideAndOutsideItsSegment)
{
    SignalInterpol interpol(samples({ { 4, 2 }, { 14, 4 } }));
    interpol.seek(4.0);
    EXPECT_DOUBLE_EQ(interpol.valueAt(9.0), 3.0);
    EXPECT_DOUBLE_EQ(interpol.valueAt(0.0), 2.0);
    EXPECT_DOUBLE_EQ(interpol.valueAt(14.0), 4.0);
    EXPECT_THROW(interpol.valueAt(3.0), std::invalid_argument);
    EXPECT_THROW(interpol.valueAt(15.0), std::invalid_argument);
    interpol.advance();
    EXPECT_DOUBLE_EQ(interpol.valueAt(100.0), 4.0);
}

TEST(TransformSignals, AccumulatingTransforms)
{
    SignalCumSum sum(samples({ { 0, 1 }, { 2, nan }, { 3, 2 } }));
    expectValues(eventValues(sum), { 1, 1, 3 });
    SignalDiffValue difference(samples({ { 0, 5 }, { 2, nan }, { 3, 8 } }));
    expectValues(eventValues(difference), { 0, nan, 3 });
    // Held value 2 from 0 over 10 and 20; a NaN event at 15 changes nothing.
    SignalIntegrate integral(samples({ { 0, 2 }, { 10, 2 }, { 15, nan }, { 20, 2 } }), 0.5);
    expectValues(eventValues(integral), { 0, 10, 20 });
    // Seeking back replays from the start.
    sum.seek(100);
    sum.seek(2.5);
    EXPECT_DOUBLE_EQ(sum.valueAt(0.0), 1.0);
}

TEST(TransformSignals, DifferenceQuotientSkipsEqualTimes)
{
    SignalDiffQuot quotient(std::make_unique<SignalInterpol>(samples({ { 0, 0 }, { 0, 7 }, { 10, 5 } })), 2.0);
    quotient.seek(0.0);
    EXPECT_DOUBLE_EQ(quotient.valueAt(0.0), -0.2 / 2.0);
    quotient.advance();
    EXPECT_DOUBLE_EQ(quotient.valueAt(0.0), 0.0);
}

struct OperatorRow {
    const char* name;
    std::function<SignalPtr()> build;
    std::vector<double> values;
};

TEST(OperatorSignals, ValuesAtTheUnionOfEvents)
{
    const std::vector<OperatorRow> rows = {
        { "divide by zero number",
            [] {
                return std::make_unique<SignalOpScalar<SignalOpScalarDivide>>(samples({ { 1, 4 } }), 0.0);
            },
            { nan, nan } },
        { "divide by zero signal",
            [] {
                return std::make_unique<SignalOpSignal<SignalOpSignalDivide>>(
                    samples({ { 1, 4 }, { 3, 6 } }), samples({ { 2, 0 }, { 3, 2 } }));
            },
            { nan, nan, nan, 3 } },
        { "log of zero negative nan",
            [] {
                return std::make_unique<SignalOpScalar<SignalOpScalarLog>>(
                    samples({ { 1, 0 }, { 2, -100 }, { 3, nan } }), std::log(10.0));
            },
            { nan, 0, -2, nan } },
        { "cut< replaces nan",
            [] {
                return std::make_unique<SignalOpScalar<SignalOpScalarCutLessThan>>(
                    samples({ { 1, nan }, { 2, 1 } }), 3.0);
            },
            { 3, 3, 3 } },
        { "not",
            [] {
                return std::make_unique<SignalNot>(samples({ { 1, 0 }, { 2, -1 }, { 3, 0.5 } }));
            },
            { 1, 1, 1, 0 } },
        { "not equal with nan",
            [] {
                return std::make_unique<SignalOpScalar<SignalOpScalarNotEqualTo>>(samples({ { 1, 2 } }), 2.0);
            },
            { 1, 0 } },
        // Events of both inputs; the one that has not moved is read at the
        // later time.
        { "sum of two inputs",
            [] {
                return std::make_unique<SignalOpSignal<SignalOpSignalAdd>>(
                    samples({ { 1, 1 }, { 3, 3 } }), samples({ { 2, 10 }, { 3, 20 } }));
            },
            { nan, nan, 11, 23 } },
    };
    for (const OperatorRow& row : rows) {
        SCOPED_TRACE(row.name);
        SignalPtr signal = row.build();
        expectValues(eventValues(*signal), row.values);
    }
}

TEST(OperatorSignals, LaggingInterpolatorIsHeldInsteadOfFailing)
{
    // Left ends its segment at 4 while right already stands at 5.
    auto sum = std::make_unique<SignalOpSignal<SignalOpSignalAdd>>(
        samples({ { 0, 0 }, { 4, 4 }, { 10, 10 } }), samples({ { 5, 1 }, { 6, 2 } }));
    sum->prepareInputs();
    sum->seek(5.0);
    EXPECT_NO_THROW(sum->valueAt(0.0));
    EXPECT_NO_THROW(sum->valueAt(5.5));
    SignalDiffQuot quotient(std::make_unique<SignalInterpol>(std::move(sum)), 1.0);
    const Ctp::MetricTimeline::Timeline timeline = sampleTimeline(quotient, 20, true, 0.0, 10.0);
    EXPECT_EQ(timeline.pixels.size(), 20u);
}

TEST(MetricSampling, HistogramBins)
{
    SignalPtr signal = samples({ { 1, 10 }, { 2, 2 }, { 3, 10.5 }, { 4, -1 }, { 5, nan }, { 6, 0 } });
    MetricHistogramBins histogram { std::vector<std::uint64_t>(5, 0), 0.0, 10.0 };
    accumulateHistogram(*signal, &histogram, 0.0, 6.0);
    EXPECT_EQ(histogram.bins, (std::vector<std::uint64_t> { 1, 1, 0, 0, 1 }));
    accumulateHistogram(*signal, &histogram, 5.0, 4.0);
    EXPECT_EQ(histogram.bins, (std::vector<std::uint64_t> { 1, 1, 0, 0, 1 }));
    // The whole range of doubles does not overflow the bin index.
    MetricHistogramBins wide { std::vector<std::uint64_t>(4, 0), std::numeric_limits<double>::lowest(),
        std::numeric_limits<double>::max() };
    accumulateHistogram(*signal, &wide, 0.0, 6.0);
    EXPECT_EQ(wide.bins, (std::vector<std::uint64_t> { 0, 0, 5, 0 }));
}

TEST(MetricSampling, TimelineOfASingleEvent)
{
    // No value before it and, without the non-decreasing bit, no duration
    // after it: only its bin.
    auto signal = std::make_unique<SignalMapNan>(samples({ { 5, 3 } }, 0), nan);
    ASSERT_EQ(signal->flags() & Signal::FlagNonDecreasing, 0u);
    const Ctp::MetricTimeline::Timeline timeline = sampleTimeline(*signal, 4, true, 0.0, 10.0);
    ASSERT_EQ(timeline.pixels.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_EQ(timeline.pixels[i].is.count, i == 2 ? 1u : 0u) << i;
    EXPECT_DOUBLE_EQ(timeline.pixels[2].is.sum, 3.0);
    EXPECT_EQ(timeline.nextSample.time, Signal::infinity);
    EXPECT_TRUE(std::isnan(timeline.nextSample.value));
    EXPECT_TRUE(sampleTimeline(*signal, 0, false, 0.0, 10.0).pixels.empty());
}

TEST(SignalTree, SeekingToTheEndOfTimeEnds)
{
    const auto source = [] { return samples({ { 1, 1 }, { 2, 2 } }); };
    std::vector<SignalPtr> nodes;
    nodes.push_back(std::make_unique<SignalCumSum>(source()));
    nodes.push_back(std::make_unique<SignalDiffValue>(source()));
    nodes.push_back(std::make_unique<SignalIntegrate>(source(), 1.0));
    nodes.push_back(std::make_unique<SignalInterpol>(source()));
    nodes.push_back(std::make_unique<SignalOpSignal<SignalOpSignalAdd>>(source(), source()));
    for (SignalPtr& signal : nodes) {
        signal->seek(Signal::infinity);
        EXPECT_EQ(signal->nextTime(), Signal::infinity);
        signal->seek(nan);
    }
}

TEST(SignalTree, DeepTreesAreTakenApartWithoutRecursion)
{
    // Far deeper than an expression may nest: a destructor that recursed
    // once per level would overflow the stack here.
    SignalPtr tree = samples({ { 1, 1 } });
    for (int i = 0; i < 1'000'000; ++i)
        tree = std::make_unique<SignalIsNan>(std::move(tree));
    for (int i = 0; i < 1'000; ++i)
        tree = std::make_unique<SignalOpSignal<SignalOpSignalAdd>>(std::move(tree), samples({}));
    destroySignalTree(std::move(tree));
    SignalPtr chain = samples({});
    for (int i = 0; i < 1'000'000; ++i)
        chain = std::make_unique<SignalNot>(std::move(chain));
    chain.reset();
    SUCCEED();
}

} // namespace
