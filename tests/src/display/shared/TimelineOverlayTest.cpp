// The overlay over a timeline chart: the chart's input becomes zooms, time
// moves, division drags and status texts, and grid lines land on the time
// axis's ticks.

#include "TimelineTestSupport.h"

#include "display/shared/TimelineOverlay.h"
#include "display/shared/TraceAccessors.h"

#include "support/EventWait.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>

using timelinetest::dragTo;
using timelinetest::hover;
using timelinetest::press;
using timelinetest::release;

namespace {

// The watched chart: white, and counting what reaches it.
class Chart : public QWidget {
public:
    Chart()
    {
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
        resize(220, 60);
    }

    int presses = 0;
    int moves = 0;
    int wheels = 0;
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
    void wheelEvent(QWheelEvent*) override { ++wheels; }
};

// Labels up to x = 99, the chart in columns 100 to 199: 10 ticks a column
// of [1,000, 2,000].
class TimelineOverlayTest : public ::testing::Test, public timelinetest::TimelineTrace {
protected:
    TimelineOverlayTest()
    {
        overlay->setTraceDb(trace.get());
        overlay->setChartArea(QRect(100, 0, 100, 60));
        chart.show();
        // Moves without a button reach a widget that tracks the mouse only.
        EXPECT_TRUE(testsupport::waitFor([this] { return chart.hasMouseTracking(); }));
    }

    // Sends the event to the chart as the window system would; true when
    // the overlay kept it from the chart.
    bool send(QEvent&& event) { return !deliver(event); }
    bool deliver(QEvent& event)
    {
        const int before = chart.presses + chart.moves + chart.wheels + chart.keys;
        QCoreApplication::sendEvent(&chart, &event);
        return chart.presses + chart.moves + chart.wheels + chart.keys != before;
    }

    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        send(press(from, modifiers));
        const int steps = 4;
        for (int i = 1; i <= steps; ++i)
            send(dragTo(from + (to - from) * i / steps, modifiers));
    }

    Chart chart;
    TimelineOverlay* overlay = new TimelineOverlay(&chart);
    QSignalSpy status { overlay, &TimelineOverlay::showStatusMessage };
};

} // namespace

TEST_F(TimelineOverlayTest, LiesOverTheChart)
{
    EXPECT_EQ(overlay->geometry(), chart.rect());
    chart.resize(300, 80);
    EXPECT_EQ(overlay->geometry(), chart.rect());
    EXPECT_EQ(overlay->visibleChartArea(), QRect(100, 0, 100, 60));
    overlay->setChartArea(QRect(100, -10, 500, 200));
    EXPECT_EQ(overlay->visibleChartArea(), QRect(100, 0, 200, 80));
    EXPECT_EQ(overlay->displayAgent().rightMargin(), 0);
}

