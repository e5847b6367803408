// The mouse handling every timeline widget shares: time and pixel columns,
// the status texts, the division drag and the Ctrl-drag time move.

#include "TimelineTestSupport.h"

#include "display/shared/DisplayAgent.h"
#include "display/shared/TimelineZoomingAgent.h"
#include "display/shared/TraceAccessors.h"

#include "shared/trace/TraceUndo.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using timelinetest::dragTo;
using timelinetest::hover;
using timelinetest::press;
using timelinetest::release;

namespace {

// A widget 220 wide: labels up to x = 99, the chart in columns 100 to 199
// (10 ticks a column of [1,000, 2,000]), 20 pixels of margin at the right.
class DisplayAgentTest : public ::testing::Test, public timelinetest::TimelineTrace {
protected:
    DisplayAgentTest()
    {
        zoomAgent.setArea(QRect(100, 0, 100, 50));
        zoomAgent.setZoomRect(QRect(0, 0, 220, 50));
        zoomAgent.setTimelineZoom(zoom());
        agent.setDivision(100);
        agent.setLeftLimit(50);
        agent.setRightMargin(20);
        agent.setWidth(220);
    }

    double offset() const { return trace->context().timeOffset; }

    void ctrlDrag(int from, int to)
    {
        auto down = press({ from, 10 }, Qt::ControlModifier);
        agent.mousePressed(&down);
        EXPECT_TRUE(down.isAccepted());
        auto move = dragTo({ to, 10 }, Qt::ControlModifier);
        agent.mouseMoved(&move);
    }

    void releaseAt(int x, Qt::MouseButton button = Qt::LeftButton)
    {
        auto up = release({ x, 10 }, Qt::NoModifier, button);
        agent.mouseReleased(&up);
    }

    TimelineZoomingAgent zoomAgent { ZoomingAgent::HorizontalZoom, Qt::LeftButton };
    DisplayAgent agent { trace.get(), &zoomAgent };
    QSignalSpy status { &agent, &DisplayAgent::showStatusMessage };
    QSignalSpy cursor { &agent, &DisplayAgent::changeCursor };
};

Qt::CursorShape lastCursor(const QSignalSpy& spy)
{
    return spy.isEmpty() ? Qt::BitmapCursor : spy.last().at(0).value<Qt::CursorShape>();
}

} // namespace

