#include "widgets/TimeEditWidget.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

constexpr double micro = 0.000001;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

void selectUnit(TimeEditWidget& w, const QString& name)
{
    w.unitBox()->setCurrentIndex(w.unitBox()->findText(name));
}

TEST(TimeEditWidgetTest, OffersDateOnlyWithAnEpoch)
{
    TimeEditWidget without(micro, 0, 1e12, std::nullopt);
    TimeEditWidget with(micro, 0, 1e12, qint64(1700000000));
    const QStringList plain { "Ticks", "Seconds", "Milliseconds", "Microseconds", "Nanoseconds" };
    QStringList texts;
    for (int i = 0; i < without.unitBox()->count(); ++i)
        texts << without.unitBox()->itemText(i);
    EXPECT_EQ(texts, plain);
    EXPECT_EQ(without.unitBox()->currentText(), "Ticks");
    ASSERT_EQ(with.unitBox()->count(), 6);
    EXPECT_EQ(with.unitBox()->currentText(), "Date");
    EXPECT_EQ(with.unitBox()->itemData(0, TimeEditWidget::UnitFactorRole).toDouble(), 0.0);
    EXPECT_EQ(
        with.unitBox()->itemData(4, TimeEditWidget::UnitAbbreviationRole).toString(), QString::fromUtf8("\u00B5s"));
}

TEST(TimeEditWidgetTest, RefusesInvalidClockPeriods)
{
    for (double period : { 0.0, -1.0, nan, inf, -inf }) {
        EXPECT_THROW(TimeEditWidget(period, 0, 1, std::nullopt), std::invalid_argument) << period;
    }
}

// Entering a value in one unit and reading it back in ticks, then after switching to every other unit.
TEST(TimeEditWidgetTest, UnitsTable)
{
    struct Case {
        const char* unit;
        const char* text;
        double ticks;
    };
    const Case cases[] = {
        { "Ticks", "2000000", 2000000 },
        { "Seconds", "2", 2000000 },
        { "Milliseconds", "2000", 2000000 },
        { "Microseconds", "2000000", 2000000 },
        { "Nanoseconds", "2000000000", 2000000 },
        { "Seconds", "1.5e-3", 1500 },
        { "Nanoseconds", "500", 0.5 },
    };
    const char* units[] = { "Ticks", "Seconds", "Milliseconds", "Microseconds", "Nanoseconds" };
    for (const Case& c : cases) {
        TimeEditWidget w(micro, 0, 1e12, std::nullopt);
        selectUnit(w, c.unit);
        w.lineEdit()->setText(c.text);
        EXPECT_DOUBLE_EQ(w.time(), c.ticks) << c.unit << " " << c.text;
        EXPECT_TRUE(w.hasValidInput()) << c.unit << " " << c.text;
        for (const char* unit : units) {
            selectUnit(w, unit);
            EXPECT_NEAR(w.time(), c.ticks, c.ticks * 1e-12) << c.unit << " " << c.text << " shown in " << unit;
        }
        selectUnit(w, c.unit);
        EXPECT_EQ(w.lineEdit()->text().toDouble(), QString(c.text).toDouble()) << "round trip " << c.unit;
    }
}

TEST(TimeEditWidgetTest, SecondsShownInMilliseconds)
{
    TimeEditWidget w(micro, 0, 1e12, std::nullopt);
    w.setTime(2);
    EXPECT_EQ(w.unitBox()->currentText(), "Seconds");
    EXPECT_EQ(w.lineEdit()->text(), "2");
    EXPECT_EQ(w.time(), 2000000.0);
    selectUnit(w, "Milliseconds");
    EXPECT_EQ(w.lineEdit()->text(), "2000");
    EXPECT_EQ(w.time(), 2000000.0);
    w.setTicks(42);
    EXPECT_EQ(w.unitBox()->currentText(), "Ticks");
    EXPECT_EQ(w.lineEdit()->text(), "42");
}

TEST(TimeEditWidgetTest, BadInputTable)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        { "abc", false },
        { "", false },
        { "1,5", false },
        { "nan", false },
        { "inf", false },
        { "-1", false }, // below the minimum
        { "2e12", false }, // above the maximum
        { "1e300", false },
        { "5", true },
    };
    for (const Case& c : cases) {
        TimeEditWidget w(micro, 0, 1e12, std::nullopt);
        w.lineEdit()->setText(c.text);
        EXPECT_EQ(w.hasValidInput(), c.valid) << c.text;
        EXPECT_TRUE(std::isfinite(w.time())) << c.text;
        if (!c.valid && QString(c.text).toDouble() == 0.0) {
            EXPECT_EQ(w.time(), 0.0) << c.text;
        }
        // An unparsable text survives a unit switch unchanged.
        selectUnit(w, "Seconds");
        if (QString(c.text) == "abc") {
            EXPECT_EQ(w.lineEdit()->text(), "abc");
        }
    }
}

