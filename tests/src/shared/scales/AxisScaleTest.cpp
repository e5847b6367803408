#include "shared/formatting/ValueFormatting.h"
#include "shared/scales/DateTimeScale.h"
#include "shared/scales/LinearBiScale.h"
#include "shared/scales/LinearSiScale.h"
#include "shared/scales/LinearTimeScale.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double largest = std::numeric_limits<double>::max();
// Forbids relative labels.
constexpr double never = largest;

QFontMetrics metrics()
{
    return QFontMetrics(QApplication::font());
}

// A vertical scale measures every label alike, so its steps follow from the
// font's height alone.
int verticalExtent(const QFontMetrics& fm)
{
    return fm.height() + fm.descent() + 3;
}

struct Ticks {
    double first;
    double step;
    bool relative;
    double base;
    QString baseLabel;

    explicit Ticks(const BaseLinearScale& scale)
        : first(scale.firstTick())
        , step(scale.tickStep())
        , relative(scale.isRelative())
        , base(scale.relativeBase())
        , baseLabel(scale.relativeBaseLabel())
    {
    }
    bool operator==(const Ticks& other) const
    {
        const auto same = [](double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); };
        return same(first, other.first) && same(step, other.step) && relative == other.relative
            && same(base, other.base) && baseLabel == other.baseLabel;
    }
};

// Walks the ticks the way a display does. Gives up after limit ticks.
std::vector<double> walk(const BaseLinearScale& scale, double hi, int limit)
{
    std::vector<double> ticks;
    for (double v = scale.firstTick(); v <= hi - scale.relativeBase(); v += scale.tickStep()) {
        ticks.push_back(v);
        if (int(ticks.size()) > limit)
            break;
    }
    return ticks;
}

TEST(AxisScaleTest, StepIsTheRoundestValueNearTheSpacing)
{
    // A font small enough for labels within 10 pixels: the first pass holds.
    QFont tiny = QApplication::font();
    tiny.setPixelSize(2);
    const QFontMetrics small(tiny);
    ASSERT_LE(verticalExtent(small), 10);
    LinearSiScale scale(small, Qt::Vertical, "B", 0.0, -12, 24);
    scale.updateTicks(0.0, 1000.0, 0.0, 1000.0, 1.0, never, 10);
    EXPECT_EQ(scale.tickStep(), 10.0);
    EXPECT_EQ(scale.firstTick(), 0.0);
    EXPECT_FALSE(scale.isRelative());

    // Labels wider than the spacing: further passes at the label's extent.
    const int extent = verticalExtent(metrics());
    ASSERT_GT(extent, 10);
    LinearSiScale wide(metrics(), Qt::Vertical, "B", 0.0, -12, 24);
    wide.updateTicks(0.3, 1000.0, 0.0, 1000.0, 1.0, never, 10);
    const double step = niceValueInRange(false, extent / 1.2, extent * 1.2);
    EXPECT_EQ(wide.tickStep(), step);
    EXPECT_EQ(wide.firstTick(), step); // the first multiple of the step after lo
    EXPECT_EQ(wide.relativeBaseLabel(), "0 B");
    EXPECT_EQ(wide.formatLabel(2.0 * step),
        formatWithPrefix(UnitPrefix::forRange(false, -12, 24, step, 1000.0, step), "B", true, false, true, 2.0 * step));
}

TEST(AxisScaleTest, ExtraSpacingDemandsMoreRoomInTheFirstPass)
{
    const int extent = verticalExtent(metrics());
    struct Case {
        double lo;
        double factor; // 1.5 with the first grid point at lo, else 2
    };
    for (const Case& c : { Case { 0.0, 1.5 }, Case { 0.3, 2.0 } }) {
        LinearSiScale scale(metrics(), Qt::Vertical, "", 0.0, -12, 24);
        scale.setExtraSpacing(true);
        scale.updateTicks(c.lo, 1000.0, 0.0, 1000.0, 1.0, never, 10);
        const double spacing = std::floor(extent * c.factor);
        EXPECT_EQ(scale.tickStep(), niceValueInRange(false, spacing / 1.2, spacing * 1.2)) << c.lo;
    }
}