TEST_F(DisplayAgentTest, PixelAndTimeRoundTripAtDevicePixelRatios)
{
    // The agents count logical pixels: at ratio 2 the same physical chart has
    // half the columns, and a line drawn at a column covers both of its
    // physical pixels.
    for (const qreal ratio : { 1.0, 2.0 }) {
        const int columns = static_cast<int>(400 / ratio);
        zoomAgent.setArea(QRect(100, 0, columns, 50));
        for (int x = 100; x < 100 + columns; ++x) {
            const double t = zoomAgent.timeOfPixel(x);
            ASSERT_EQ(agent.pixelOfTime(t), x) << "ratio " << ratio << " column " << x;
            ASSERT_EQ(agent.pixelOfTime(zoomAgent.timeOfPixel(x + 1) - 1e-6), x) << "right edge of " << x;
        }
        QImage image(QSize(100 + columns + 20, 10) * ratio, QImage::Format_RGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::white);
        const int x = agent.pixelOfTime(1'500.0);
        {
            QPainter painter(&image);
            painter.fillRect(QRect(x, 0, 1, 10), Qt::black);
        }
        for (int physical = 0; physical < image.width(); ++physical) {
            const bool onLine = physical / static_cast<int>(ratio) == x;
            EXPECT_EQ(image.pixelColor(physical, 5) == QColor(Qt::black), onLine)
                << "ratio " << ratio << " physical column " << physical;
        }
    }
}

TEST_F(DisplayAgentTest, PixelOfTimeStaysFiniteForAnyInput)
{
    EXPECT_EQ(agent.pixelOfTime(std::numeric_limits<double>::quiet_NaN()), 100);
    EXPECT_GT(agent.pixelOfTime(1e300), 1'000'000);
    EXPECT_LT(agent.pixelOfTime(-1e300), -1'000'000);
    zoomAgent.setArea(QRect(100, 0, 0, 50));
    EXPECT_EQ(agent.pixelOfTime(1'500.0), 100);
    EXPECT_EQ(agent.timeAtPixel(150), 0.0);
}

TEST_F(DisplayAgentTest, TimeAtPixelIsARoundValueInsideTheColumn)
{
    struct Case {
        const char* what;
        TimeMode mode;
        int x;
        double lo;
        double hi;
    };
    const Case cases[] = {
        { "first column in ticks", TimeMode::Ticks, 100, 1'000.0, 1'010.0 },
        { "inner column in ticks", TimeMode::Ticks, 133, 1'330.0, 1'340.0 },
        { "in seconds", TimeMode::Seconds, 133, 1'330e-6, 1'340e-6 },
    };
    for (const Case& c : cases) {
        trace->impl()->effectiveSettings().general().setTimeMode(c.mode);
        const double t = agent.timeAtPixel(c.x);
        EXPECT_GE(t, c.lo * (1 - 1e-12)) << c.what;
        EXPECT_LE(t, c.hi * (1 + 1e-12)) << c.what;
    }
    trace->impl()->effectiveSettings().general().setTimeMode(TimeMode::Ticks);
    EXPECT_DOUBLE_EQ(agent.timeAtPixel(133), 1'330.0) << "the roundest value of [1,330, 1,340]";
    EXPECT_DOUBLE_EQ(agent.timeAtPixel(102), 1'025.0) << "the roundest value of [1,020, 1,030]";
    EXPECT_DOUBLE_EQ(agent.timeAtPixel(150), 1'500.0);
}

TEST_F(DisplayAgentTest, HoverShowsTheTimeInsideTheChartOnly)
{
    auto inside = hover({ 133, 10 });
    agent.mouseMoved(&inside);
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.last().at(0).toString(), traceDisplayedValueText(*trace, agent.timeAtPixel(133)));
    auto outside = hover({ 40, 10 });
    agent.mouseMoved(&outside);
    EXPECT_EQ(status.last().at(0).toString(), QString());
}

TEST_F(DisplayAgentTest, CtrlDragMovesTheTraceByTheDraggedTime)
{
    QSignalSpy spaceLine(trace.get(), &TraceDb::drawTimelineSpaceLine);
    ctrlDrag(120, 140);
    EXPECT_EQ(lastCursor(cursor), Qt::ClosedHandCursor);
    EXPECT_TRUE(agent.isOffsetDragging());
    ASSERT_FALSE(status.isEmpty());
    EXPECT_EQ(status.last().at(0).toString(), QStringLiteral("200 (+200)"));
    ASSERT_FALSE(spaceLine.isEmpty());
    EXPECT_EQ(spaceLine.last().at(0).toInt(), 140);

    releaseAt(140);
    EXPECT_FALSE(agent.isOffsetDragging());
    // A trace of its own moves its window by the offset: 20 columns of 10
    // ticks, as one undo step.
    EXPECT_EQ(zoom(), (TimeRange { 800.0, 1'800.0 }));
    ASSERT_EQ(stack.count(), 1);
    stack.undo();
    EXPECT_EQ(zoom(), (TimeRange { 1'000.0, 2'000.0 }));
    EXPECT_EQ(lastCursor(cursor), Qt::ArrowCursor);
    EXPECT_EQ(status.last().at(0).toString(), QString());
}

TEST_F(DisplayAgentTest, CtrlDragToTheLeftShowsItsOwnMinus)
{
    ctrlDrag(150, 130);
    EXPECT_EQ(status.last().at(0).toString(), QStringLiteral("-200 (-200)"));
    releaseAt(130);
    EXPECT_EQ(zoom(), (TimeRange { 1'200.0, 2'200.0 }));
}

TEST_F(DisplayAgentTest, CtrlDragBeyondTheChartStopsTheSpaceLineAtTheMargin)
{
    QSignalSpy spaceLine(trace.get(), &TraceDb::drawTimelineSpaceLine);
    ctrlDrag(120, 400);
    EXPECT_EQ(spaceLine.last().at(0).toInt(), 200);
    auto far = dragTo({ -400, 10 }, Qt::ControlModifier);
    agent.mouseMoved(&far);
    EXPECT_EQ(spaceLine.last().at(0).toInt(), 50);
    // The offset follows the pointer itself, not the clamped line.
    releaseAt(-400);
    EXPECT_EQ(zoom(), (TimeRange { 6'200.0, 7'200.0 }));
}

TEST_F(DisplayAgentTest, CtrlClickOrOtherButtonSetsNoOffset)
{
    auto down = press({ 120, 10 }, Qt::ControlModifier);
    agent.mousePressed(&down);
    releaseAt(120);
    EXPECT_EQ(stack.count(), 0);

    ctrlDrag(120, 160);
    auto up = release({ 160, 10 }, Qt::NoModifier, Qt::RightButton);
    agent.mouseReleased(&up);
    EXPECT_FALSE(up.isAccepted());
    EXPECT_FALSE(agent.isOffsetDragging());
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(zoom(), (TimeRange { 1'000.0, 2'000.0 }));
}

TEST_F(DisplayAgentTest, TimeMoveOverAnEmptyChartKeepsAFiniteOffset)
{
    for (const QRect& area : { QRect(100, 0, 0, 50), QRect() }) {
        zoomAgent.setArea(area);
        agent.setWidth(0);
        ctrlDrag(120, 180);
        ASSERT_FALSE(status.isEmpty());
        releaseAt(180);
        EXPECT_TRUE(std::isfinite(offset()));
        EXPECT_EQ(zoom(), (TimeRange { 1'000.0, 2'000.0 }));
        EXPECT_EQ(stack.count(), 0);
    }
}

TEST_F(DisplayAgentTest, DivisionHoverNeedsThreePixelsAndNoModifier)
{
    struct Case {
        const char* what;
        int x;
        Qt::KeyboardModifiers modifiers;
        bool near;
    };
    const Case cases[] = {
        { "on the line", 100, Qt::NoModifier, true },
        { "three pixels left", 97, Qt::NoModifier, true },
        { "three pixels right", 103, Qt::NoModifier, true },
        { "four pixels right", 104, Qt::NoModifier, false },
        { "with Shift held", 101, Qt::ShiftModifier, false },
    };
    for (const Case& c : cases) {
        auto away = hover({ 160, 10 });
        agent.mouseMoved(&away);
        auto move = hover({ c.x, 10 }, c.modifiers);
        agent.mouseMoved(&move);
        EXPECT_EQ(agent.isNearDivision(), c.near) << c.what;
        EXPECT_EQ(lastCursor(cursor), c.near ? Qt::SplitHCursor : Qt::ArrowCursor) << c.what;
    }
}

TEST_F(DisplayAgentTest, DivisionDragIsClampedAndReportedOnRelease)
{
    QSignalSpy division(&agent, &DisplayAgent::changeDivision);
    auto near = hover({ 102, 10 });
    agent.mouseMoved(&near);
    auto down = press({ 102, 10 });
    agent.mousePressed(&down);
    EXPECT_TRUE(down.isAccepted());
    EXPECT_TRUE(agent.isDivisionDragging());
    auto left = dragTo({ 10, 10 });
    agent.mouseMoved(&left);
    EXPECT_EQ(agent.pointer().x(), 50);
    auto right = dragTo({ 130, 10 });
    agent.mouseMoved(&right);
    EXPECT_TRUE(division.isEmpty());
    releaseAt(130);
    ASSERT_EQ(division.count(), 1);
    EXPECT_EQ(division.at(0).at(0).toInt(), 130);
    EXPECT_FALSE(agent.isDivisionDragging());
    EXPECT_TRUE(agent.isNearDivision()) << "the pointer rests on the new line";
}

TEST_F(DisplayAgentTest, RightPressOverTheDivisionClearsTheSplitCursor)
{
    auto near = hover({ 101, 10 });
    agent.mouseMoved(&near);
    ASSERT_TRUE(agent.isNearDivision());
    auto down = press({ 101, 10 }, Qt::NoModifier, Qt::RightButton);
    agent.mousePressed(&down);
    EXPECT_FALSE(down.isAccepted());
    EXPECT_FALSE(agent.isNearDivision());
    EXPECT_EQ(lastCursor(cursor), Qt::ArrowCursor);
}

TEST_F(DisplayAgentTest, RubberBandShowsItsRangeAndZoomsInOneUndoStep)
{
    QObject::connect(&zoomAgent, &TimelineZoomingAgent::changeTimelineZoom, trace.get(),
        [this](TimeRange range) { applyHorizontalZoom(trace.get(), false, range.begin, range.end); });
    QSignalSpy cleared(trace.get(), &TraceDb::clearTimelineOverlayWidget);
    auto down = press({ 120, 10 });
    agent.mousePressed(&down);
    for (int x = 125; x <= 159; x += 2) {
        auto move = dragTo({ x, 10 });
        agent.mouseMoved(&move);
    }
    ASSERT_TRUE(zoomAgent.isDragging());
    EXPECT_EQ(status.last().at(0).toString(), traceTimeRangeText(*trace, 1'200.0, 1'600.0));
    releaseAt(159);
    EXPECT_EQ(zoom(), (TimeRange { 1'200.0, 1'600.0 }));
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(cleared.count(), 1);
}

TEST_F(DisplayAgentTest, CtrlDragSetsTheOffsetOfAComparedTrace)
{
    QUndoStack comparisonStack;
    TraceDb compared(*trace, &comparisonStack, true);
    compared.impl()->setZoom(1'000.0, 2'000.0);
    agent.setTrace(&compared);
    ctrlDrag(120, 140);
    releaseAt(140);
    EXPECT_DOUBLE_EQ(compared.context().timeOffset, 200.0);
    ASSERT_EQ(comparisonStack.count(), 1);
    EXPECT_EQ(comparisonStack.text(0), QStringLiteral("Set Time Offset"));
    comparisonStack.undo();
    EXPECT_DOUBLE_EQ(compared.context().timeOffset, 0.0);
}