TEST(TimeEditWidgetTest, TypedAbbreviationSwitchesTheUnit)
{
    struct Case {
        const char* typed;
        const char* text;
        const char* unit;
        double ticks;
    };
    const Case cases[] = {
        { "3 ms", "3", "Milliseconds", 3000 },
        { "3 ns", "3", "Nanoseconds", 0.003 },
        { "3 MS", "3 MS", "Seconds", 0 }, // wrong case: left as typed
        { "3 xs", "3 xs", "Seconds", 0 },
    };
    for (const Case& c : cases) {
        TimeEditWidget w(micro, 0, 1e12, std::nullopt);
        w.setTime(0);
        w.lineEdit()->clear();
        QTest::keyClicks(w.lineEdit(), c.typed);
        EXPECT_EQ(w.lineEdit()->text(), c.text) << c.typed;
        EXPECT_EQ(w.unitBox()->currentText(), c.unit) << c.typed;
        EXPECT_DOUBLE_EQ(w.time(), c.ticks) << c.typed;
    }
    TimeEditWidget w(micro, 0, 1e12, std::nullopt);
    w.setTime(0);
    w.lineEdit()->clear();
    QTest::keyClicks(w.lineEdit(), QString::fromUtf8("7 \u00B5s"));
    EXPECT_EQ(w.unitBox()->currentText(), "Microseconds");
    EXPECT_EQ(w.time(), 7.0);
}

TEST(TimeEditWidgetTest, PlaceholderStandsInForAnEmptyField)
{
    TimeEditWidget w(micro, 0, 1e12, std::nullopt);
    w.setTime(0);
    w.lineEdit()->clear();
    w.setPlaceholderValue(4);
    EXPECT_EQ(w.time(), 4000000.0);
    EXPECT_TRUE(w.hasValidInput());
    selectUnit(w, "Milliseconds");
    EXPECT_EQ(w.lineEdit()->placeholderText(), "4000");
    EXPECT_EQ(w.time(), 4000000.0);
}

TEST(TimeEditWidgetTest, Dates)
{
    const qint64 epoch = 1700000000;
    TimeEditWidget w(micro, 0, 1e15, epoch);
    QSignalSpy changes(&w, &TimeEditWidget::textChanged);
    w.setDate(1.2345678);
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(w.unitBox()->currentText(), "Date");
    const QString expected
        = QDateTime::fromMSecsSinceEpoch((epoch + 1) * 1000 + 234, Qt::LocalTime).toString(Qt::ISODateWithMs);
    EXPECT_EQ(w.lineEdit()->text(), expected); // cut to the millisecond, not rounded
    EXPECT_TRUE(w.hasValidInput());
    // Seconds since 1970 in a double keep about a tenth of a microsecond.
    EXPECT_NEAR(w.time(), 1234000, 0.1);
    selectUnit(w, "Seconds");
    EXPECT_NEAR(w.lineEdit()->text().toDouble(), 1.234, 1e-7);
    selectUnit(w, "Date");
    EXPECT_EQ(w.lineEdit()->text(), expected);

    w.lineEdit()->setText("not a date");
    EXPECT_FALSE(w.hasValidInput());
    EXPECT_EQ(w.time(), 0.0);

    // Values beyond any date leave the text alone instead of overflowing.
    selectUnit(w, "Seconds");
    w.lineEdit()->setText("1e300");
    selectUnit(w, "Date");
    EXPECT_EQ(w.lineEdit()->text(), "1e300");

    TimeEditWidget noEpoch(micro, 0, 1e12, std::nullopt);
    noEpoch.setDate(3);
    EXPECT_EQ(noEpoch.unitBox()->currentText(), "Seconds");
    EXPECT_EQ(noEpoch.lineEdit()->text(), "3");
}

TEST(TimeEditWidgetTest, SizeHintFitsTheSample)
{
    TimeEditWidget w(micro, 0, 1, std::nullopt);
    EXPECT_GT(w.sizeHint().width(), 100);
    EXPECT_EQ(w.sizeHint().height(), 0);
}

} // namespace
