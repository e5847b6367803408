// A real layout drag on an X server: the drag runs its own event loop, the
// box follows the pointer, releasing the button drops and Escape cancels.
// Run under xvfb-run; without an X display the tests are skipped.

#include "LayoutTestSupport.h"

#include "view/DisplayLayoutDraggingWidget.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using layouttest::ShownLayout;

class DisplayLayoutDrag : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        qputenv("QT_QPA_PLATFORM", "xcb");
        static int argc = 1;
        static char name[] = "DisplayLayoutDragTest";
        static char* argv[] = { name, nullptr };
        application = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { application.reset(); }

    void SetUp() override
    {
        if (!application)
            GTEST_SKIP() << "needs an X display: run it under xvfb-run";
    }

    // While the drag runs: moves the pointer to the point, waits until the
    // box shows the expected item, then does the ending action.
    static void whileDragging(
        ShownLayout& shown, QPoint pointer, DisplayLayoutItem* expected, std::function<void()> ending, bool& reached)
    {
        QTimer::singleShot(0, &shown.window, [&shown, pointer, expected, ending, &reached] {
            QCursor::setPos(pointer);
            auto* poll = new QTimer(&shown.window);
            auto clock = std::make_shared<QElapsedTimer>();
            clock->start();
            QObject::connect(poll, &QTimer::timeout, [&shown, expected, ending, &reached, poll, clock] {
                DisplayLayoutDraggingWidget* overlay = shown.layout->root()->draggingWidget();
                const bool there = overlay->target() && overlay->target()->item == expected;
                if (!there && clock->elapsed() < 5000)
                    return;
                reached = there;
                poll->stop();
                poll->deleteLater();
                ending();
            });
            poll->start(20);
        });
    }

    // Opens V(A,B) in a window the X server shows; the point over A's left
    // half, in global coordinates.
    static QPoint openTwo(ShownLayout& shown)
    {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&shown.window));
        shown.open("A");
        shown.open("B");
        shown.settings.setModified(false);
        return shown.itemOf("A")->widget()->mapToGlobal(QPoint(100, 100));
    }

    static std::unique_ptr<QApplication> application;
};

std::unique_ptr<QApplication> DisplayLayoutDrag::application;

TEST_F(DisplayLayoutDrag, ReleasingDropsWhereTheBoxShows)
{
    ShownLayout shown;
    const QPoint pointer = openTwo(shown);
    bool reached = false;
    whileDragging(
        shown, pointer, shown.itemOf("A"),
        [&shown, pointer] {
            QTest::mouseRelease(&shown.window, Qt::LeftButton, {}, shown.window.mapFromGlobal(pointer));
        },
        reached);
    shown.itemOf("B")->startDrag();
    ShownLayout::settle();
    EXPECT_TRUE(reached) << "the box never reached the display under the pointer";
    EXPECT_EQ(shown.shape(), "H(B,A)");
    EXPECT_TRUE(shown.settings.isModified());
    EXPECT_FALSE(shown.layout->root()->isDragging());
}

TEST_F(DisplayLayoutDrag, EscapeCancels)
{
    ShownLayout shown;
    const QPoint pointer = openTwo(shown);
    bool reached = false;
    whileDragging(
        shown, pointer, shown.itemOf("A"), [&shown] { QTest::keyClick(&shown.window, Qt::Key_Escape); }, reached);
    shown.itemOf("B")->startDrag();
    ShownLayout::settle();
    EXPECT_TRUE(reached);
    EXPECT_EQ(shown.shape(), "V(A,B)");
    EXPECT_FALSE(shown.settings.isModified());
    EXPECT_FALSE(shown.layout->root()->isDragging());
}

} // namespace
