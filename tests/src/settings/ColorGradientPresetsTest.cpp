#include "settings/ColorGradientPresets.h"

#include <gtest/gtest.h>

using gradientpresets::colorGradientPresets;

namespace {

TEST(ColorGradientPresets, Stops)
{
    const QColor blue(0, 0, 255);
    const QColor cyan(0, 255, 255);
    const QColor green(0, 255, 0);
    const QColor yellow(255, 255, 0);
    const QColor red(255, 0, 0);
    const QColor magenta(255, 0, 255);
    const QColor clear(0, 0, 0, 0);
    const std::map<int, ColorGradient> expected {
        { 0, { { 0, blue }, { 25, cyan }, { 50, green }, { 75, yellow }, { 100, red } } },
        { 1, { { 0, blue }, { 25, QColor(0, 127, 255) }, { 50, cyan }, { 75, QColor(0, 255, 127) }, { 100, green } } },
        { 2, { { 0, blue }, { 25, QColor(127, 0, 255) }, { 50, magenta }, { 75, QColor(255, 0, 127) }, { 100, red } } },
        { 3, { { 0, yellow }, { 100, red } } },
        { 4, { { 0, clear }, { 100, clear } } },
        { 6, { { 0, red }, { 25, yellow }, { 50, green }, { 75, cyan }, { 100, blue } } },
    };
    EXPECT_EQ(colorGradientPresets(), expected);
}

// "Custom" is listed by the editor but is the user's own gradient.
TEST(ColorGradientPresets, CustomHasNoEntry)
{
    EXPECT_FALSE(colorGradientPresets().contains(gradientpresets::customPreset));
    EXPECT_EQ(gradientpresets::customPreset, 5);
}

} // namespace
