#include "settings/ColorScaleSettings.h"
#include "settings/ColorScaleAppearanceSettings.h"

#include "support/MessageLog.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using testsupport::MessageLog;

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ColorScaleSettings, ColorAtEvaluatesGradients)
{
    struct Row {
        const char* what;
        ColorGradient gradient;
        double relative;
        QColor expected;
    };
    const ColorGradient rainbow = ColorScaleAppearanceSettings::rainbowGradient();
    const std::vector<Row> rows {
        { "rainbow middle", rainbow, 0.5, QColor(0, 255, 0) },
        { "rainbow between blue and cyan", rainbow, 0.125, QColor(0, 128, 255) },
        { "below zero", rainbow, -1.0, QColor(0, 0, 255) },
        { "above one", rainbow, 2.0, QColor(255, 0, 0) },
        { "empty", {}, 0.5, QColor(Qt::black) },
        { "one stop", { { 40, QColor(1, 2, 3) } }, 0.9, QColor(1, 2, 3) },
        { "last stop at 80", { { 0, Qt::black }, { 80, QColor(9, 9, 9) } }, 0.9, QColor(9, 9, 9) },
        { "extrapolated below the first stop", { { 20, Qt::black }, { 100, Qt::white } }, 0.1, QColor() },
        { "alpha blends", { { 0, QColor(0, 0, 0, 0) }, { 100, QColor(0, 0, 0, 255) } }, 0.5, QColor(0, 0, 0, 128) },
        { "NaN takes the last stop", rainbow, nan, QColor(255, 0, 0) },
        // Stops at the ends of int: no overflow, the channel is out of range.
        { "stops far apart",
            { { std::numeric_limits<int>::min(), Qt::black }, { std::numeric_limits<int>::max(), Qt::white } }, 0.5,
            QColor(128, 128, 128) },
        { "first stop far above",
            { { std::numeric_limits<int>::max() - 1, Qt::black }, { std::numeric_limits<int>::max(), Qt::white } }, 0.5,
            QColor() },
    };
    for (const Row& row : rows)
        EXPECT_EQ(ColorScaleSettings::colorAt(row.gradient, row.relative), row.expected) << row.what;
}

TEST(ColorScaleSettings, GradientRangeIsNormalised)
{
    struct Row {
        double first;
        double second;
        std::pair<double, double> expected;
    };
    const std::vector<Row> rows {
        { -infinity, infinity, { -infinity, infinity } },
        { 5, 5, { 0, 5 } },
        { -3, -3, { -3, 0 } },
        { 0, 0, { 0, 1 } },
        { nan, 4, { 0, 1 } },
        { 4, nan, { 0, 1 } },
        { 7, 2, { 2, 7 } },
    };
    for (const Row& row : rows) {
        ColorScaleSettings settings;
        settings.setRowValue(ColorScaleSettings::ColorGradientMinimum, row.first);
        settings.setRowValue(ColorScaleSettings::ColorGradientMaximum, row.second);
        EXPECT_EQ(settings.gradientRange(), row.expected) << row.first << " " << row.second;
    }
}

