// The timeline main widgets' base: Ctrl+R over the widget resets the zoom,
// and remote zoom requests for the widget's display and session are obeyed.

#include "DisplayTestSupport.h"

#include "display/shared/TimelineDisplayWidget.h"

#include "src/shared/trace/TraceTestSupport.h"

#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <limits>

using displaytest::RecordingSettings;

namespace {

class TimelineWidget : public TimelineDisplayWidget {
public:
    explicit TimelineWidget(DisplaySettings& settings)
        : TimelineDisplayWidget(settings)
    {
    }
    void clearSelection() override { }
    void applySettings() override { }
    void sendTransaction() override { }
};

constexpr uint session = 7;

class TimelineDisplayWidgetTest : public ::testing::Test {
protected:
    TimelineDisplayWidgetTest()
    {
        trace->impl()->setSessionNumber(session);
        widget.setTraceDb(trace.get());
        trace->impl()->setZoom(1'000.0, 2'000.0);
    }

    TimeRange zoom() const { return trace->impl()->zoom(); }

    tracetest::TraceWorld world;
    QUndoStack stack;
    // 1 µs ticks from 0 to 10 s.
    std::shared_ptr<TraceDb> trace = world.open(tracetest::cannedContext(1e-6, 0.0, 10'000'000.0), &stack);
    RecordingSettings settings;
    TimelineWidget widget { settings };
};

TEST_F(TimelineDisplayWidgetTest, CtrlRResetsTheZoomOnlyWhileThePointerIsOverTheWidget)
{
    widget.resize(200, 100);
    widget.show();
    QApplication::setActiveWindow(&widget);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&widget));
    // Showing the window may have put the pointer over it.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &leave);

    QTest::keyClick(&widget, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(zoom(), (TimeRange { 1'000.0, 2'000.0 }));

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&widget, &enter);
    QTest::keyClick(&widget, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(zoom(), (TimeRange { 0.0, 10'000'000.0 }));
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Horizontal Timeline Zoom"));
    stack.undo();
    EXPECT_EQ(zoom(), (TimeRange { 1'000.0, 2'000.0 }));

    QCoreApplication::sendEvent(&widget, &leave);
    QTest::keyClick(&widget, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(zoom(), (TimeRange { 1'000.0, 2'000.0 }));
}

TEST_F(TimelineDisplayWidgetTest, RemoteZoomObeysOnlyItsDisplayAndSession)
{
    const QString id = settings.displayId();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        QString start;
        QString end;
        QString format;
        QString displayId;
        uint session;
        TimeRange expected;
    } cases[] = {
        { "3000", "4000", "tick", id, session, { 3'000.0, 4'000.0 } },
        { "0.5", "1.5", "seconds", id, session, { 500'000.0, 1'500'000.0 } },
        { "0.5", "1.5", "Tick", id, session, { 500'000.0, 1'500'000.0 } },
        { "3000", "4000", "tick", "Other", session, { 1'000.0, 2'000.0 } },
        { "3000", "4000", "tick", id, session + 1, { 1'000.0, 2'000.0 } },
        { "4000", "4000", "tick", id, session, { 1'000.0, 2'000.0 } },
        { "4000", "3000", "tick", id, session, { 1'000.0, 2'000.0 } },
        { "soon", "4000", "tick", id, session, { 1'000.0, 2'000.0 } },
        { QString::number(nan), "4000", "tick", id, session, { 1'000.0, 2'000.0 } },
        { "0", "inf", "tick", id, session, { 1'000.0, 2'000.0 } },
        { "-1e300", "1e300", "tick", id, session, { 0.0, 10'000'000.0 } },
        { "9999000", "10000500", "tick", id, session, { 9'998'500.0, 10'000'000.0 } },
    };
    for (const auto& c : cases) {
        trace->impl()->setZoom(1'000.0, 2'000.0);
        widget.remoteSetZoom(c.start, c.end, c.format, c.displayId, c.session);
        EXPECT_EQ(zoom(), c.expected) << c.start.toStdString() << " " << c.end.toStdString() << " "
                                      << c.format.toStdString() << " " << c.displayId.toStdString() << " " << c.session;
    }
}

TEST_F(TimelineDisplayWidgetTest, RemoteResetShowsTheWholeTraceUndoably)
{
    widget.remoteResetZoom(QStringLiteral("Other"), session);
    widget.remoteResetZoom(settings.displayId(), session + 1);
    EXPECT_EQ(zoom(), (TimeRange { 1'000.0, 2'000.0 }));
    widget.remoteResetZoom(settings.displayId(), session);
    EXPECT_EQ(zoom(), (TimeRange { 0.0, 10'000'000.0 }));
    EXPECT_EQ(stack.count(), 1);
}

TEST(TimelineDisplayWidgetUnbound, IgnoresRequestsWithoutATrace)
{
    RecordingSettings settings;
    TimelineWidget widget(settings);
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&widget, &enter);
    QTest::keyClick(&widget, Qt::Key_R, Qt::ControlModifier);
    widget.remoteSetZoom(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("tick"), settings.displayId(), 0);
    widget.remoteResetZoom(settings.displayId(), 0);
    EXPECT_EQ(widget.traceDb(), nullptr);
}

} // namespace
