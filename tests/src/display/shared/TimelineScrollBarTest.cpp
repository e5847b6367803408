// The time scroll bar: how a zoom maps onto the slider, that keeping the bar
// in step never announces a zoom, and what user moves announce.

#include "display/shared/TimelineScrollBar.h"

#include <QScrollBar>

#include <gtest/gtest.h>

#include <vector>

namespace {

class TimelineScrollBarTest : public ::testing::Test {
protected:
    TimelineScrollBarTest()
    {
        QObject::connect(&bar, &TimelineScrollBar::zoomChangeInProgress, [this](TimeRange zoom, bool undo) {
            EXPECT_FALSE(undo);
            inProgress.push_back(zoom);
        });
        QObject::connect(&bar, &TimelineScrollBar::zoomChangeAfterMoving, [this](TimeRange newZoom, TimeRange oldZoom) {
            afterMoving.push_back({ newZoom, oldZoom });
        });
    }

    void show(TimeRange trace, TimeRange zoom)
    {
        bar.setTraceRange(trace);
        bar.setZoom(zoom);
        bar.updateRange();
    }

    // What a drag of the slider does: press, moves to the given values,
    // release.
    void drag(const std::vector<double>& values)
    {
        QScrollBar* inner = bar.innerScrollBar();
        inner->setSliderDown(true);
        for (double value : values) {
            const int position = int(value / bar.maximum() * inner->maximum());
            inner->setSliderPosition(position);
        }
        inner->setSliderDown(false);
    }