TEST(ColorScaleSettings, ModelPassesTheModelTester)
{
    ColorScaleSettings settings;
    QAbstractItemModelTester tester(&settings, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(settings.rowCount(), 12);
    EXPECT_EQ(settings.columnCount(), 1);
    EXPECT_EQ(settings.headerData(6, Qt::Vertical), QVariant(QStringLiteral("colorGradient")));
    EXPECT_FALSE(settings.headerData(12, Qt::Vertical).isValid());
    EXPECT_FALSE(settings.headerData(6, Qt::Horizontal).isValid());
    settings.setCustomMinMax(-2, 8);
    settings.setRowValue(ColorScaleSettings::ShowHistogram, true);
}

TEST(ColorScaleSettings, RangeSettersSignalOnlyChanges)
{
    ColorScaleSettings settings;
    QSignalSpy dataChanged(&settings, &QAbstractItemModel::dataChanged);
    QSignalSpy changes(&settings, &ColorScaleSettings::change);

    settings.setValueRange(0.0, 1.0);
    EXPECT_EQ(dataChanged.count(), 0);

    settings.setValueRange(3.0, -1.0);
    ASSERT_EQ(dataChanged.count(), 1);
    EXPECT_EQ(dataChanged.at(0).at(0).toModelIndex().row(), 0);
    EXPECT_EQ(dataChanged.at(0).at(1).toModelIndex().row(), 1);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(settings.range(), std::make_pair(-1.0, 3.0));

    settings.setCustomMinMax(10.0, 20.0);
    ASSERT_EQ(dataChanged.count(), 2);
    EXPECT_EQ(dataChanged.at(1).at(0).toModelIndex().row(), 2);
    EXPECT_EQ(changes.count(), 1);
    settings.setRowValue(ColorScaleSettings::UseCustomRange, true);
    EXPECT_EQ(settings.range(), std::make_pair(10.0, 20.0));

    settings.setCustomRange(nan, 4.0);
    EXPECT_EQ(settings.gradientRange(), std::make_pair(0.0, 1.0));
    settings.resetCustomRange();
    EXPECT_EQ(settings.gradientRange(), std::make_pair(-infinity, infinity));
}

TEST(ColorScaleSettings, SetDataStoresChangedValues)
{
    ColorScaleSettings settings;
    QSignalSpy dataChanged(&settings, &QAbstractItemModel::dataChanged);
    QSignalSpy changes(&settings, &ColorScaleSettings::change);
    EXPECT_TRUE(settings.setData(settings.index(0, 0), 5.0));
    EXPECT_EQ(dataChanged.count(), 1);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(settings.setData(settings.index(0, 0), 5.0));
    EXPECT_FALSE(settings.index(40, 0).isValid());
    EXPECT_FALSE(settings.setData(settings.index(40, 0), 5.0));
    EXPECT_FALSE(settings.setData(settings.index(1, 1), 5.0));
    EXPECT_EQ(dataChanged.count(), 1);
    EXPECT_EQ(changes.count(), 1);
}

TEST(ColorScaleSettings, SavedStateHasTheTenStoredRowsAndRoundTrips)
{
    ColorScaleSettings fresh;
    const QVariantHash defaults = fresh.saveState();
    EXPECT_EQ(defaults.size(), 10);
    EXPECT_FALSE(defaults.contains("defaultMinimum"));
    EXPECT_EQ(defaults.value("colorGradient"), QVariant(QVariantHash()));
    EXPECT_EQ(defaults.value("useCustomRange"), QVariant(false));
    EXPECT_EQ(defaults.value("showHistogram"), QVariant(false));
    EXPECT_EQ(defaults.value("lessThanMinColor"), QVariant(QColor()));

    ColorScaleSettings edited;
    edited.setCustomMinMax(2, 9);
    edited.setCustomRange(3, 4);
    edited.setRowValue(ColorScaleSettings::ColorGradientRow,
        ColorScaleSettings::gradientToVariant({ { 0, Qt::red }, { 100, Qt::blue } }));
    edited.setRowValue(ColorScaleSettings::UseCustomRange, true);
    edited.setRowValue(ColorScaleSettings::ShowHistogram, true);
    edited.setRowValue(ColorScaleSettings::LessThanMinColor, QColor(1, 2, 3));
    edited.setRowValue(ColorScaleSettings::InvalidValueColor, QColor(4, 5, 6));
    edited.setValueRange(-5, 5);

    ColorScaleSettings restored;
    QSignalSpy changes(&restored, &ColorScaleSettings::change);
    restored.restoreState(edited.saveState());
    EXPECT_EQ(restored.saveState(), edited.saveState());
    EXPECT_EQ(changes.count(), 9);
    EXPECT_EQ(restored.range(), std::make_pair(2.0, 9.0));
    EXPECT_EQ(restored.colorGradient(), (ColorGradient { { 0, Qt::red }, { 100, Qt::blue } }));
    EXPECT_EQ(restored.rowValue(ColorScaleSettings::DefaultMinimum), QVariant(0.0));

    ColorScaleSettings untouched;
    untouched.restoreState({ { "defaultMinimum", 8.0 } });
    EXPECT_EQ(untouched.rowValue(ColorScaleSettings::DefaultMinimum), QVariant(0.0));
}

// A stored option of the wrong type reads as the row's default, with one
// message; the value itself stays as restored.
TEST(ColorScaleSettings, WrongTypedRowsReadAsTheirDefaults)
{
    struct Row {
        const char* key;
        QVariant value;
        std::function<bool(const ColorScaleSettings&)> reads;
    };
    const std::vector<Row> rows {
        { "colorGradientMinimum", "low",
            [](const ColorScaleSettings& s) { return s.gradientRange().first == -infinity; } },
        { "colorGradient", 5,
            [](const ColorScaleSettings& s) {
                return s.colorGradient() == ColorScaleAppearanceSettings::greyGradient();
            } },
        { "lessThanMinColor", QVariantList { 1 },
            [](const ColorScaleSettings& s) { return !s.lessThanMinColor().isValid(); } },
    };
    for (const Row& row : rows) {
        ColorScaleSettings settings;
        settings.restoreState({ { row.key, row.value } });
        MessageLog log({ QtInfoMsg });
        EXPECT_TRUE(row.reads(settings)) << row.key;
        EXPECT_EQ(log.lines().size(), 1) << row.key;
    }
}

TEST(ColorScaleSettings, SpecialColoursFallBackToTheTraceThenFixedColours)
{
    ColorScaleSettings settings;
    EXPECT_FALSE(settings.lessThanMinColor().isValid());
    EXPECT_EQ(settings.colorGradient(), ColorScaleAppearanceSettings::greyGradient());

    auto appearance = std::make_unique<ColorScaleAppearanceSettings>();
    QSignalSpy dataChanged(&settings, &QAbstractItemModel::dataChanged);
    settings.setAppearanceSettings(appearance.get());
    EXPECT_EQ(dataChanged.count(), 1);
    settings.setAppearanceSettings(appearance.get());
    EXPECT_EQ(dataChanged.count(), 1);

    EXPECT_EQ(settings.lessThanMinColor(), QColor(240, 240, 240));
    EXPECT_EQ(settings.greaterThanMaxColor(), QColor(205, 205, 205));
    EXPECT_EQ(settings.invalidValueColor(true), QColor(50, 50, 50));
    EXPECT_EQ(settings.invalidValueColor(false), QColor(220, 220, 220));
    EXPECT_EQ(settings.colorGradient(), ColorScaleAppearanceSettings::rainbowGradient());

    appearance->restoreState({ { "greaterThanMaxColor", QColor(7, 8, 9) } });
    EXPECT_EQ(dataChanged.count(), 2);
    EXPECT_EQ(dataChanged.last().at(0).toModelIndex().row(), ColorScaleSettings::ColorGradientRow);
    EXPECT_EQ(settings.greaterThanMaxColor(), QColor(7, 8, 9));
    settings.setRowValue(ColorScaleSettings::GreaterThanMaxColor, QColor(1, 1, 1));
    EXPECT_EQ(settings.greaterThanMaxColor(), QColor(1, 1, 1));

    appearance.reset();
    EXPECT_FALSE(settings.lessThanMinColor().isValid());
    EXPECT_EQ(settings.colorGradient(), ColorScaleAppearanceSettings::greyGradient());
}

TEST(ColorScaleSettings, GradientFromTextSkipsWhatDoesNotParse)
{
    struct Row {
        const char* what;
        QString text;
        ColorGradient expected;
    };
    const std::vector<Row> rows {
        { "semicolons", "0;#ff0000ff\n50;#ff00ff00\n100;#ffff0000",
            { { 0, QColor(0, 0, 255) }, { 50, QColor(0, 255, 0) }, { 100, QColor(255, 0, 0) } } },
        { "commas", "0,red\n100,blue", { { 0, QColor(Qt::red) }, { 100, QColor(Qt::blue) } } },
        { "bad lines", "x;red\n10;nocolour\n20;red;blue\n30;red\r\n40;blue\n\n", { { 40, QColor(Qt::blue) } } },
        { "later stop wins", "5;red\n5;blue", { { 5, QColor(Qt::blue) } } },
        { "nothing", "hello", {} },
        { "commas with alpha", "0,#ff000000\n100,#ffffffff", { { 0, QColor(Qt::black) }, { 100, QColor(Qt::white) } } },
        { "three parts", "0;red\n50;#ff00ff00;x\n100;blue", { { 0, QColor(Qt::red) }, { 100, QColor(Qt::blue) } } },
        { "positions clamped", "-10;red\n120;blue\n99999999999;green",
            { { 0, QColor(Qt::red) }, { 100, QColor(Qt::blue) } } },
        { "lines past the cap", QString("7;red\n").repeated(ColorScaleSettings::maximumGradientTextLines) + "8;red",
            { { 7, QColor(Qt::red) } } },
    };
    for (const Row& row : rows)
        EXPECT_EQ(ColorScaleSettings::gradientFromText(row.text), row.expected) << row.what;
}

TEST(ColorScaleSettings, GradientTextRoundTrips)
{
    const ColorGradient gradient { { 0, QColor(0, 0, 255) }, { 50, QColor(0, 255, 0, 128) }, { 100, QColor(Qt::red) } };
    const QString text = ColorScaleSettings::gradientToText(gradient);
    EXPECT_EQ(text, "0;#ff0000ff\n50;#8000ff00\n100;#ffff0000\n");
    EXPECT_EQ(ColorScaleSettings::gradientFromText(text), gradient);
    EXPECT_TRUE(ColorScaleSettings::gradientToText({}).isEmpty());
}

TEST(ColorScaleSettings, GradientVariantFormRoundTrips)
{
    const ColorGradient gradient { { -5, Qt::red }, { 0, Qt::green }, { 250, QColor(1, 2, 3, 4) } };
    const QVariant form = ColorScaleSettings::gradientToVariant(gradient);
    EXPECT_EQ(form.toHash().keys().size(), 3);
    EXPECT_TRUE(form.toHash().contains("250"));
    EXPECT_EQ(ColorScaleSettings::variantToGradient(form), gradient);
    EXPECT_TRUE(ColorScaleSettings::variantToGradient(QVariant(5)).empty());
    EXPECT_EQ(ColorScaleSettings::variantToGradient(QVariantHash { { "x", QColor(Qt::red) } }),
        (ColorGradient { { 0, QColor(Qt::red) } }));
}

TEST(ColorScaleAppearanceSettings, SavesTheRainbowAndOnlySetColours)
{
    ColorScaleAppearanceSettings settings;
    EXPECT_EQ(settings.storageName(), "ColorScaleAppearance");
    EXPECT_EQ(settings.category(), BaseSettings::None);
    const QVariantHash state = settings.saveState();
    EXPECT_EQ(state.size(), 2);
    EXPECT_EQ(ColorScaleSettings::variantToGradient(state.value("plotAgent")),
        ColorScaleAppearanceSettings::rainbowGradient());
    EXPECT_EQ(ColorScaleSettings::variantToGradient(state.value("messageStatistics")),
        ColorScaleAppearanceSettings::rainbowGradient());
}

TEST(ColorScaleAppearanceSettings, RestoreTakesTheCurrentKeyOverTheOldOne)
{
    const ColorGradient a { { 0, Qt::red }, { 100, Qt::green } };
    const ColorGradient b { { 0, Qt::black }, { 100, Qt::white } };
    ColorScaleAppearanceSettings settings;
    QSignalSpy gradientChanged(&settings, &ColorScaleAppearanceSettings::defaultColorGradientChanged);

    settings.restoreState({ { "messageStatistics", ColorScaleSettings::gradientToVariant(a) } });
    EXPECT_EQ(settings.defaultColorGradient(), a);
    settings.restoreState({ { "messageStatistics", ColorScaleSettings::gradientToVariant(a) },
        { "plotAgent", ColorScaleSettings::gradientToVariant(b) } });
    EXPECT_EQ(settings.defaultColorGradient(), b);
    EXPECT_EQ(settings.messageStatisticsGradient(), ColorScaleAppearanceSettings::rainbowGradient());
    settings.restoreState({});
    EXPECT_EQ(settings.defaultColorGradient(), b);
    EXPECT_EQ(gradientChanged.count(), 3);
}

TEST(ColorScaleAppearanceSettings, SavedStateRoundTripsAndTheDefaultStateResets)
{
    ColorScaleAppearanceSettings edited;
    edited.restoreState({ { "plotAgent", ColorScaleSettings::gradientToVariant({ { 0, Qt::red } }) },
        { "lessThanMinColor", QColor(1, 2, 3) }, { "invalidValueColor", QColor(4, 5, 6) } });
    ColorScaleAppearanceSettings restored;
    restored.restoreState(edited.saveState());
    EXPECT_EQ(restored.saveState(), edited.saveState());
    EXPECT_EQ(restored.invalidValueColor(), QColor(4, 5, 6));

    restored.restoreState(restored.defaultState());
    EXPECT_EQ(restored.saveState(), ColorScaleAppearanceSettings().saveState());
    EXPECT_FALSE(restored.lessThanMinColor().isValid());

    MessageLog log({ QtInfoMsg });
    restored.restoreState({ { "greaterThanMaxColor", QVariantList { 3 } } });
    EXPECT_FALSE(restored.greaterThanMaxColor().isValid());
    EXPECT_EQ(log.lines().size(), 1);
}

} // namespace
