#include "widgets/base/DarkLightStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

QColor colorOf(const QPalette& palette, QPalette::ColorRole role, QPalette::ColorGroup group = QPalette::Active)
{
    return palette.color(group, role);
}

} // namespace

TEST(DarkLightStyleTest, ThemePalettes)
{
    struct Row {
        int theme;
        QPalette::ColorRole role;
        QColor color;
    };
    const Row rows[] = {
        { 1, QPalette::WindowText, QColor("#000000") },
        { 1, QPalette::Base, QColor("#FFFFFF") },
        { 1, QPalette::Window, QColor("#EFEFEF") },
        { 1, QPalette::AlternateBase, QColor("#EFEFEF") },
        { 1, QPalette::ToolTipBase, QColor("#FFFFFF") },
        { 1, QPalette::Dark, QColor("#FFFFFF").darker(160) },
        { 1, QPalette::Light, QColor("#FFFFFF") },
        { 1, QPalette::PlaceholderText, QColor(Qt::gray) },
        { 2, QPalette::WindowText, QColor("#FFFFFF") },
        { 2, QPalette::Text, QColor("#FFFFFF") },
        { 2, QPalette::Base, QColor("#111111") },
        { 2, QPalette::Window, QColor("#333333") },
        { 2, QPalette::Button, QColor("#333333") },
        { 2, QPalette::ToolTipText, QColor("#FFFFFF") },
        { 2, QPalette::Dark, QColor("#111111").lighter(160) },
        { 2, QPalette::Light, QColor("#FFFFFF").darker(200) },
        { 2, QPalette::Link, QColor(Qt::darkCyan) },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "theme " << row.theme << " role " << row.role);
        const QPalette palette = DarkLightStyle(row.theme).standardPalette();
        for (const auto group : { QPalette::Active, QPalette::Inactive })
            EXPECT_EQ(colorOf(palette, row.role, group), row.color);
    }

    const QPalette light = DarkLightStyle(DarkLightStyle::LightTheme).standardPalette();
    EXPECT_EQ(colorOf(light, QPalette::Text, QPalette::Disabled), QColor("#EFEFEF").darker(200));
    EXPECT_EQ(colorOf(light, QPalette::Base, QPalette::Disabled), QColor("#EFEFEF"));
    const QPalette dark = DarkLightStyle(DarkLightStyle::DarkTheme).standardPalette();
    EXPECT_EQ(colorOf(dark, QPalette::ButtonText, QPalette::Disabled), QColor("#333333").lighter(300));
    EXPECT_EQ(colorOf(dark, QPalette::Base, QPalette::Disabled), QColor("#333333"));
}

TEST(DarkLightStyleTest, OtherThemesKeepTheGivenPalette)
{
    QPalette given;
    given.setColor(QPalette::Window, QColor("#123456"));
    given.setColor(QPalette::Link, QColor("#654321"));
    EXPECT_EQ(DarkLightStyle(DarkLightStyle::SystemTheme, nullptr, given).standardPalette(), given);
    EXPECT_EQ(DarkLightStyle(7, nullptr, given).standardPalette(), given);
    // The light theme leaves the link colour as it was.
    EXPECT_EQ(DarkLightStyle(DarkLightStyle::LightTheme, nullptr, given).standardPalette().color(QPalette::Link),
        QColor("#654321"));
}

TEST(DarkLightStyleTest, MetricsAndHints)
{
    DarkLightStyle style(DarkLightStyle::DarkTheme);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ComboBoxFrameWidth), 8);
    EXPECT_EQ(
        style.pixelMetric(QStyle::PM_ScrollBarExtent), style.baseStyle()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4);
    EXPECT_EQ(style.pixelMetric(QStyle::PM_ButtonMargin), style.baseStyle()->pixelMetric(QStyle::PM_ButtonMargin));
    EXPECT_EQ(style.styleHint(QStyle::SH_EtchDisabledText), 1);
    EXPECT_EQ(style.styleHint(QStyle::SH_DitherDisabledText), 0);
}

TEST(DarkLightStyleTest, AppliedPaletteReachesWidgets)
{
    const QPalette original = QApplication::palette();
    QApplication::setPalette(DarkLightStyle(DarkLightStyle::DarkTheme).standardPalette());
    QComboBox box;
    EXPECT_EQ(box.palette().color(QPalette::Base), QColor("#111111"));
    QApplication::setPalette(original);
}
