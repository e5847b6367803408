#include "shared/formatting/DateTimeScaleLabelFormatter.h"
#include "shared/formatting/LinearBiScaleLabelFormatter.h"
#include "shared/formatting/LinearSiScaleLabelFormatter.h"
#include "shared/formatting/LinearTimeScaleLabelFormatter.h"
#include "shared/formatting/ValueFormatting.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double largest = std::numeric_limits<double>::max();
constexpr double denormal = std::numeric_limits<double>::denorm_min();

TEST(UnitPrefixTest, PrefixFollowsTheMagnitude)
{
    struct Case {
        bool binary;
        int smallest;
        int largest;
        double value;
        int exponent;
        QString symbol;
    };
    const Case cases[] = {
        { false, -12, 24, 0.0, 0, "" },
        { false, -12, 24, 0.5, 0, "" }, // 10^-1 maps to no prefix
        { false, -12, 24, 0.05, -3, "m" },
        { false, -12, 24, 0.001, -3, "m" },
        { false, -12, 24, 2e-6, -6, "\u00b5" },
        { false, -12, 24, -4500.0, 3, "k" },
        { false, -12, 24, 1e30, 24, "Y" },
        { false, -12, 24, 1e-20, -12, "p" },
        { false, -24, 0, 3725.0, 0, "" }, // bounds clamp before the table
        { false, 3, 6, 1.0, 3, "k" },
        { false, 6, 3, 1.0, 3, "k" }, // crossed bounds: the largest wins
        { false, -12, 24, nan, 0, "" },
        { false, -12, 24, inf, 24, "Y" },
        { false, -12, 24, denormal, -12, "p" },
        { true, 0, 80, 1023.0, 0, "" },
        { true, 0, 80, 1024.0, 10, "Ki" },
        { true, 0, 80, 3.0 * 1048576.0, 20, "Mi" },
        { true, 0, 80, 0.25, 0, "" },
        { true, 0, 80, largest, 80, "Yi" },
        { true, 0, 80, -inf, 80, "Yi" },
    };
    for (const Case& c : cases) {
        const UnitPrefix& prefix = unitPrefixForValue(c.binary, c.smallest, c.largest, c.value);
        EXPECT_EQ(prefix.exponent, c.exponent) << c.value;
        EXPECT_EQ(prefix.symbol, c.symbol) << c.value;
        EXPECT_EQ(prefix.binary, c.binary) << c.value;
        EXPECT_EQ(prefix.factor, c.binary ? std::ldexp(1.0, -c.exponent) : 1.0 / std::pow(10.0, c.exponent));
    }
    EXPECT_EQ(unitPrefixForValue(false, -12, 24, 2e-6).name, "micro");
    EXPECT_EQ(unitPrefixForValue(true, 0, 80, 2e15).name, "pebi");
}

TEST(UnitPrefixTest, PrecisionFitsTheTickStep)
{
    struct Case {
        double first;
        double last;
        double step;
        int exponent;
        int precision;
    };
    const Case cases[] = {
        { 0.0, 2.0, 0.2, 0, 1 },
        { 0.0, 2.0, 0.25, 0, 2 },
        { 0.0, 20.0, 2.5, 0, 1 },
        { 0.0, 20.0, 5.0, 0, 0 },
        { 0.0, 100.0, 12.5, 0, 0 },
        { 0.0025, 0.0075, 0.0025, -3, 1 }, // 2.5 ms
        { 0.0, 1.0, 1e-17, 0, 0 }, // below the double's resolution
        { 0.0, 1.0, inf, 0, 0 },
        { 0.0, inf, 1.0, 24, 0 },
    };
    for (const Case& c : cases) {
        const UnitPrefix prefix = UnitPrefix::forRange(false, -12, 24, c.first, c.last, c.step);
        EXPECT_EQ(prefix.exponent, c.exponent) << c.step;
        EXPECT_EQ(prefix.precision, c.precision) << c.step;
    }
    // No usable ticks: the neutral record.
    for (const auto& [first, last, step] : { std::tuple { 2.0, 1.0, 0.1 }, { 0.0, 1.0, 0.0 }, { 0.0, 1.0, -1.0 },
             { 0.0, 1.0, nan }, { 0.001, 0.002, 0.0 } }) {
        const UnitPrefix prefix = UnitPrefix::forRange(false, -12, 24, first, last, step);
        EXPECT_EQ(prefix.exponent, 0);
        EXPECT_EQ(prefix.factor, 1.0);
        EXPECT_TRUE(prefix.symbol.isEmpty());
        EXPECT_EQ(prefix.precision, -1);
    }
}