TEST_F(TimelineOverlayTest, DragZoomsTheTraceInOneUndoStep)
{
    QSignalSpy band(trace.get(), &TraceDb::drawTimelineZoom);
    drag({ 120, 30 }, { 159, 32 });
    ASSERT_FALSE(band.isEmpty());
    EXPECT_EQ(band.last().at(0).toDouble(), 1'200.0);
    EXPECT_EQ(band.last().at(1).toDouble(), 1'600.0);
    EXPECT_FALSE(band.last().at(2).toBool()) << "not a ruler";
    EXPECT_EQ(status.last().at(0).toString(), traceTimeRangeText(*trace, 1'200.0, 1'600.0));
    send(release({ 159, 32 }));
    EXPECT_EQ(zoom(), (TimeRange { 1'200.0, 1'600.0 }));
    ASSERT_EQ(stack.count(), 1);
    stack.undo();
    EXPECT_EQ(zoom(), (TimeRange { 1'000.0, 2'000.0 }));
}

TEST_F(TimelineOverlayTest, ShiftDragIsARulerThatZoomsNothing)
{
    QSignalSpy band(trace.get(), &TraceDb::drawTimelineZoom);
    drag({ 120, 30 }, { 159, 40 }, Qt::ShiftModifier);
    ASSERT_FALSE(band.isEmpty());
    EXPECT_TRUE(band.last().at(2).toBool());
    send(release({ 159, 40 }, Qt::ShiftModifier));
    EXPECT_EQ(zoom(), (TimeRange { 1'000.0, 2'000.0 }));
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(TimelineOverlayTest, VerticalDragReportsItsRowsAndItsOwnStatus)
{
    overlay->setVerticalZoomStatusText(
        [](QPoint start, QPoint current) { return QStringLiteral("rows %1-%2").arg(start.y()).arg(current.y()); });
    QSignalSpy vertical(overlay, &TimelineOverlay::changeVerticalZoom);
    drag({ 150, 5 }, { 152, 45 });
    EXPECT_EQ(status.last().at(0).toString(), QStringLiteral("rows 5-45"));
    send(release({ 152, 45 }));
    ASSERT_EQ(vertical.count(), 1);
    EXPECT_EQ(vertical.at(0).at(0).toInt(), 5);
    EXPECT_EQ(vertical.at(0).at(1).toInt(), 45);
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(TimelineOverlayTest, EscapeCancelsADrag)
{
    struct Case {
        const char* what;
        Qt::KeyboardModifiers modifiers;
    };
    for (const Case& c : { Case { "zoom drag", Qt::NoModifier }, Case { "time move", Qt::ControlModifier } }) {
        QSignalSpy cleared(trace.get(), &TraceDb::clearTimelineOverlayWidget);
        drag({ 120, 30 }, { 170, 30 }, c.modifiers);
        EXPECT_TRUE(send(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier))) << c.what;
        EXPECT_FALSE(cleared.isEmpty()) << c.what;
        EXPECT_TRUE(overlay->timeMoveImage().isNull()) << c.what;
        send(dragTo({ 180, 30 }, c.modifiers));
        send(release({ 180, 30 }, c.modifiers));
        EXPECT_EQ(zoom(), (TimeRange { 1'000.0, 2'000.0 })) << c.what;
        EXPECT_EQ(stack.count(), 0) << c.what;
    }
    EXPECT_FALSE(send(QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier))) << "nothing to cancel";
}

TEST_F(TimelineOverlayTest, TimeMoveSlidesThePictureAndMovesTheTraceOnRelease)
{
    send(press({ 120, 30 }, Qt::ControlModifier));
    ASSERT_FALSE(overlay->timeMoveImage().isNull());
    EXPECT_EQ(overlay->timeMoveImage().size(), QSize(100, 60) * overlay->devicePixelRatioF());
    send(dragTo({ 140, 30 }, Qt::ControlModifier));
    EXPECT_EQ(status.last().at(0).toString(), QStringLiteral("200 (+200)"));
    // The white chart slid 20 columns right, uncovering grey ground.
    const QImage sliding = chart.grab().toImage();
    const int ratio = static_cast<int>(sliding.devicePixelRatio());
    EXPECT_EQ(sliding.pixelColor(110 * ratio, 30 * ratio), QColor(150, 150, 150));
    EXPECT_EQ(sliding.pixelColor(160 * ratio, 30 * ratio), QColor(Qt::white));
    EXPECT_EQ(sliding.pixelColor(50 * ratio, 30 * ratio), QColor(Qt::white)) << "the labels stay";
    send(release({ 140, 30 }, Qt::ControlModifier));
    EXPECT_TRUE(overlay->timeMoveImage().isNull());
    EXPECT_EQ(zoom(), (TimeRange { 800.0, 1'800.0 }));
    EXPECT_EQ(stack.count(), 1);
}

TEST_F(TimelineOverlayTest, WheelPansZoomsOrScrollsTheChart)
{
    struct Case {
        const char* what;
        QRect chartArea;
        QPoint delta;
        Qt::KeyboardModifiers modifiers;
        bool kept;
        TimeRange expected;
        int undoSteps;
    };
    const Case cases[] = {
        { "a horizontal notch pans 30 %", QRect(100, 0, 100, 60), { 120, 0 }, Qt::NoModifier, true, { 700.0, 1'700.0 },
            1 },
        { "backwards pans the other way", QRect(100, 0, 100, 60), { -120, 0 }, Qt::NoModifier, true,
            { 1'300.0, 2'300.0 }, 1 },
        { "Ctrl zooms around the pointer", QRect(100, 0, 101, 60), { 0, 120 }, Qt::ControlModifier, true,
            { 1'100.0, 1'900.0 }, 0 },
        { "a plain vertical turn scrolls the chart", QRect(100, 0, 100, 60), { 0, 120 }, Qt::NoModifier, false,
            { 1'000.0, 2'000.0 }, 0 },
        { "a zero-width chart ignores the wheel", QRect(100, 0, 1, 60), { 0, 120 }, Qt::ControlModifier, false,
            { 1'000.0, 2'000.0 }, 0 },
        { "an empty chart ignores the wheel", QRect(), { 0, 120 }, Qt::ControlModifier, false, { 1'000.0, 2'000.0 },
            0 },
    };
    for (const Case& c : cases) {
        trace->impl()->setZoom(1'000.0, 2'000.0);
        stack.clear();
        overlay->setChartArea(c.chartArea);
        EXPECT_EQ(send(timelinetest::wheel({ 150, 30 }, c.delta, c.modifiers)), c.kept) << c.what;
        EXPECT_DOUBLE_EQ(zoom().begin, c.expected.begin) << c.what;
        EXPECT_DOUBLE_EQ(zoom().end, c.expected.end) << c.what;
        EXPECT_EQ(stack.count(), c.undoSteps) << c.what;
    }
}

TEST_F(TimelineOverlayTest, WithoutATraceMovesAndWheelsPassThrough)
{
    overlay->setTraceDb(nullptr);
    EXPECT_FALSE(send(hover({ 150, 30 })));
    EXPECT_FALSE(send(timelinetest::wheel({ 150, 30 }, { 120, 0 })));
    EXPECT_TRUE(status.isEmpty());
    EXPECT_EQ(zoom(), (TimeRange { 1'000.0, 2'000.0 }));
}

TEST_F(TimelineOverlayTest, HoverStatusShowsTheTimeAndMovesReachTheChart)
{
    overlay->setPositionStatusText(
        [](QPoint position, const QString& text) { return QStringLiteral("%1 @%2").arg(text).arg(position.y()); });
    EXPECT_FALSE(send(hover({ 150, 30 })));
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.last().at(0).toString(), QStringLiteral("1,500 @30"));
    EXPECT_FALSE(send(hover({ 40, 30 })));
    EXPECT_NE(status.last().at(0).toString(), QStringLiteral("1,500 @30")) << "outside the chart";
}

TEST_F(TimelineOverlayTest, DivisionDragSetsTheLabelWidthAndDoubleClickFitsIt)
{
    QSignalSpy fit(overlay, &TimelineOverlay::resizeLabelColumnToContents);
    QSignalSpy spaceLine(trace.get(), &TraceDb::drawTimelineSpaceLine);
    send(hover({ 101, 30 }));
    EXPECT_TRUE(overlay->displayAgent().isNearDivision());
    EXPECT_EQ(spaceLine.last().at(0).toInt(), 101);
    EXPECT_TRUE(send(press({ 101, 30 })));
    send(dragTo({ 130, 30 }));
    EXPECT_EQ(spaceLine.last().at(0).toInt(), 130);
    EXPECT_TRUE(send(release({ 130, 30 })));
    EXPECT_EQ(trace->impl()->userLabelWidth(), 130);
    EXPECT_TRUE(overlay->displayAgent().isNearDivision()) << "the pointer rests on the new line";

    send(hover({ 170, 30 }));

    EXPECT_FALSE(send(timelinetest::mouse(QEvent::MouseButtonDblClick, { 170, 30 }, Qt::LeftButton, Qt::LeftButton)))
        << "away from the division the chart has it";
    EXPECT_TRUE(fit.isEmpty());
    overlay->displayAgent().setDivision(130);
    send(hover({ 131, 30 }));
    EXPECT_TRUE(send(timelinetest::mouse(QEvent::MouseButtonDblClick, { 131, 30 }, Qt::LeftButton, Qt::LeftButton)));
    EXPECT_EQ(fit.count(), 1);
    EXPECT_FALSE(overlay->displayAgent().isNearDivision());
}

TEST_F(TimelineOverlayTest, GridLinesLandOnTheTickPixels)
{
    overlay->setTickSource([] {
        return TimeScaleTicks { { 120, 1'200.0, true, QStringLiteral("1,200") }, { 150, 1'500.0, false, {} },
            { 199, 1'990.0, true, {} }, { 400, 4'000.0, true, {} } };
    });
    // Grid pens may be dashed: a column is marked when any of its pixels is.
    const auto marked = [](const QImage& image, int x) {
        for (int y = 0; y < image.height(); ++y) {
            if (image.pixelColor(x, y) != QColor(Qt::white))
                return true;
        }
        return false;
    };
    const QImage shown = chart.grab().toImage();
    const int ratio = static_cast<int>(shown.devicePixelRatio());
    for (int x = 100; x < 220; ++x) {
        const bool tick = x == 120 || x == 150 || x == 199;
        EXPECT_EQ(marked(shown, x * ratio), tick) << "column " << x;
    }

    // The owners' form draws into their own painter, here at ratio 2.
    QImage image(QSize(220, 60) * 2, QImage::Format_RGB32);
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        overlay->drawBackground(painter);
    }
    for (const int x : { 120, 150, 199 }) {
        EXPECT_TRUE(marked(image, 2 * x) || marked(image, 2 * x + 1)) << "tick at " << x;
        EXPECT_FALSE(marked(image, 2 * x - 3)) << "left of " << x;
        EXPECT_FALSE(marked(image, 2 * x + 4)) << "right of " << x;
    }

    overlay->setDrawBackground(false);
    EXPECT_FALSE(marked(chart.grab().toImage(), 150 * ratio));
}

TEST_F(TimelineOverlayTest, ChildrenAddedLaterTrackTheMouse)
{
    auto* child = new QWidget(&chart);
    EXPECT_FALSE(child->hasMouseTracking());
    EXPECT_TRUE(testsupport::waitFor([&] { return child->hasMouseTracking(); }));
    EXPECT_TRUE(chart.hasMouseTracking());
}

TEST_F(TimelineOverlayTest, NotificationsRefreshTheZoomAndTheDivision)
{
    trace->impl()->setZoom(3'000.0, 4'000.0);
    overlay->displayNotificationSlot(TraceDbImpl::ZoomSettled, {});
    EXPECT_EQ(overlay->zoomingAgent().timelineZoom(), (TimeRange { 3'000.0, 4'000.0 }));
    overlay->displayAgent().setDivision(7);
    overlay->displayNotificationSlot(42, {});
    EXPECT_EQ(overlay->displayAgent().division(), 7) << "other notifications change nothing";
    overlay->displayNotificationSlot(TraceDbImpl::LabelLayoutChanged, {});
    EXPECT_EQ(overlay->displayAgent().division(), trace->impl()->labelWidth());
}
