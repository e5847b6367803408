#include "shared/formatting/ValueFormatting.h"
#include "shared/formatting/DateTimeScaleLabelFormatter.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <limits>

// The formatting table, run under the C locale and a locale with a decimal
// comma, in two time zones: numbers never follow the locale, dates follow
// the zone.

namespace {

constexpr int secondsMinutesHours = (1 << 3) | (1 << 4) | (1 << 5);
// 2023-11-14 22:13:20 UTC.
constexpr double traceStart = 1700000000.0;
const DateOrigin dates { traceStart, true };

struct Environment {
    QLocale locale;
    const char* timeZone;
    bool utc; // else India, +05:30 all year
};

class FormattingTableTest : public testing::TestWithParam<Environment> {
protected:
    void SetUp() override
    {
        m_oldTimeZone = qgetenv("TZ");
        m_hadTimeZone = qEnvironmentVariableIsSet("TZ");
        QLocale::setDefault(GetParam().locale);
        qputenv("TZ", GetParam().timeZone);
        tzset();
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::c());
        if (m_hadTimeZone)
            qputenv("TZ", m_oldTimeZone);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_oldTimeZone;
    bool m_hadTimeZone = false;
};

struct Row {
    const char* name;
    std::function<QString()> format;
    QString expected;
};

const std::vector<Row>& numberRows()
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    static const std::vector<Row> rows {
        { "seconds: zero", [] { return formatValue(TimeModeSeconds, {}, true, 0.0); }, "0 s" },
        { "seconds: below a picosecond", [] { return formatValue(TimeModeSeconds, {}, true, 1e-13); }, "0 ps" },
        { "seconds: half a second has no prefix", [] { return formatValue(TimeModeSeconds, {}, true, 0.5); }, "0.5 s" },
        { "seconds: milli", [] { return formatValue(TimeModeSeconds, {}, true, 0.05); }, "50 ms" },
        { "seconds: never kilo", [] { return formatValue(TimeModeSeconds, {}, true, 3725.0); }, "3,725 s" },
        { "seconds: stripped", [] { return formatValue(TimeModeSeconds, {}, true, 0.0015); }, "1.5 ms" },
        { "seconds: not stripped", [] { return formatValue(TimeModeSeconds, {}, false, 0.0015); }, "1.500000 ms" },
        { "seconds: nano", [] { return formatValue(TimeModeSeconds, {}, true, 2.5e-8); }, "25 ns" },
        { "seconds: negative", [] { return formatValue(TimeModeSeconds, {}, true, -0.25); }, "-0.25 s" },
        { "seconds: not a number", [nan] { return formatValue(TimeModeSeconds, {}, true, nan); }, "nan" },
        { "seconds: infinite", [inf] { return formatValue(TimeModeSeconds, {}, true, -inf); }, "-inf" },
        { "ticks", [] { return formatValue(TimeModeTicks, {}, true, 1234567.0); }, "1,234,567" },
        { "unknown mode", [] { return formatValue(7, dates, true, 1.0); }, "" },
        { "number with one decimal", [] { return formatNumber(1, QString(), 1234.5); }, "1,234.5" },
        { "number with unit", [] { return formatNumber(2, "B", -1234567.25); }, "-1,234,567.25 B" },
        { "number stripped to integer", [] { return formatNumber(3, QString(), 2.0); }, "2" },
        { "percent below its precision",
            [] { return formatWithUnitPrefixInRange("%", false, 2, true, true, -12, 24, true, 0.015); }, "1.50e-02 %" },
        { "percent", [] { return formatWithUnitPrefixInRange("%", false, 0, true, true, -12, 24, true, 50.0); },
            "50 %" },
        { "percent one", [] { return formatWithUnitPrefixInRange("%", false, 2, true, true, -12, 24, true, 1.0); },
            "1 %" },
        { "percent zero", [] { return formatWithUnitPrefixInRange("%", false, 2, true, true, -12, 24, true, 0.0); },
            "0 %" },
        { "binary mebi", [] { return formatWithAutoPrefix("B", true, true, true, 0, 80, true, 3.0 * 1048576.0); },
            "3 MiB" },
        { "binary exact power", [] { return formatWithAutoPrefix("B", true, true, true, 0, 80, true, 1048576.0); },
            "1 MiB" },
        { "binary below kibi", [] { return formatWithAutoPrefix("B", true, true, true, 0, 80, true, 1000.0); },
            "1,000 B" },
        { "decimal mega", [] { return formatWithAutoPrefix("B", false, true, true, -12, 24, true, 1234567.0); },
            "1.234567 MB" },
        { "decimal without symbol",
            [] { return formatWithAutoPrefix("B", false, false, true, -12, 24, true, 1234567.0); }, "1.234567 B" },
        { "beyond the prefix table",
            [] { return formatWithAutoPrefix("Hz", false, true, true, -12, 24, true, 3.5e30); }, "3.5e+30" },
        { "precision above ten", [] { return formatNumber(11, "B", 2.5); }, "2.5" },
        { "precision above ten, tiny", [] { return formatNumber(11, "B", 1e-13); }, "0 B" },
        { "huge precision", [] { return formatNumber(std::numeric_limits<int>::max(), "B", 0.0); }, "0 B" },
        { "span in ticks", [] { return formatValueSpan(TimeModeTicks, 0, 1234.0); }, "1,234" },
        { "span without units", [] { return formatValueSpan(TimeModeSeconds, 0, 0.5); }, "0.5 s" },
        { "span without units, milli", [] { return formatValueSpan(TimeModeSeconds, 0, 0.05); }, "50 ms" },
        { "span of zero", [] { return formatValueSpan(TimeModeSeconds, (1 << 3) | (1 << 4), 0.0); }, "0 s" },
        { "span compound", [] { return formatValueSpan(TimeModeSeconds, secondsMinutesHours, 3725.0); },
            "1 hours 2 min 5 s" },
        { "span keeps a fraction", [] { return formatValueSpan(TimeModeSeconds, secondsMinutesHours, 1.5); }, "1.5 s" },
        { "span rounds up to the next unit", [] { return formatValueSpan(TimeModeSeconds, secondsMinutesHours, 59.7); },
            "1 min" },
        { "span in milliseconds", [] { return formatValueSpan(TimeModeSeconds, (1 << 2) | (1 << 3), 1.25); },
            "1 s 250 ms" },
        { "span not a number", [nan] { return formatValueSpan(TimeModeSeconds, secondsMinutesHours, nan); }, "nan" },
        { "span too long for nanoseconds", [] { return formatValueSpan(TimeModeSeconds, secondsMinutesHours, 1e300); },
            "1e+300" },
        { "range of seconds, reversed", [] { return formatValueRange(TimeModeSeconds, 0, {}, 2.0, 1.0); },
            "1 s - 2 s (1 s)" },
        { "range of ticks", [] { return formatValueRange(TimeModeTicks, 0, {}, 1000.0, 2500.5); },
            "1,000 - 2,500.5 (1,500.5)" },
        { "range in an unknown mode", [] { return formatValueRange(9, 0, {}, 1.0, 2.0); }, "" },
        { "group thousands", [] { return groupThousands("-1234567.25"); }, "-1,234,567.25" },
        { "group three digits", [] { return groupThousands("123"); }, "123" },
        { "group four digits", [] { return groupThousands("1234.5"); }, "1,234.5" },
        { "strip 1.500", [] { return stripTrailingZeros("1.500", "."); }, "1.5" },
        { "strip 2.000", [] { return stripTrailingZeros("2.000", "."); }, "2" },
        { "strip 10.0", [] { return stripTrailingZeros("10.0", "."); }, "10" },
        { "strip 100", [] { return stripTrailingZeros("100", "."); }, "100" },
    };
    return rows;
}

