#include "widgets/base/PresentationOverlay.h"

#include <QApplication>
#include <QElapsedTimer>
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