TEST(AxisScaleTest, MinimumStepCoarsensTheStep)
{
    // Values per pixel whose unrestricted step is known for this font.
    const auto freeStep = [](double valuePerPixel) {
        LinearSiScale scale(metrics(), Qt::Vertical, "", 0.0, -12, 24);
        scale.updateTicks(0.0, 1000.0, 0.0, 1000.0, valuePerPixel, never, 10);
        return scale.tickStep();
    };
    const int extent = verticalExtent(metrics());
    struct Case {
        double freeStep;
        double minimumStep;
        double step;
    };
    const Case cases[] = {
        { 0.25, 1.0, 1.0 }, // finer than the minimum
        { 2.5, 1.0, 2.0 }, // down to a multiple
        { 5.0, 2.5, 5.0 }, // already a multiple
        { 2.5, 0.0, 2.5 }, // no restriction
    };
    for (const Case& c : cases) {
        // The step lies in the label extent's worth of values +- 20 %.
        const double valuePerPixel = c.freeStep * 1.1 / extent;
        ASSERT_EQ(freeStep(valuePerPixel), c.freeStep);
        LinearSiScale scale(metrics(), Qt::Vertical, "", c.minimumStep, -12, 24);
        ASSERT_TRUE(scale.canUpdateTicks(0.3, 1000.0, 0.0, 1000.0, valuePerPixel, never, 10));
        scale.updateTicks(0.3, 1000.0, 0.0, 1000.0, valuePerPixel, never, 10);
        EXPECT_EQ(scale.tickStep(), c.step) << c.freeStep << " " << c.minimumStep;
        EXPECT_GE(scale.firstTick(), 0.3);
        EXPECT_LT(scale.firstTick(), 0.3 + c.step);
        EXPECT_EQ(std::fmod(scale.firstTick(), c.step), 0.0);
    }
    // A minimum step larger than the visible range has no ticks.
    LinearSiScale scale(metrics(), Qt::Vertical, "", 100.0, -12, 24);
    EXPECT_FALSE(scale.canUpdateTicks(0.0, 50.0, 0.0, 1000.0, 0.01, never, 10));
    EXPECT_TRUE(scale.canUpdateTicks(0.0, 100.0, 0.0, 1000.0, 0.01, never, 10));
}

TEST(AxisScaleTest, ZoomedTimeAxisShowsOffsets)
{
    LinearTimeScale scale(metrics(), Qt::Horizontal);
    const double lo = 123.456;
    const double hi = lo + 5e-9;
    const double valuePerPixel = (hi - lo) / 1000.0;
    ASSERT_TRUE(scale.canUpdateTicks(lo, hi, 0.0, 300.0, valuePerPixel, 1.0, 10));
    scale.updateTicks(lo, hi, 0.0, 300.0, valuePerPixel, 1.0, 10);
    EXPECT_TRUE(scale.isRelative());
    EXPECT_EQ(scale.firstTick(), 0.0);
    EXPECT_EQ(scale.relativeBase(), lo);
    EXPECT_EQ(scale.relativeBaseLabel(), "123.456 s");
    EXPECT_GT(scale.tickStep(), 0.0);
    EXPECT_LT(scale.tickStep(), hi - lo);
    const std::vector<double> ticks = walk(scale, hi, 1000);
    EXPECT_GE(ticks.size(), 2u);
    EXPECT_LE(ticks.size(), 101u);
    EXPECT_TRUE(scale.formatLabel(ticks[1]).endsWith(" ns")) << scale.formatLabel(ticks[1]).toStdString();

    // Offsets are measured with their sign.
    EXPECT_EQ(scale.labelExtent("1 ns"), metrics().boundingRect("+ 1 ns").width() + 20);
    LinearTimeScale absolute(metrics(), Qt::Horizontal);
    EXPECT_EQ(absolute.labelExtent("1 ns"), metrics().boundingRect("1 ns").width() + 20);
    LinearBiScale vertical(metrics(), Qt::Vertical, "B", 0.0, 0, 80);
    EXPECT_EQ(vertical.labelExtent("1 KiB"), verticalExtent(metrics()));
    EXPECT_EQ(vertical.labelExtent(QString(200, 'W')), verticalExtent(metrics()));
}

