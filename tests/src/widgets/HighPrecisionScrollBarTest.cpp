#include "widgets/HighPrecisionScrollBar.h"

#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr int intMax = std::numeric_limits<int>::max();

struct Bar {
    HighPrecisionScrollBar bar;
    QSignalSpy ranges { &bar, &HighPrecisionScrollBar::rangeChanged };
    QSignalSpy values { &bar, &HighPrecisionScrollBar::valueChanged };
    QSignalSpy moves { &bar, &HighPrecisionScrollBar::sliderMoved };

    QScrollBar& inner() { return *bar.innerScrollBar(); }
    void clearSpies()
    {
        ranges.clear();
        values.clear();
        moves.clear();
    }
};

TEST(HighPrecisionScrollBarTest, StartsAsItsInnerScrollBar)
{
    Bar b;
    EXPECT_EQ(b.bar.minimum(), b.inner().minimum());
    EXPECT_EQ(b.bar.maximum(), b.inner().maximum());
    EXPECT_EQ(b.bar.pageStep(), b.inner().pageStep());
    EXPECT_EQ(b.bar.singleStep(), b.inner().singleStep());
    EXPECT_EQ(b.bar.value(), b.inner().value());
    EXPECT_EQ(b.inner().orientation(), Qt::Horizontal);
    EXPECT_EQ(HighPrecisionScrollBar(Qt::Vertical).innerScrollBar()->orientation(), Qt::Vertical);
    EXPECT_STREQ(b.bar.metaObject()->className(), "HighPrecisionScrollBar");
}

TEST(HighPrecisionScrollBarTest, RangesOfTenToTheTwelfth)
{
    Bar b;
    b.bar.setRange(0.0, 1e12);
    EXPECT_EQ(b.inner().minimum(), 0);
    EXPECT_EQ(b.inner().maximum(), 100000000);
    b.bar.setValue(5e11);
    EXPECT_EQ(b.bar.value(), 5e11);
    EXPECT_EQ(b.inner().sliderPosition(), 50000000);

    // Steps are doubles: one step of 2 in 10^12 moves the value, though the
    // inner slider cannot show it.
    b.bar.setSingleStep(2.0);
    EXPECT_EQ(b.inner().singleStep(), 0);
    b.bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(b.bar.value(), 5e11 + 2.0);
    EXPECT_EQ(b.inner().sliderPosition(), 50000000);
    b.bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
    b.bar.triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(b.bar.value(), 5e11 - 2.0);

    b.bar.setPageStep(1e11);
    EXPECT_EQ(b.inner().pageStep(), 10000000);
    b.bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(b.bar.value(), 6e11 - 2.0);
    b.bar.triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(b.bar.value(), 1e12);
    b.bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(b.bar.value(), 1e12); // stops at the maximum
    b.bar.triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(b.bar.value(), 0.0);

    // A drag of the inner slider goes through the integer positions.
    b.inner().setSliderPosition(25000000);
    EXPECT_EQ(b.bar.value(), 2.5e11);

    // Far from zero, where ints would not reach.
    b.bar.setRange(1e12, 2e12);
    EXPECT_EQ(b.bar.value(), 1e12);
    b.bar.setValue(1.75e12);
    EXPECT_EQ(b.inner().sliderPosition(), 75000000);
}

TEST(HighPrecisionScrollBarTest, RangeChanges)
{
    Bar b;
    b.bar.setRange(10.0, 5.0);
    ASSERT_EQ(b.ranges.size(), 1);
    EXPECT_EQ(b.ranges[0][0].toDouble(), 10.0);
    EXPECT_EQ(b.ranges[0][1].toDouble(), 10.0);
    EXPECT_EQ(b.inner().maximum(), 0);
    EXPECT_EQ(b.bar.value(), 10.0);
    EXPECT_EQ(b.values.last()[0].toDouble(), 10.0);
    EXPECT_EQ(b.inner().sliderPosition(), 0);

    b.clearSpies();
    b.bar.setRange(10.0, 10.0);
    b.bar.setRange(nan, 20.0);
    b.bar.setRange(0.0, nan);
    EXPECT_EQ(b.ranges.size(), 0);
    EXPECT_EQ(b.values.size(), 0);

    // The value stays, and the slider moves to its place in the new range.
    b.bar.setRange(0.0, 100.0);
    b.bar.setValue(50.0);
    EXPECT_EQ(b.inner().sliderPosition(), 50000000);
    b.clearSpies();
    b.bar.setRange(0.0, 1000.0);
    EXPECT_EQ(b.values.size(), 0);
    EXPECT_EQ(b.inner().sliderPosition(), 5000000);
    // A range that excludes the value moves it.
    b.bar.setRange(60.0, 70.0);
    EXPECT_EQ(b.bar.value(), 60.0);
}

