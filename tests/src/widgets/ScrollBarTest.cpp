#include "widgets/ScrollBar.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr int intMax = std::numeric_limits<int>::max();
constexpr int intMin = std::numeric_limits<int>::min();

struct ValueCase {
    int minimum;
    int maximum;
    int value;
    int scaled;
    int raw;
};

TEST(ScaledScrollBarValue, SetInUnitsHeldInThousandths)
{
    const ValueCase cases[] = {
        { 0, 5, 3, 3, 3000 },
        { 0, 5, 9, 5, 5000 },
        { 0, 5, -2, 0, 0 },
        { -5, 5, -3, -3, -3000 },
        { 0, 0, 0, 0, 0 },
        { 0, 5'000'000, 3'000'000, intMax / 1000, intMax },
        { -5'000'000, 0, -3'000'000, intMin / 1000, intMin },
        { 0, intMax, intMax, intMax / 1000, intMax },
    };
    for (const auto& c : cases) {
        ScrollBar bar;
        bar.setScaledMinimum(c.minimum);
        bar.setScaledMaximum(c.maximum);
        bar.setValue(c.value);
        EXPECT_EQ(bar.scaledValue(), c.scaled) << c.value;
        EXPECT_EQ(bar.value(), c.raw) << c.value;
        EXPECT_LE(bar.minimum(), bar.maximum());
    }
}

struct RawCase {
    int raw;
    int scaled;
};

TEST(ScaledScrollBarValue, DraggedHandleReadsTheUnitUnderIt)
{
    const RawCase cases[] = { { 2999, 2 }, { 3000, 3 }, { 999, 0 }, { 1, 0 }, { -1, 0 }, { -2999, -2 }, { 4999, 4 } };
    for (const auto& c : cases) {
        ScrollBar bar(Qt::Vertical);
        bar.setScaledMinimum(-5);
        bar.setScaledMaximum(5);
        bar.QScrollBar::setValue(c.raw);
        EXPECT_EQ(bar.scaledValue(), c.scaled) << c.raw;
    }
}

TEST(ScaledScrollBarRange, BoundsPushEachOther)
{
    ScrollBar bar;
    bar.setScaledMaximum(2);
    bar.setScaledMinimum(4);
    EXPECT_EQ(bar.maximum(), 4000);
    EXPECT_EQ(bar.scaledMaximum(), 4);

    bar.setScaledMaximum(-1);
    EXPECT_EQ(bar.minimum(), -1000);
    EXPECT_EQ(bar.scaledMinimum(), -1);
}

TEST(ScaledScrollBarSteps, StepsAreWholeUnitsAndSignalsCarryRawValues)
{
    ScrollBar bar(Qt::Horizontal);
    EXPECT_EQ(bar.orientation(), Qt::Horizontal);
    EXPECT_EQ(bar.singleStep(), 1000);
    EXPECT_EQ(bar.scaledSingleStep(), 1);
    bar.setScaledMaximum(100);
    bar.setScaledPageStep(10);
    EXPECT_EQ(bar.pageStep(), 10'000);
    EXPECT_EQ(bar.scaledPageStep(), 10);

    QSignalSpy changed(&bar, &QAbstractSlider::valueChanged);
    bar.setValue(2);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2000);

    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar.scaledValue(), 3);
    bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar.scaledValue(), 13);
    bar.triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(bar.scaledValue(), 100);
}

TEST(ScaledScrollBarSteps, HugePageStepIsClampedNotWrapped)
{
    ScrollBar bar;
    bar.setScaledPageStep(3'000'000);
    EXPECT_EQ(bar.pageStep(), intMax);
    EXPECT_GT(bar.scaledPageStep(), 0);
}

} // namespace