struct DateRow {
    const char* name;
    std::function<QString()> format;
    QString utc;
    QString india;
};

QString dateTick(double step, double value)
{
    DateTimeScaleLabelFormatter formatter(secondsMinutesHours, dates);
    formatter.setTickRange(0.0, 1e9, step, false);
    return formatter.tickLabel(value);
}

const std::vector<DateRow>& dateRows()
{
    // 0.5 + 2^-10 s: exact in a double, 500976.5625 microseconds.
    const double fraction = 0.5 + 1.0 / 1024.0;
    static const std::vector<DateRow> rows {
        { "date", [] { return formatValue(TimeModeDate, dates, true, 0.5); }, "14 Nov 2023 22:13:20 +0000",
            "15 Nov 2023 03:43:20 +0530" },
        { "date mode without dates shows seconds",
            [] {
                return formatValue(TimeModeDate, DateOrigin { traceStart, false }, true, 0.5);
            },
            "0.5 s", "0.5 s" },
        { "date beyond the calendar", [] { return formatValue(TimeModeDate, dates, true, 1e300); }, "1e+300",
            "1e+300" },
        { "ISO date", [] { return formatIsoDateTime(traceStart + 0.25); }, "2023-11-14T22:13:20.250",
            "2023-11-15T03:43:20.250" },
        { "ISO date not a number", [] { return formatIsoDateTime(std::nan("")); }, "nan", "nan" },
        { "date range", [] { return formatValueRange(TimeModeDate, secondsMinutesHours, dates, 0.0, 3725.0); },
            "14 Nov 2023 22:13:20 +0000 - 14 Nov 2023 23:15:25 +0000 (1 hours 2 min 5 s)",
            "15 Nov 2023 03:43:20 +0530 - 15 Nov 2023 04:45:25 +0530 (1 hours 2 min 5 s)" },
        { "tick of a 400-day step", [] { return dateTick(400 * 86400.0, 0.0); }, "November 2023", "November 2023" },
        { "tick of a 4-year step", [] { return dateTick(4 * 365 * 86400.0, 0.0); }, "2023", "2023" },
        { "tick of a 100-day step", [] { return dateTick(100 * 86400.0, 0.0); }, "November", "November" },
        { "tick of a 5-day step", [] { return dateTick(5 * 86400.0, 0.0); }, "11/14", "11/15" },
        { "tick of a 2-hour step", [] { return dateTick(7200.0, 0.0); }, "11/14 22:13", "11/15 03:43" },
        { "tick of a 10-second step", [] { return dateTick(10.0, 0.0); }, "11/14 22:13:20", "11/15 03:43:20" },
        { "tick of a 10-ms step", [fraction] { return dateTick(0.01, fraction); }, "11/14 22:13:20.500",
            "11/15 03:43:20.500" },
        { "tick of a 1-ms step", [fraction] { return dateTick(0.001, fraction); }, "11/14 22:13:20.500976",
            "11/15 03:43:20.500976" },
        { "tick of a step that is not a number", [fraction] { return dateTick(std::nan(""), fraction); },
            "11/14 22:13:20.500976", "11/15 03:43:20.500976" },
    };
    return rows;
}

TEST_P(FormattingTableTest, NumbersIgnoreTheLocaleAndTheZone)
{
    for (const Row& row : numberRows())
        EXPECT_EQ(row.format(), row.expected) << row.name;
}

TEST_P(FormattingTableTest, DatesFollowTheZoneButNotTheLocale)
{
    for (const DateRow& row : dateRows())
        EXPECT_EQ(row.format(), GetParam().utc ? row.utc : row.india) << row.name;
}

INSTANTIATE_TEST_SUITE_P(LocalesAndZones, FormattingTableTest,
    testing::Values(Environment { QLocale::c(), "UTC", true },
        Environment { QLocale(QLocale::German, QLocale::Germany), "UTC", true },
        Environment { QLocale::c(), "Asia/Kolkata", false },
        Environment { QLocale(QLocale::German, QLocale::Germany), "Asia/Kolkata", false }),
    [](const testing::TestParamInfo<Environment>& info) {
        return (info.param.locale.name() == QLatin1String("C") ? std::string("C") : std::string("German"))
            + (info.param.utc ? "_UTC" : "_India");
    });

} // namespace
