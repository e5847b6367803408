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

TEST(WidgetUtilsFit, IntoOneOfSeveralScreens)
{
    // A wide screen on the left and a smaller one to its right, their tops
    // aligned: below the small one is a gap that belongs to no screen.
    const QRect wide(0, 0, 1920, 1080);
    const QRect small(1920, 0, 1280, 720);
    const QList<QRect> screens { wide, small };
    struct Row {
        const char* what;
        QRect rect;
        QRect expected;
    };
    const std::vector<Row> rows {
        { "inside the wide screen", QRect(100, 100, 600, 400), QRect(100, 100, 600, 400) },
        { "inside the small screen", QRect(2000, 50, 600, 400), QRect(2000, 50, 600, 400) },
        { "mostly on the small one", QRect(1800, 100, 800, 400), QRect(1920, 100, 800, 400) },
        { "mostly on the wide one", QRect(1500, 100, 600, 400), QRect(1320, 100, 600, 400) },
        { "in the gap below the small one", QRect(2500, 900, 300, 100), QRect(2500, 620, 300, 100) },
        { "far off to the left", QRect(-5000, 200, 600, 400), QRect(0, 200, 600, 400) },
        { "larger than any screen", QRect(-10, -10, 4000, 3000), QRect(0, 0, 1920, 1080) },
        { "taller than the small one", QRect(2100, 10, 400, 900), QRect(2100, 0, 400, 720) },
    };
    for (const Row& row : rows)
        EXPECT_EQ(utils::fitIntoScreens(row.rect, screens), row.expected) << row.what;

    const QRect rect(-100, -100, 50, 50);
    EXPECT_EQ(utils::fitIntoScreens(rect, {}), rect);
    EXPECT_EQ(utils::fitIntoScreens(rect, { QRect() }), rect);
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
