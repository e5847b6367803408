#include "utils/WidgetUtils.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <gtest/gtest.h>

namespace {

TEST(WidgetUtilsFit, IntoParent)
{
    QWidget parent;
    parent.resize(800, 600);
    const std::vector<std::pair<QRect, QRect>> cases {
        { QRect(10, 20, 100, 50), QRect(10, 20, 100, 50) }, // inside: unchanged
        { QRect(0, 0, 800, 600), QRect(0, 0, 800, 600) }, // exactly the area
        { QRect(-50, 10, 1000, 50), QRect(0, 10, 800, 50) }, // too wide
        { QRect(750, 10, 100, 50), QRect(700, 10, 100, 50) }, // over the right edge
        { QRect(-30, 580, 100, 50), QRect(0, 550, 100, 50) }, // over left and bottom
        { QRect(100, -100, 50, 2000), QRect(100, 0, 50, 600) }, // too high
    };
    for (const auto& [rect, expected] : cases)
        EXPECT_EQ(utils::fitIntoScreen(rect, &parent), expected)
            << rect.x() << "," << rect.y() << " " << rect.width() << "x" << rect.height();
}

TEST(WidgetUtilsFit, IntoScreens)
{
    QRect screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens = screens.united(screen->geometry());
    ASSERT_FALSE(screens.isEmpty());

    const QRect inside(screens.left() + 5, screens.top() + 5, 20, 20);
    EXPECT_EQ(utils::fitIntoScreen(inside, nullptr), inside);
    const QRect huge(screens.left() - 100, screens.top() - 100, screens.width() * 2, screens.height() * 2);
    EXPECT_EQ(utils::fitIntoScreen(huge, nullptr), screens);
}

TEST(WidgetUtilsFont, ProportionalFontBecomesFixedPitch)
{
    QPlainTextEdit view;
    QFont proportional("DejaVu Sans");
    view.setFont(proportional);
    ASSERT_FALSE(QFontInfo(view.font()).fixedPitch()) << "the test needs a proportional font";

    utils::setMonospaceFont(&view);
    EXPECT_TRUE(QFontInfo(view.font()).fixedPitch());
}

TEST(WidgetUtilsFont, FixedPitchFontIsKept)
{
    QPlainTextEdit view;
    QFont fixed("DejaVu Sans Mono", 13);
    fixed.setItalic(true);
    view.setFont(fixed);
    ASSERT_TRUE(QFontInfo(view.font()).fixedPitch());
    const QFont before = view.font();

    utils::setMonospaceFont(&view);
    EXPECT_EQ(view.font(), before);
    utils::setMonospaceFont(nullptr);
}

} // namespace
