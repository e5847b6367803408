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