TEST(NiceValueTest, RoundestValueNearTheRange)
{
    struct Case {
        bool binary;
        double a;
        double b;
        double expected;
    };
    const Case cases[] = {
        { false, 10.0 / 1.2, 12.0, 10.0 }, { false, 0.0, 5.0, 0.0 },
        { false, -3.0, 5.0, 5.0 }, // a range holding 0 gives its end
        { false, 7.0, 7.0, 7.0 }, { false, 3.0, 2.0, 2.0 }, { false, 2.4, 3.456, 2.5 },
        { false, 123.0, 177.0, 100.0 }, // no multiple of 100 inside: the one below
        { false, -177.0, -123.0, -100.0 }, { true, 1000.0, 1500.0, 1280.0 }, // 2.5 * 2^9
        { false, nan, 1.0, 1.0 }, { false, 1.0, inf, inf }, { false, -inf, -1.0, -1.0 },
        { false, 1.0, largest, 0.0 }, // the unit overflows to infinity
    };
    for (const Case& c : cases)
        EXPECT_EQ(niceValueInRange(c.binary, c.a, c.b), c.expected) << c.a << " " << c.b;
    EXPECT_TRUE(std::isnan(niceValueInRange(false, 1.0, nan)));
}

TEST(LabelFormatterTest, TickLabelsShareThePrefixOfTheirRange)
{
    LinearSiScaleLabelFormatter si("B", -12, 24);
    EXPECT_EQ(si.currentPrefix().precision, -1);
    si.setTickRange(0.0, 7500.0, 2500.0, false);
    EXPECT_EQ(si.tickLabel(0.0), "0.0 kB");
    EXPECT_EQ(si.tickLabel(2500.0), "2.5 kB");
    EXPECT_EQ(si.measureLabel(7500.0), "7.5 kB");
    EXPECT_EQ(si.valueLabel(2500.0), "2.5 kB");
    EXPECT_EQ(si.valueLabel(12.0), "12 B");
    EXPECT_EQ(si.niceValue(10.0 / 1.2, 12.0), 10.0);

    LinearBiScaleLabelFormatter bi("B", 0, 80);
    bi.setTickRange(0.0, 4.0 * 1048576.0, 1048576.0, false);
    EXPECT_EQ(bi.tickLabel(3.0 * 1048576.0), "3 MiB");
    EXPECT_EQ(bi.valueLabel(1536.0), "1.5 KiB");
    EXPECT_EQ(bi.niceValue(1000.0, 1500.0), 1280.0);

    LinearTimeScaleLabelFormatter time;
    EXPECT_EQ(time.unit(), "s");
    time.setTickRange(0.0025, 0.01, 0.0025, false);
    EXPECT_EQ(time.tickLabel(0.005), "5.0 ms");
    EXPECT_EQ(time.valueLabel(3725.0), "3,725 s");
    time.setTickRange(1.0, 0.0, 0.1, false);
    EXPECT_EQ(time.tickLabel(0.5), "0.500000 s");
}

TEST(LabelFormatterTest, ClonesKeepTheirKindButNotTheTicks)
{
    LinearSiScaleLabelFormatter si("Hz", -3, 6);
    si.setTickRange(0.0, 3000.0, 1000.0, false);
    const auto siClone = si.clone();
    ASSERT_TRUE(dynamic_cast<LinearSiScaleLabelFormatter*>(siClone.get()));
    EXPECT_EQ(siClone->unit(), "Hz");
    EXPECT_EQ(siClone->currentPrefix().precision, -1);
    EXPECT_EQ(siClone->valueLabel(1e12), "1,000,000 MHz"); // bounds kept

    LinearBiScaleLabelFormatter bi("B", 0, 10);
    const auto biClone = bi.clone();
    ASSERT_TRUE(dynamic_cast<LinearBiScaleLabelFormatter*>(biClone.get()));
    EXPECT_EQ(biClone->valueLabel(3.0 * 1048576.0), "3,072 KiB");

    EXPECT_TRUE(dynamic_cast<LinearTimeScaleLabelFormatter*>(LinearTimeScaleLabelFormatter().clone().get()));

    DateTimeScaleLabelFormatter date(1 << 4, DateOrigin { 0.0, false });
    date.setTickRange(0.0, 1e9, 400 * 86400.0, true);
    const auto dateClone = date.clone();
    auto* dateCopy = dynamic_cast<DateTimeScaleLabelFormatter*>(dateClone.get());
    ASSERT_TRUE(dateCopy);
    EXPECT_EQ(dateCopy->datePattern(), "MM/dd hh:mm");
    EXPECT_EQ(dateCopy->niceValue(100.0, 200.0), 150.0); // 2.5 minutes, as the original
    EXPECT_EQ(dateCopy->tickLabel(90.0), "90 s"); // not relative
}