TEST(HighPrecisionScrollBarTest, Values)
{
    Bar b;
    b.bar.setRange(0.0, 100.0);
    b.clearSpies();
    b.bar.setValue(250.0);
    EXPECT_EQ(b.bar.value(), 100.0);
    // Tracking: once from the slider, once from the value.
    ASSERT_EQ(b.values.size(), 2);
    EXPECT_EQ(b.values[0][0].toDouble(), 100.0);
    EXPECT_EQ(b.values[1][0].toDouble(), 100.0);
    EXPECT_EQ(b.moves.size(), 0);

    b.clearSpies();
    b.bar.setValue(nan);
    b.bar.setValue(100.0);
    EXPECT_EQ(b.values.size(), 0);
    EXPECT_EQ(b.bar.value(), 100.0);

    // A pressed slider reports its moves.
    b.inner().setSliderDown(true);
    b.bar.setValue(40.0);
    ASSERT_EQ(b.moves.size(), 1);
    EXPECT_EQ(b.moves[0][0].toDouble(), 40.0);
    b.inner().setSliderDown(false);

    // Without tracking only setValue changes the value.
    b.inner().setTracking(false);
    b.clearSpies();
    b.bar.setValue(30.0);
    EXPECT_EQ(b.values.size(), 1);
    EXPECT_EQ(b.bar.value(), 30.0);
}

TEST(HighPrecisionScrollBarTest, StepsSaturate)
{
    struct Case {
        double maximum;
        double step;
        int inner;
    };
    const Case cases[] = {
        { 1e18, 1e12, 100 },
        { 1.0, 1e30, intMax },
        { 1e12, 1e12, 100000000 },
        { 1e12, 0.5, 0 },
        { 1.0, inf, intMax },
    };
    for (const Case& c : cases) {
        Bar b;
        b.bar.setRange(0.0, c.maximum);
        b.bar.setPageStep(c.step);
        EXPECT_EQ(b.inner().pageStep(), c.inner) << c.maximum << " " << c.step;
        b.bar.setSingleStep(-c.step);
        EXPECT_EQ(b.bar.singleStep(), c.step);
        EXPECT_EQ(b.inner().singleStep(), c.inner) << c.maximum << " " << c.step;
    }
    Bar b;
    b.bar.setPageStep(-3.0);
    EXPECT_EQ(b.bar.pageStep(), 3.0);
}

// Ranges without a finite ratio to the inner slider: the slider stays in
// its range and no double reaches an int out of range.
TEST(HighPrecisionScrollBarTest, InfiniteAndEmptyRanges)
{
    struct Case {
        double minimum;
        double maximum;
        double value;
    };
    const Case cases[] = {
        { -inf, inf, 5.0 },
        { 0.0, inf, 1e300 },
        { 0.0, inf, inf },
        { -inf, 0.0, -inf },
        { 7.0, 7.0, 7.0 },
        { 0.0, 1e-300, 5e-301 },
        { -1.7e308, 1.7e308, 1.0 },
    };
    for (const Case& c : cases) {
        Bar b;
        b.bar.setRange(c.minimum, c.maximum);
        b.bar.setPageStep(1.0);
        b.bar.setValue(c.value);
        EXPECT_EQ(b.bar.value(), c.value);
        for (const auto action : { QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepSub,
                 QAbstractSlider::SliderToMaximum, QAbstractSlider::SliderMove, QAbstractSlider::SliderToMinimum }) {
            b.bar.triggerAction(action);
            EXPECT_GE(b.inner().sliderPosition(), b.inner().minimum());
            EXPECT_LE(b.inner().sliderPosition(), b.inner().maximum());
            EXPECT_FALSE(std::isnan(b.bar.value()));
        }
    }
}

} // namespace
