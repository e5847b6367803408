#include "MainApplication.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The application object of this test program is the program's own.
class MainApplicationWheel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "MainApplicationTest";
        static char* argv[] = { name, nullptr };
        s_application = std::make_unique<MainApplication>(argc, argv);
    }
    static void TearDownTestSuite() { s_application.reset(); }

    static bool sendWheel(QWidget* target, QPoint angleDelta, Qt::KeyboardModifiers modifiers)
    {
        QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), angleDelta / 4, angleDelta, Qt::NoButton,
            modifiers, Qt::NoScrollPhase, false);
        return QApplication::sendEvent(target, &event);
    }

    static inline std::unique_ptr<MainApplication> s_application;
};

// Records the deltas it gets; accepts or ignores the event as told.
class WheelRecorder : public QWidget {
public:
    explicit WheelRecorder(QWidget* parent = nullptr, bool accept = true)
        : QWidget(parent)
        , m_accept(accept)
    {
    }

    QPoint angleDelta;
    QPoint pixelDelta;
    int received = 0;
    // Another widget the event is handed to as well.
    QWidget* forwardTo = nullptr;

protected:
    void wheelEvent(QWheelEvent* event) override
    {
        ++received;
        angleDelta = event->angleDelta();
        pixelDelta = event->pixelDelta();
        if (forwardTo)
            QApplication::sendEvent(forwardTo, event);
        event->setAccepted(m_accept);
    }

private:
    bool m_accept;
};

TEST_F(MainApplicationWheel, ShiftExchangesTheAxesWhateverElseIsHeld)
{
    struct Case {
        Qt::KeyboardModifiers modifiers;
        QPoint expectedAngle;
    };
    const Case cases[] = {
        { Qt::NoModifier, QPoint(0, -120) },
        { Qt::ControlModifier, QPoint(0, -120) },
        { Qt::ShiftModifier, QPoint(-120, 0) },
        { Qt::ShiftModifier | Qt::ControlModifier, QPoint(-120, 0) },
    };
    for (const Case& row : cases) {
        WheelRecorder recorder;
        sendWheel(&recorder, QPoint(0, -120), row.modifiers);
        EXPECT_EQ(recorder.angleDelta, row.expectedAngle) << row.modifiers.toInt();
        EXPECT_EQ(recorder.pixelDelta, row.expectedAngle / 4) << row.modifiers.toInt();
    }
}

// The window hands a wheel event on to the widget under the cursor, and a
// widget may forward it to another: neither exchanges the axes back.
TEST_F(MainApplicationWheel, AForwardedEventIsExchangedOnce)
{
    QWidget window;
    window.resize(200, 200);
    WheelRecorder first(&window);
    first.setGeometry(0, 0, 50, 50);
    WheelRecorder second(&window);
    second.setGeometry(100, 100, 50, 50);
    first.forwardTo = &second;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QWheelEvent event(QPointF(10, 10), window.mapToGlobal(QPointF(10, 10)), QPoint(0, 30), QPoint(0, 120), Qt::NoButton,
        Qt::ShiftModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.windowHandle(), &event);
    ASSERT_EQ(first.received, 1);
    EXPECT_EQ(first.angleDelta, QPoint(120, 0));
    EXPECT_EQ(first.pixelDelta, QPoint(30, 0));
    ASSERT_EQ(second.received, 1);
    EXPECT_EQ(second.angleDelta, QPoint(120, 0));
}

TEST_F(MainApplicationWheel, ShiftWheelScrollsAViewSideways)
{
    QScrollArea area;
    auto* content = new QWidget;
    content->setFixedSize(3000, 3000);
    area.setWidget(content);
    area.resize(300, 300);
    area.show();

    sendWheel(area.viewport(), QPoint(0, -120), Qt::ShiftModifier);
    EXPECT_GT(area.horizontalScrollBar()->value(), 0);
    EXPECT_EQ(area.verticalScrollBar()->value(), 0);

    area.horizontalScrollBar()->setValue(0);
    sendWheel(area.viewport(), QPoint(0, -120), Qt::NoModifier);
    EXPECT_EQ(area.horizontalScrollBar()->value(), 0);
    EXPECT_GT(area.verticalScrollBar()->value(), 0);
}

} // namespace