    TimelineScrollBar bar;
    std::vector<TimeRange> inProgress;
    std::vector<std::pair<TimeRange, TimeRange>> afterMoving;
};

TEST_F(TimelineScrollBarTest, StartsEmptyAndImmovable)
{
    EXPECT_EQ(bar.traceRange(), TimeRange());
    EXPECT_EQ(bar.zoom(), TimeRange());
    EXPECT_EQ(bar.minimum(), 0.0);
    EXPECT_EQ(bar.maximum(), 0.0);
    EXPECT_EQ(bar.value(), 0.0);
}

TEST_F(TimelineScrollBarTest, MapsTheZoomOntoTheSlider)
{
    struct Case {
        TimeRange trace;
        TimeRange zoom;
        double maximum;
        double pageStep;
        double singleStep;
        double value;
    };
    const Case cases[] = {
        { { 0, 1000 }, { 200, 300 }, 900, 100, 10, 200 },
        { { 500, 1500 }, { 600, 1000 }, 600, 400, 40, 100 },
        // Trace times far beyond the int range keep their precision.
        { { 1e15, 1e15 + 1e12 }, { 1e15 + 5e11, 1e15 + 5e11 + 1e6 }, 1e12 - 1e6, 1e6, 1e5, 5e11 },
    };
    for (const Case& c : cases) {
        show(c.trace, c.zoom);
        EXPECT_EQ(bar.minimum(), 0.0);
        EXPECT_DOUBLE_EQ(bar.maximum(), c.maximum);
        EXPECT_DOUBLE_EQ(bar.pageStep(), c.pageStep);
        EXPECT_DOUBLE_EQ(bar.singleStep(), c.singleStep);
        EXPECT_DOUBLE_EQ(bar.value(), c.value);
        EXPECT_EQ(bar.zoom(), c.zoom);
    }
    EXPECT_TRUE(inProgress.empty());
}

TEST_F(TimelineScrollBarTest, ZoomCoveringTheTraceLeavesTheSliderImmovable)
{
    const TimeRange zooms[] = { { 0, 1000 }, { -10, 2000 } };
    for (const TimeRange& zoom : zooms) {
        show({ 200, 300 }, { 250, 260 });
        show({ 0, 1000 }, zoom);
        EXPECT_EQ(bar.maximum(), 0.0);
        EXPECT_EQ(bar.value(), 0.0);
    }
    EXPECT_TRUE(inProgress.empty());
}

TEST_F(TimelineScrollBarTest, KeepingInStepNeverAnnouncesAZoom)
{
    // Zoom [800, 900] shown, then a wider zoom whose range would clamp the
    // old value: the bar follows and the zoom stays what the owner wrote.
    show({ 0, 1000 }, { 800, 900 });
    show({ 0, 1000 }, { 100, 700 });
    EXPECT_EQ(bar.zoom(), (TimeRange { 100, 700 }));
    EXPECT_DOUBLE_EQ(bar.value(), 100);
    // Range first: the old zoom under a new trace range stays as written.
    show({ 0, 1000 }, { 800, 900 });
    bar.setTraceRange({ 0, 2000 });
    bar.updateRange();
    EXPECT_EQ(bar.zoom(), (TimeRange { 800, 900 }));
    EXPECT_DOUBLE_EQ(bar.maximum(), 1900);
    EXPECT_DOUBLE_EQ(bar.value(), 800);
    EXPECT_TRUE(inProgress.empty());
    EXPECT_TRUE(afterMoving.empty());
}

TEST_F(TimelineScrollBarTest, StepsMoveTheWindowKeepingItsLength)
{
    struct Case {
        QAbstractSlider::SliderAction action;
        TimeRange expected;
    };
    const Case cases[] = {
        { QAbstractSlider::SliderSingleStepAdd, { 210, 310 } },
        { QAbstractSlider::SliderSingleStepSub, { 190, 290 } },
        { QAbstractSlider::SliderPageStepAdd, { 300, 400 } },
        { QAbstractSlider::SliderPageStepSub, { 100, 200 } },
        // The end of the window lands exactly on the trace's end.
        { QAbstractSlider::SliderToMaximum, { 900, 1000 } },
        { QAbstractSlider::SliderToMinimum, { 0, 100 } },
    };
    for (const Case& c : cases) {
        show({ 0, 1000 }, { 200, 300 });
        inProgress.clear();
        bar.triggerAction(c.action);
        ASSERT_EQ(inProgress.size(), 1U) << c.action;
        EXPECT_EQ(inProgress.back(), c.expected) << c.action;
        EXPECT_EQ(bar.zoom(), c.expected) << c.action;
    }
    EXPECT_TRUE(afterMoving.empty());
}

TEST_F(TimelineScrollBarTest, DragIsAnnouncedLiveAndOnceWhenReleased)
{
    show({ 0, 1000 }, { 200, 300 });
    drag({ 300, 450, 600 });
    ASSERT_GE(inProgress.size(), 3U);
    EXPECT_NEAR(inProgress.back().begin, 600, 1e-3);
    EXPECT_NEAR(inProgress.back().end - inProgress.back().begin, 100, 1e-9);
    ASSERT_EQ(afterMoving.size(), 1U);
    EXPECT_EQ(afterMoving[0].first, bar.zoom());
    EXPECT_EQ(afterMoving[0].second, (TimeRange { 200, 300 }));
}

TEST_F(TimelineScrollBarTest, DragKeepsItsStartAcrossUpdatesFromTheOwner)
{
    // The owner follows each step of the drag; the undo step still spans
    // the whole drag.
    show({ 0, 1000 }, { 200, 300 });
    QObject::connect(&bar, &TimelineScrollBar::zoomChangeInProgress, [this](TimeRange zoom, bool) {
        bar.setZoom(zoom);
        bar.updateRange();
    });
    drag({ 400, 500 });
    ASSERT_EQ(afterMoving.size(), 1U);
    EXPECT_EQ(afterMoving[0].second, (TimeRange { 200, 300 }));
    EXPECT_NEAR(afterMoving[0].first.begin, 500, 1e-3);
}

TEST_F(TimelineScrollBarTest, PressAndReleaseWithoutMoveReportsEqualZooms)
{
    show({ 0, 1000 }, { 200, 300 });
    drag({});
    EXPECT_TRUE(inProgress.empty());
    ASSERT_EQ(afterMoving.size(), 1U);
    EXPECT_EQ(afterMoving[0].first, (TimeRange { 200, 300 }));
    EXPECT_EQ(afterMoving[0].second, (TimeRange { 200, 300 }));
}

TEST_F(TimelineScrollBarTest, HostileRangesStayFinite)
{
    const TimeRange traces[] = { { 0, qInf() }, { qQNaN(), 10 }, { 1000, 0 } };
    for (const TimeRange& trace : traces) {
        show(trace, { 0, 10 });
        EXPECT_EQ(bar.maximum(), 0.0);
        EXPECT_EQ(bar.value(), 0.0);
        bar.triggerAction(QAbstractSlider::SliderPageStepAdd);
    }
    for (const TimeRange& zoom : inProgress) {
        EXPECT_FALSE(std::isinf(zoom.begin));
        EXPECT_FALSE(std::isinf(zoom.end));
    }
}

} // namespace
