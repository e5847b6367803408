#include "widgets/DisplayStatusWidget.h"

#include "utils/Colors.h"

#include <QMovie>
#include <QPalette>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QPalette paletteWithBase(const QColor& base)
{
    QPalette palette;
    palette.setColor(QPalette::Base, base);
    return palette;
}

struct CornerCase {
    QSize parentSize;
    int margin;
};

TEST(DisplayStatusWidgetCorner, FollowsParentResizeAndMargin)
{
    const CornerCase cases[] = {
        { { 400, 300 }, 0 },
        { { 100, 50 }, 16 },
        { { 25, 25 }, 0 },
        { { 10, 10 }, 0 },
        { { 800, 20 }, 40 },
    };
    for (const auto& c : cases) {
        QWidget parent;
        parent.resize(200, 100);
        auto* status = new DisplayStatusWidget(&parent);
        EXPECT_EQ(status->geometry(), QRect(200 - 25, 0, 25, 25));
        // A hidden widget defers its resize event until it is shown.
        parent.show();
        status->setRightMargin(c.margin);
        parent.resize(c.parentSize);
        EXPECT_EQ(status->geometry().right() + 1, c.parentSize.width() - c.margin)
            << c.parentSize.width() << " " << c.margin;
        EXPECT_EQ(status->y(), 0);
    }
}

TEST(DisplayStatusWidgetCorner, RightEdgeSixteenPixelsLeftOfParentEdge)
{
    QWidget parent;
    parent.resize(300, 200);
    auto* status = new DisplayStatusWidget(&parent);
    status->setRightMargin(16);
    EXPECT_EQ(parent.width() - (status->x() + status->width()), 16);
}

TEST(DisplayStatusWidgetVisibility, HiddenUntilShownAndStaysOnTopOfLaterChildren)
{
    QWidget parent;
    parent.resize(300, 200);
    auto* status = new DisplayStatusWidget(&parent);
    parent.show();
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(status->size(), QSize(25, 25));
    status->show();
    EXPECT_TRUE(status->isVisible());

    auto* cover = new QWidget(&parent);
    cover->setGeometry(0, 0, 300, 200);
    cover->show();
    EXPECT_EQ(parent.childAt(status->geometry().center()), status);
    EXPECT_EQ(parent.children().last(), status);

    status->hide();
    EXPECT_FALSE(status->isVisible());
    EXPECT_EQ(parent.childAt(status->geometry().center()), cover);
}

struct ThemeCase {
    QColor base;
    bool dark;
    const char* file;
};

TEST(DisplayStatusWidgetTheme, AnimationFollowsPalette)
{
    const ThemeCase cases[] = {
        { Qt::white, false, ":/icons/misc-gui/working.gif" },
        { QColor(30, 30, 30), true, ":/icons/misc-gui/working_light.gif" },
        { QColor(128, 128, 128), false, ":/icons/misc-gui/working.gif" },
        { Qt::black, true, ":/icons/misc-gui/working_light.gif" },
    };
    for (const auto& c : cases) {
        QWidget parent;
        auto* status = new DisplayStatusWidget(&parent);
        ASSERT_NE(status->movie(), nullptr);
        EXPECT_TRUE(status->movie()->isValid());
        EXPECT_EQ(status->movie()->state(), QMovie::Running);
        parent.setPalette(paletteWithBase(c.base));
        EXPECT_EQ(utils::darkMode(status), c.dark) << c.base.name().toStdString();
        EXPECT_EQ(status->movie()->fileName(), QString::fromLatin1(c.file));
        EXPECT_EQ(status->movie()->state(), QMovie::Running);
        EXPECT_EQ(status->movie()->cacheMode(), QMovie::CacheAll);
        EXPECT_EQ(status->movie()->scaledSize(), QSize(25, 25));
    }
}

TEST(DisplayStatusWidgetCorner, WithoutParentStaysAtOrigin)
{
    DisplayStatusWidget status(nullptr);
    status.setRightMargin(16);
    EXPECT_EQ(status.pos(), QPoint(0, 0));
}

TEST(DisplayStatusWidgetTheme, NullWidgetIsNotDark)
{
    EXPECT_FALSE(utils::darkMode(nullptr));
}

} // namespace
