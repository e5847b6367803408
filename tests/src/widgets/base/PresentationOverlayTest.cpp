#include "widgets/base/PresentationOverlay.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace {

void send(QWidget& target, QEvent::Type type, Qt::MouseButton button)
{
    QMouseEvent event(type, QPointF(1, 1), QPointF(1, 1), button,
        type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &event);
}

void wheel(QWidget& target)
{
    QWheelEvent event(
        QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&target, &event);
}

} // namespace

TEST(PresentationOverlayTest, OneOverlayWhileOn)
{
    PresentationOverlay::deleteInstance(); // nothing to delete
    EXPECT_EQ(PresentationOverlay::instance(), nullptr);

    PresentationOverlay::setPresentationMode(true);
    PresentationOverlay* overlay = PresentationOverlay::instance();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(overlay->windowFlags() & Qt::WindowStaysOnTopHint);
    PresentationOverlay::setPresentationMode(true);
    EXPECT_EQ(PresentationOverlay::instance(), overlay);

    PresentationOverlay::setPresentationMode(false);
    EXPECT_EQ(PresentationOverlay::instance(), nullptr);
}

TEST(PresentationOverlayTest, CreateDeleteAndToggleKeepAtMostOne)
{
    PresentationOverlay::createInstance();
    PresentationOverlay* overlay = PresentationOverlay::instance();
    ASSERT_NE(overlay, nullptr);
    PresentationOverlay::createInstance();
    EXPECT_EQ(PresentationOverlay::instance(), overlay);

    PresentationOverlay::toggleInstance();
    EXPECT_EQ(PresentationOverlay::instance(), nullptr);
    PresentationOverlay::deleteInstance();
    EXPECT_EQ(PresentationOverlay::instance(), nullptr);
    PresentationOverlay::toggleInstance();
    ASSERT_NE(PresentationOverlay::instance(), nullptr);
    EXPECT_TRUE(PresentationOverlay::instance()->isVisible());
    PresentationOverlay::toggleInstance();
    EXPECT_EQ(PresentationOverlay::instance(), nullptr);
}

TEST(PresentationOverlayTest, NeverTakesClicksOrFocusAndShowsOnlyTheMouse)
{
    PresentationOverlay::createInstance();
    PresentationOverlay* overlay = PresentationOverlay::instance();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(overlay->isEnabled());
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(overlay->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(overlay->windowFlags() & Qt::BypassWindowManagerHint);

    const int side = 10 * QFontMetrics(QApplication::font()).height();
    EXPECT_EQ(overlay->size(), QSize(side, side));
    EXPECT_EQ(overlay->minimumSize(), overlay->maximumSize());
    // The mask is the mouse's shape: part of the square, not all of it.
    const QRegion mask = overlay->mask();
    EXPECT_FALSE(mask.isEmpty());
    EXPECT_NE(mask, QRegion(overlay->rect()));
    EXPECT_TRUE(overlay->rect().contains(mask.boundingRect()));
    PresentationOverlay::deleteInstance();
}

TEST(PresentationOverlayTest, WheelLightsUpUntilTheMiddleButton)
{
    PresentationOverlay::setPresentationMode(true);
    PresentationOverlay* overlay = PresentationOverlay::instance();
    QWidget target;
    EXPECT_FALSE(overlay->showsScrollWheel());

    wheel(target);
    EXPECT_TRUE(overlay->showsScrollWheel());
    send(target, QEvent::MouseButtonPress, Qt::MiddleButton);
    send(target, QEvent::MouseButtonRelease, Qt::MiddleButton);
    EXPECT_FALSE(overlay->showsScrollWheel());

    // Other buttons leave the wheel's light alone.
    wheel(target);
    send(target, QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_TRUE(overlay->showsScrollWheel());
    PresentationOverlay::deleteInstance();
}

TEST(PresentationOverlayTest, HidesAfterTheCursorLeaves)
{
    PresentationOverlay::setPresentationMode(true);
    PresentationOverlay* overlay = PresentationOverlay::instance();
    QWidget target;
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&target, &leave);
    EXPECT_TRUE(overlay->isVisible());
    QElapsedTimer deadline;
    deadline.start();
    while (overlay->isVisible() && deadline.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(overlay->isVisible());
    PresentationOverlay::deleteInstance();
}