TEST(LabelFormatterTest, DateFormatterWithoutDates)
{
    const int minutesAndSeconds = (1 << 3) | (1 << 4);
    DateTimeScaleLabelFormatter date(minutesAndSeconds, DateOrigin { 0.0, false });
    EXPECT_EQ(date.measureLabel(0.0), "MM/dd hh:mm");
    date.setTickRange(0.0, 600.0, 5.0, false);
    EXPECT_EQ(date.measureLabel(1e300), "MM/dd hh:mm:ss");
    EXPECT_EQ(date.tickLabel(0.0015), "1.5 ms");
    EXPECT_EQ(date.valueLabel(0.0015), "1.5 ms");
    // Relative ticks are durations in the selected units.
    date.setTickRange(0.0, 600.0, 5.0, true);
    EXPECT_EQ(date.tickLabel(125.0), "2 min 5 s");
    // The smallest unit is seconds: the nice scale stays 1.
    EXPECT_EQ(date.niceValue(10.0 / 1.2, 12.0), 10.0);
    EXPECT_EQ(DateTimeScaleLabelFormatter(1 << 5, {}).niceValue(5000.0, 10000.0), 3600.0 * 2.5);
    EXPECT_EQ(DateTimeScaleLabelFormatter(0, {}).niceValue(10.0 / 1.2, 12.0), 10.0);
}

// Every formatting function and formatter on values that have no text of
// their own: each returns a bounded text and no double reaches an integer
// conversion out of range (the sanitizer build checks the latter).
TEST(LabelFormatterTest, AnyDoubleFormats)
{
    const double values[]
        = { nan, inf, -inf, largest, -largest, denormal, -denormal, 0.0, -0.0, 1e-300, 9.3e18, -9.3e18, 1e15, -1e15 };
    DateTimeScaleLabelFormatter date((1 << 8) - 1, DateOrigin { 1.7e9, true });
    LinearSiScaleLabelFormatter si("B", std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    LinearBiScaleLabelFormatter bi("B", 0, 80);
    LinearTimeScaleLabelFormatter time;
    for (const double v : values) {
        const QString texts[] = {
            formatValue(TimeModeTicks, {}, true, v),
            formatValue(TimeModeSeconds, {}, true, v),
            formatValue(TimeModeDate, DateOrigin { 1.7e9, true }, true, v),
            formatValueSpan(TimeModeDate, (1 << 8) - 1, v),
            formatValueSpan(TimeModeSeconds, 0, v),
            formatValueRange(TimeModeDate, (1 << 8) - 1, DateOrigin { v, true }, v, 0.0),
            formatIsoDateTime(v),
            formatDateTimePattern("YYYY MMMM MM/dd hh:mm:ss.zzzzzz", v),
            formatWithAutoPrefix("B", true, true, true, 0, 80, true, v),
            formatWithUnitPrefixInRange("%", false, 3, true, true, -12, 24, true, v),
        };
        for (const QString& text : texts)
            EXPECT_LT(text.size(), 200) << v;
        for (double step : { v, 1.0 }) {
            for (BaseLinearScaleLabelFormatter* formatter :
                std::initializer_list<BaseLinearScaleLabelFormatter*> { &date, &si, &bi, &time }) {
                formatter->setTickRange(v, std::fabs(v), step, false);
                EXPECT_LT(formatter->tickLabel(v).size(), 400) << v;
                EXPECT_LT(formatter->valueLabel(v).size(), 200) << v;
                formatter->niceValue(v, 1.0);
                formatter->niceValue(-1.0, v);
            }
        }
    }
}

} // namespace
