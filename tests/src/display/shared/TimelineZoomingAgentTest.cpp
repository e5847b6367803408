// The rubber-band zoom in time: pixel columns map onto the zoom, a finished
// drag becomes one undoable zoom, and the wheel zooms the trace around a
// point without an undo entry.

#include "TimelineTestSupport.h"

#include "display/shared/TimelineZoomingAgent.h"

#include "shared/trace/TraceUndo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using timelinetest::TimelineTrace;

namespace {

// 100 columns from x = 10 showing [0, 1,000]: 10 time units a column.
struct ZoomAgentFixture {
    ZoomAgentFixture()
    {
        agent.setArea(QRect(10, 0, 100, 40));
        agent.setZoomRect(QRect(0, 0, 130, 40));
        agent.setTimelineZoom({ 0.0, 1'000.0 });
    }

    TimelineZoomingAgent agent { ZoomingAgent::HorizontalZoom, Qt::LeftButton };
};

} // namespace

TEST(TimelineZoomingAgentTest, PixelsMapOntoTheZoomClampedIntoIt)
{
    struct Case {
        const char* what;
        int x1;
        int x2;
        TimeRange expected;
    };
    const Case cases[] = {
        { "first column", 10, 10, { 0.0, 10.0 } },
        { "middle columns", 50, 59, { 400.0, 500.0 } },
        { "whole area", 10, 109, { 0.0, 1'000.0 } },
        { "starting left of the area", 0, 19, { 0.0, 100.0 } },
        { "ending right of the area", 100, 130, { 900.0, 1'000.0 } },
    };
    ZoomAgentFixture fixture;
    for (const Case& c : cases) {
        const TimeRange range = fixture.agent.pixelsToTimeRange(c.x1, c.x2);
        EXPECT_DOUBLE_EQ(range.begin, c.expected.begin) << c.what;
        EXPECT_DOUBLE_EQ(range.end, c.expected.end) << c.what;
    }
}

TEST(TimelineZoomingAgentTest, HorizontalZoomSignalNeedsOneTimeUnit)
{
    struct Case {
        const char* what;
        TimeRange zoom;
        int x1;
        int x2;
        std::optional<TimeRange> expected;
    };
    const Case cases[] = {
        { "ten units a column", { 0.0, 1'000.0 }, 20, 29, TimeRange { 100.0, 200.0 } },
        { "exactly one unit", { 0.0, 100.0 }, 10, 10, TimeRange { 0.0, 1.0 } },
        { "half a unit", { 0.0, 50.0 }, 10, 10, std::nullopt },
        { "a band left of the area", { 0.0, 1'000.0 }, -50, 5, std::nullopt },
    };
    for (const Case& c : cases) {
        ZoomAgentFixture fixture;
        fixture.agent.setTimelineZoom(c.zoom);
        QSignalSpy spy(&fixture.agent, &TimelineZoomingAgent::changeTimelineZoom);
        fixture.agent.changeHorizontalZoomSlot(c.x1, c.x2);
        if (!c.expected) {
            EXPECT_EQ(spy.count(), 0) << c.what;
            continue;
        }
        ASSERT_EQ(spy.count(), 1) << c.what;
        EXPECT_EQ(spy.at(0).at(0).value<TimeRange>(), *c.expected) << c.what;
    }
}

TEST(TimelineZoomingAgentTest, EmptyAreaMapsEveryPixelToTheZoomBegin)
{
    ZoomAgentFixture fixture;
    fixture.agent.setArea(QRect(10, 0, 0, 40));
    EXPECT_EQ(fixture.agent.timeOfPixel(10), 0.0);
    EXPECT_EQ(fixture.agent.timeOfPixel(std::numeric_limits<int>::max()), 0.0);
    QSignalSpy spy(&fixture.agent, &TimelineZoomingAgent::changeTimelineZoom);
    fixture.agent.changeHorizontalZoomSlot(10, 50);
    EXPECT_EQ(spy.count(), 0);
}

TEST(TimelineZoomingAgentTest, MouseDragBecomesOneUndoableZoom)
{
    TimelineTrace world;
    ZoomAgentFixture fixture;
    fixture.agent.setTimelineZoom(world.zoom());
    QObject::connect(&fixture.agent, &TimelineZoomingAgent::changeTimelineZoom, world.trace.get(),
        [&](TimeRange zoom) { applyHorizontalZoom(world.trace.get(), false, zoom.begin, zoom.end); });

    auto down = timelinetest::press({ 30, 20 });
    fixture.agent.mousePressed(&down);
    for (const int x : { 35, 45, 55, 69 }) {
        auto move = timelinetest::dragTo({ x, 20 });
        fixture.agent.mouseMoved(&move);
    }
    auto up = timelinetest::release({ 69, 20 });
    fixture.agent.mouseReleased(&up);

    // Columns 30 to 69 of [1,000, 2,000] over 100 columns.
    EXPECT_EQ(world.zoom(), (TimeRange { 1'200.0, 1'600.0 }));
    ASSERT_EQ(world.stack.count(), 1);
    world.stack.undo();
    EXPECT_EQ(world.zoom(), (TimeRange { 1'000.0, 2'000.0 }));
}

TEST(TimelineZoomingAgentTest, WheelZoomsAroundThePointWithoutUndo)
{
    struct Case {
        const char* what;
        TimeRange zoom;
        int delta;
        double position;
        TimeRange expected;
    };
    const Case cases[] = {
        { "forward in the middle", { 0.0, 1'000.0 }, 120, 0.5, { 100.0, 900.0 } },
        { "forward at the left edge", { 0.0, 1'000.0 }, 120, 0.0, { 0.0, 800.0 } },
        { "half a step at the right edge", { 1'000.0, 2'000.0 }, 60, 1.0, { 1'100.0, 2'000.0 } },
        { "back in the middle, kept inside the trace", { 0.0, 1'000.0 }, -120, 0.5, { 0.0, 1'200.0 } },
        { "back inside the trace", { 4'000.0, 5'000.0 }, -120, 0.5, { 3'900.0, 5'100.0 } },
        { "a position beyond the right edge is the edge", { 0.0, 1'000.0 }, 120, 7.0, { 200.0, 1'000.0 } },
        { "no turn", { 0.0, 1'000.0 }, 0, 0.5, { 0.0, 1'000.0 } },
        { "shorter than one unit stays", { 0.0, 1.5 }, 480, 0.5, { 0.0, 1.5 } },
        { "zero-width chart: no position", { 0.0, 1'000.0 }, 120, std::numeric_limits<double>::quiet_NaN(),
            { 0.0, 1'000.0 } },
        { "zero-width chart: infinite position", { 0.0, 1'000.0 }, 120, std::numeric_limits<double>::infinity(),
            { 0.0, 1'000.0 } },
    };
    for (const Case& c : cases) {
        TimelineTrace world;
        world.trace->impl()->setZoom(c.zoom.begin, c.zoom.end);
        const auto event = timelinetest::wheel({ 50, 10 }, { 0, c.delta }, Qt::ControlModifier);
        TimelineZoomingAgent::zoomByWheel(event, world.trace.get(), c.position);
        EXPECT_DOUBLE_EQ(world.zoom().begin, c.expected.begin) << c.what;
        EXPECT_DOUBLE_EQ(world.zoom().end, c.expected.end) << c.what;
        EXPECT_EQ(world.stack.count(), 0) << c.what;
    }
    // Without a trace nothing happens and nothing breaks.
    TimelineZoomingAgent::zoomByWheelDelta(120, nullptr, 0.5);
}
