#include "display/shared/ColorScaleMapping.h"
#include "display/shared/DarkTheme.h"
#include "settings/ColorScaleAppearanceSettings.h"
#include "settings/ColorScaleSettings.h"

#include <QGuiApplication>
#include <QPalette>

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A scale over the data range 0 to 100 bound to a fresh trace appearance.
struct Scale {
    ColorScaleAppearanceSettings appearance;
    ColorScaleSettings settings;
    Scale()
    {
        settings.setAppearanceSettings(&appearance);
        settings.setValueRange(0, 100);
    }
};

TEST(ColorScaleMapping, WholeDataRangeUsesTheGradient)
{
    Scale scale;
    const ColorScaleMapping mapping(scale.settings, false);
    EXPECT_EQ(mapping.lower(), 0.0);
    EXPECT_EQ(mapping.upper(), 100.0);
    EXPECT_EQ(mapping.colorAt(0), QColor(0, 0, 255));
    EXPECT_EQ(mapping.colorAt(50), QColor(0, 255, 0));
    EXPECT_EQ(mapping.colorAt(100), QColor(255, 0, 0));
    EXPECT_EQ(mapping.colorAt(-1), QColor(240, 240, 240));
    EXPECT_EQ(mapping.colorAt(101), QColor(205, 205, 205));
    EXPECT_EQ(mapping.colorAt(nan), QColor(220, 220, 220));
    EXPECT_EQ(ColorScaleMapping(scale.settings, true).colorAt(nan), QColor(50, 50, 50));
}

TEST(ColorScaleMapping, GradientRangeIsClampedIntoTheValueRange)
{
    Scale scale;
    scale.settings.setCustomRange(25, 500);
    const ColorScaleMapping mapping(scale.settings, false);
    EXPECT_EQ(mapping.lower(), 25.0);
    EXPECT_EQ(mapping.upper(), 100.0);
    EXPECT_EQ(mapping.colorAt(20), QColor(240, 240, 240));
    EXPECT_EQ(mapping.colorAt(25), QColor(0, 0, 255));

    // Clamped ends that meet fall back to the whole value range.
    scale.settings.setCustomRange(200, 300);
    const ColorScaleMapping collapsed(scale.settings, false);
    EXPECT_EQ(collapsed.lower(), 0.0);
    EXPECT_EQ(collapsed.upper(), 100.0);
}

TEST(ColorScaleMapping, DegenerateBoundsGiveDefinedColours)
{
    const ColorGradient gradient { { 0, QColor(Qt::blue) }, { 100, QColor(Qt::red) } };
    const ColorScaleMapping::SpecialColors special { QColor(1, 1, 1), QColor(2, 2, 2), QColor(3, 3, 3) };
    constexpr double inf = std::numeric_limits<double>::infinity();
    struct Row {
        double lower;
        double upper;
        double value;
        QColor expected;
    };
    const std::vector<Row> rows {
        { 5, 5, 5, QColor(Qt::blue) },
        { 5, 5, 4, QColor(1, 1, 1) },
        { 5, 5, 6, QColor(2, 2, 2) },
        { -inf, inf, 0, QColor(Qt::blue) },
        { -inf, inf, inf, QColor(Qt::red) },
        { -inf, inf, -inf, QColor(Qt::blue) },
        { 0, inf, inf, QColor(Qt::red) },
        { nan, 1, 0.5, QColor(3, 3, 3) },
        { 0, 1, nan, QColor(3, 3, 3) },
    };
    for (const Row& row : rows) {
        const ColorScaleMapping mapping(gradient, row.lower, row.upper, special);
        EXPECT_EQ(mapping.colorAt(row.value), row.expected) << row.lower << " " << row.upper << " " << row.value;
    }
}

TEST(DarkTheme, FollowsTheApplicationPalette)
{
    const QPalette original = QGuiApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Base, QColor(20, 20, 20));
    QGuiApplication::setPalette(dark);
    EXPECT_TRUE(isDarkTheme());
    QPalette light = original;
    light.setColor(QPalette::Base, QColor(250, 250, 250));
    QGuiApplication::setPalette(light);
    EXPECT_FALSE(isDarkTheme());
    QGuiApplication::setPalette(original);
}

} // namespace