TEST(AxisScaleTest, UnitAndDateLabels)
{
    LinearBiScale bytes(metrics(), Qt::Horizontal, "B", 0.0, 0, 80);
    bytes.updateTicks(0.0, 64.0 * 1048576.0, 0.0, 64.0 * 1048576.0, 65536.0, never, 10);
    bytes.setUnit("b");
    EXPECT_TRUE(bytes.formatLabel(8.0 * 1048576.0).endsWith(" Mib"))
        << bytes.formatLabel(8.0 * 1048576.0).toStdString();

    // Dates over years: whole years in the labels.
    DateTimeScale dates(metrics(), Qt::Horizontal, (1 << 3) | (1 << 4), DateOrigin { 1.7e9, true });
    const double year = 365.0 * 86400.0;
    dates.updateTicks(0.0, 30.0 * year, 0.0, 30.0 * year, 30.0 * year / 100.0, never, 10);
    EXPECT_GE(dates.tickStep(), 3.0 * year);
    EXPECT_EQ(dates.formatLabel(dates.firstTick()).size(), 4);
}

TEST(AxisScaleTest, FailedFeasibilityLeavesTheScale)
{
    LinearTimeScale scale(metrics(), Qt::Horizontal);
    scale.updateTicks(0.0, 10.0, 0.0, 10.0, 0.01, never, 10);
    const Ticks before(scale);
    ASSERT_GT(before.step, 0.0);
    struct Case {
        const char* name;
        double lo;
        double hi;
        double wholeStart;
        double wholeEnd;
        double valuePerPixel;
    };
    const Case cases[] = {
        { "below the whole start", -1.0, 5.0, 0.0, 10.0, 0.01 },
        { "beyond the whole end", 1.0, 11.0, 0.0, 10.0, 0.01 },
        { "empty range", 5.0, 5.0, 0.0, 10.0, 0.01 },
        { "reversed range", 6.0, 5.0, 0.0, 10.0, 0.01 },
        { "reversed whole", 1.0, 2.0, 10.0, 0.0, 0.01 },
        { "zero pixel extent", 1.0, 2.0, 0.0, 10.0, 1.0 / 0.0 },
        { "negative pixel extent", 1.0, 2.0, 0.0, 10.0, 1.0 / -100.0 },
        { "zero value per pixel", 1.0, 2.0, 0.0, 10.0, 0.0 },
        { "no value per pixel", 1.0, 2.0, 0.0, 10.0, nan },
        { "not a number", nan, 2.0, 0.0, 10.0, 0.01 },
        { "infinite range", -inf, inf, -inf, inf, 0.01 },
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(scale.canUpdateTicks(c.lo, c.hi, c.wholeStart, c.wholeEnd, c.valuePerPixel, never, 10)) << c.name;
        EXPECT_EQ(Ticks(scale), before) << c.name;
    }
    // The same ranges where updateTicks refuses them leave the ticks too.
    for (const Case& c : cases) {
        if (c.lo <= c.hi && std::isfinite(c.lo) && std::isfinite(c.hi) && c.valuePerPixel > 0.0
            && std::isfinite(c.valuePerPixel))
            continue;
        scale.updateTicks(c.lo, c.hi, c.wholeStart, c.wholeEnd, c.valuePerPixel, never, 10);
        EXPECT_EQ(Ticks(scale), before) << c.name;
    }
}

// Ranges and values per pixel a display may compute from odd inputs: every
// call returns, and a display walking the ticks ends after a number of ticks
// bounded by its pixels (checked with a cap, not a clock).
TEST(AxisScaleTest, AnyRangeGivesFiniteTicks)
{
    const double at1e12 = 1e12;
    const double fewDoublesAbove = std::nextafter(std::nextafter(std::nextafter(at1e12, inf), inf), inf);
    struct Case {
        const char* name;
        double lo;
        double hi;
        double wholeStart;
        double wholeEnd;
        double pixels;
        double relativeRatio;
        int spacing;
    };
    const Case cases[] = {
        { "a few doubles wide, absolute", at1e12, fewDoublesAbove, 0.0, 2e12, 1000.0, never, 10 },
        { "a few doubles wide, relative", at1e12, fewDoublesAbove, 0.0, 2e12, 1000.0, 1.0, 10 },
        { "a few doubles wide, no whole", at1e12, fewDoublesAbove, at1e12, fewDoublesAbove, 1000.0, 0.0, 10 },
        { "near the largest double", -largest / 2.0, largest / 2.0, -largest, largest, 1000.0, never, 10 },
        { "whole range overflows", -largest, largest, -largest, largest, 1e300, never, 10 },
        { "tiny values", 1e-300, 2e-300, 0.0, 1e-299, 1000.0, never, 10 },
        { "denormal values", 0.0, 1e-320, 0.0, 1e-320, 1000.0, never, 10 },
        { "one pixel", 0.0, 1.0, 0.0, 1.0, 1.0, never, 10 },
        { "no spacing", 0.0, 1.0, 0.0, 1.0, 1000.0, never, 0 },
        { "negative spacing", 0.0, 1.0, 0.0, 1.0, 1000.0, never, -50 },
        { "infinite whole", 0.0, 1.0, 0.0, inf, 1000.0, 1.0, 10 },
        { "not a number whole", 0.0, 1.0, nan, nan, 1000.0, 1.0, 10 },
        { "not a number ratio", 0.0, 1.0, 0.0, 2.0, 1000.0, nan, 10 },
        { "negative values", -1e9 - 7.0, -1e9, -2e9, 0.0, 1000.0, never, 10 },
    };
    for (const Case& c : cases) {
        const double valuePerPixel = (c.hi - c.lo) / c.pixels;
        auto scales = std::vector<std::unique_ptr<BaseLinearScale>> {};
        scales.push_back(std::make_unique<LinearTimeScale>(metrics(), Qt::Horizontal));
        scales.push_back(std::make_unique<LinearSiScale>(metrics(), Qt::Horizontal, "B", 1.0, -12, 24));
        scales.push_back(std::make_unique<LinearBiScale>(metrics(), Qt::Vertical, "B", 0.0, 0, 80));
        scales.push_back(std::make_unique<DateTimeScale>(metrics(), Qt::Horizontal, 0xff, DateOrigin { 1.7e9, true }));
        for (const auto& scale : scales) {
            scale->setExtraSpacing(true);
            const bool feasible = scale->canUpdateTicks(
                c.lo, c.hi, c.wholeStart, c.wholeEnd, valuePerPixel, c.relativeRatio, c.spacing);
            scale->updateTicks(c.lo, c.hi, c.wholeStart, c.wholeEnd, valuePerPixel, c.relativeRatio, c.spacing);
            if (!feasible)
                continue;
            EXPECT_TRUE(std::isfinite(scale->firstTick())) << c.name;
            EXPECT_GT(scale->tickStep(), 0.0) << c.name;
            const std::vector<double> ticks = walk(*scale, c.hi, int(c.pixels));
            EXPECT_LE(ticks.size(), std::size_t(c.pixels)) << c.name;
            for (std::size_t i = 1; i < ticks.size(); ++i)
                EXPECT_GT(ticks[i], ticks[i - 1]) << c.name;
            for (const double v : ticks)
                EXPECT_LT(scale->formatLabel(v).size(), 400) << c.name;
        }
    }
}

} // namespace
