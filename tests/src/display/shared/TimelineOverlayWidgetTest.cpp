// The overlay over the timelines: where the zoom band and the space line
// land in both geometries, the marker spots' life, the scroll bar driving
// the trace's zoom with one undo step per drag, and the time grid.

#include "display/shared/TimelineOverlayWidget.h"
#include "display/shared/TimelineScrollBar.h"
#include "display/shared/TimelineZoomingAgent.h"

#include "shared/trace/HorizontalZoomChangeUndoCommand.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceDbImpl.h"
#include "src/shared/trace/TraceTestSupport.h"

#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int hostWidth = 500;
constexpr int hostHeight = 200;
constexpr int barHeight = 16;

class TimelineOverlayWidgetTest : public ::testing::Test {
protected:
    TimelineOverlayWidgetTest()
    {
        host.resize(hostWidth, hostHeight);
        bar->setGeometry(0, hostHeight - barHeight, hostWidth, barHeight);
        overlay->setTraceDb(trace.get());
    }

    // Pixel columns of the chart area as the overlay maps times.
    int leftInset() const { return trace->impl()->labelWidth(); }
    int chartWidth(bool topInset) const
    {
        return hostWidth - leftInset() - trace->impl()->labelMargin() - (topInset ? 0 : 12);
    }
    int column(double time, bool topInset) const
    {
        const TimeRange& zoom = trace->impl()->zoom();
        return int(leftInset() + (time - zoom.begin) * chartWidth(topInset) / (zoom.end - zoom.begin));
    }

    // The overlay painted over grey, without a background of its own: the
    // band's fill is a translucent white.
    QImage painted()
    {
        QImage image(overlay->parentWidget()->size(), QImage::Format_ARGB32);
        image.fill(background);
        overlay->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
    static constexpr QRgb background = 0xff808080;
    static bool isBare(const QImage& image, int x, int y) { return image.pixel(x, y) == background; }

    tracetest::TraceWorld world;
    QUndoStack stack;
    std::shared_ptr<TraceDb> trace = world.open(tracetest::cannedContext(1e-6, 0.0, 1000.0), &stack);
    QWidget host;
    TimelineScrollBar* bar = new TimelineScrollBar(&host);
    TimelineOverlayWidget* overlay = new TimelineOverlayWidget(bar, &host);
};

TEST_F(TimelineOverlayWidgetTest, StartsIdleAndLetsEveryMouseEventThrough)
{
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_FALSE(overlay->autoFillBackground());
    EXPECT_FALSE(overlay->isBandVisible());
    EXPECT_FALSE(overlay->isAnimating());
    ASSERT_NE(overlay->zoomingAgent(), nullptr);
    // The scroll bar was brought in line with the trace.
    EXPECT_EQ(bar->traceRange(), (TimeRange { 0, 1000 }));
    EXPECT_EQ(bar->zoom(), trace->impl()->zoom());
}

TEST_F(TimelineOverlayWidgetTest, BandColumnsInBothGeometries)
{
    trace->impl()->setZoom(0, 1000);
    for (const bool topInset : { false, true }) {
        overlay->setTopInset(topInset);
        emit trace->drawTimelineZoom(500, 250, true);
        EXPECT_TRUE(overlay->isBandVisible());
        EXPECT_TRUE(overlay->showsSpan());
        EXPECT_EQ(overlay->bandStart(), 250);
        EXPECT_EQ(overlay->bandEnd(), 500);
        EXPECT_EQ(overlay->bandLeft(), column(250, topInset)) << topInset;
        EXPECT_EQ(overlay->bandRight(), column(500, topInset)) << topInset;
    }
    // The overlay took its parent's size.
    EXPECT_EQ(overlay->size(), host.size());
}

TEST_F(TimelineOverlayWidgetTest, BandIsShadedBetweenItsEdgesAndBelowTheTopInset)
{
    trace->impl()->setZoom(0, 1000);
    const int y = hostHeight / 2;
    for (const bool topInset : { false, true }) {
        overlay->setTopInset(topInset);
        emit trace->drawTimelineZoom(200, 600, false);
        const QImage image = painted();
        const int middle = (overlay->bandLeft() + overlay->bandRight()) / 2;
        EXPECT_FALSE(isBare(image, middle, y));
        EXPECT_TRUE(isBare(image, overlay->bandLeft() - 3, y));
        EXPECT_TRUE(isBare(image, overlay->bandRight() + 3, y));
        // Nothing under the scroll bar.
        EXPECT_TRUE(isBare(image, middle, hostHeight - barHeight / 2));
        EXPECT_EQ(isBare(image, middle, 5), topInset);
    }
}

TEST_F(TimelineOverlayWidgetTest, BandBeyondTheChartIsClippedToIt)
{
    trace->impl()->setZoom(400, 600);
    // Far outside the zoom on both sides: the columns are clamped, finite.
    emit trace->drawTimelineZoom(-1e300, 1e300, false);
    EXPECT_TRUE(overlay->isBandVisible());
    const QImage image = painted();
    const int y = hostHeight / 2;
    const int clipRight = hostWidth - 12 - trace->impl()->labelMargin() + 1;
    EXPECT_TRUE(isBare(image, leftInset() - 3, y));
    EXPECT_FALSE(isBare(image, leftInset() - 2, y));
    EXPECT_FALSE(isBare(image, clipRight - 1, y));
    EXPECT_TRUE(isBare(image, clipRight + 1, y));
}

TEST_F(TimelineOverlayWidgetTest, ZeroWidthZoomDrawsNothing)
{
    const std::shared_ptr<TraceDb> point = world.open(tracetest::cannedContext(1e-6, 5.0, 5.0));
    overlay->setTraceDb(point.get());
    emit point->drawTimelineZoom(5, 5, false);
    EXPECT_FALSE(overlay->isBandVisible());
    const QImage image = painted();
    for (int x = 0; x < hostWidth; x += 7)
        ASSERT_TRUE(isBare(image, x, hostHeight / 2)) << x;
}

TEST_F(TimelineOverlayWidgetTest, SpaceLineShadesItsLeftAndDrawsTheLine)
{
    const int position = 120;
    emit trace->drawTimelineSpaceLine(position);
    EXPECT_TRUE(overlay->isBandVisible());
    EXPECT_FALSE(overlay->showsSpan());
    EXPECT_EQ(overlay->bandLeft(), position);
    EXPECT_EQ(overlay->bandRight(), position);
    const QImage image = painted();
    const int y = hostHeight / 2;
    EXPECT_FALSE(isBare(image, 0, y));
    // The line's pen is three pixels wide, centred on the position.
    const int halfPen = trace->impl()->applicationSettings().chartAppearancePen().outlinePen.width() / 2;
    EXPECT_FALSE(isBare(image, position - halfPen - 1, y));
    EXPECT_NE(image.pixel(position, y), image.pixel(position - halfPen - 1, y));
    EXPECT_TRUE(isBare(image, position + halfPen + 1, y));

    emit trace->clearTimelineOverlayWidget();
    EXPECT_FALSE(overlay->isBandVisible());
    EXPECT_TRUE(isBare(painted(), 0, y));
}

TEST_F(TimelineOverlayWidgetTest, MarkerSpotsNeedEnablingAndAreKeptOnce)
{
    const QPoint spot(40, 50);
    emit trace->showMarkerPosition(spot);
    EXPECT_EQ(overlay->markerSpotCount(), 0);

    emit trace->enableMarkerSpots();
    emit trace->showMarkerPosition(spot);
    emit trace->showMarkerPosition(spot);
    EXPECT_EQ(overlay->markerSpotCount(), 1);
    EXPECT_TRUE(overlay->isAnimating());

    emit trace->clearTimelineOverlayWidget();
    EXPECT_EQ(overlay->markerSpotCount(), 0);
    EXPECT_FALSE(overlay->isAnimating());
    emit trace->showMarkerPosition(spot);
    EXPECT_EQ(overlay->markerSpotCount(), 0);
}

TEST_F(TimelineOverlayWidgetTest, MarkerSpotLivesElevenFramesThenEndsMarkerMode)
{
    emit trace->drawTimelineZoom(100, 200, false);
    emit trace->enableMarkerSpots();
    const QPoint local(150, 80);
    emit trace->showMarkerPosition(overlay->mapToGlobal(local));
    // Painted spots are drawn, the band is not while marker mode lasts.
    bool drawnAtPeak = false;
    for (int frame = 0; frame < 11; ++frame) {
        ASSERT_EQ(overlay->markerSpotCount(), 1) << frame;
        const QImage image = painted();
        if (frame == 5)
            drawnAtPeak = !isBare(image, local.x(), local.y());
    }
    EXPECT_TRUE(drawnAtPeak);
    EXPECT_EQ(overlay->markerSpotCount(), 0);
    EXPECT_FALSE(overlay->markerSpotsEnabled());
    EXPECT_FALSE(overlay->isAnimating());
    EXPECT_FALSE(overlay->isBandVisible());
}

TEST_F(TimelineOverlayWidgetTest, ZoomBandEndsMarkerModeButKeepsTheSpots)
{
    emit trace->enableMarkerSpots();
    emit trace->showMarkerPosition(QPoint(10, 10));
    emit trace->drawTimelineZoom(100, 200, false);
    EXPECT_FALSE(overlay->markerSpotsEnabled());
    EXPECT_FALSE(overlay->isAnimating());
    EXPECT_EQ(overlay->markerSpotCount(), 1);
}

TEST_F(TimelineOverlayWidgetTest, ScrollBarDragZoomsLiveWithOneUndoStep)
{
    trace->impl()->setZoom(200, 300);
    overlay->syncScrollBar();
    ASSERT_EQ(bar->value(), 200);
    QScrollBar* inner = bar->innerScrollBar();
    inner->setSliderDown(true);
    for (const double value : { 300.0, 450.0, 600.0 }) {
        inner->setSliderPosition(int(value / bar->maximum() * inner->maximum()));
        EXPECT_NEAR(trace->impl()->zoom().begin, value, 1e-3);
        EXPECT_EQ(stack.count(), 0);
    }
    inner->setSliderDown(false);
    ASSERT_EQ(stack.count(), 1);
    const auto* command = dynamic_cast<const HorizontalZoomChangeUndoCommand*>(stack.command(0));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->from(), (TimeRange { 200, 300 }));
    EXPECT_NEAR(command->to().begin, 600, 1e-3);
    stack.undo();
    EXPECT_EQ(trace->impl()->zoom(), (TimeRange { 200, 300 }));
}

TEST_F(TimelineOverlayWidgetTest, ArrowStepsZoomWithoutUndo)
{
    trace->impl()->setZoom(200, 300);
    overlay->syncScrollBar();
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(trace->impl()->zoom(), (TimeRange { 210, 310 }));
    EXPECT_EQ(stack.count(), 0);
}

TEST_F(TimelineOverlayWidgetTest, RebindingLeavesOneSetOfConnections)
{
    overlay->setTraceDb(trace.get());
    overlay->setTraceDb(trace.get());
    trace->impl()->setZoom(200, 300);
    overlay->syncScrollBar();
    QScrollBar* inner = bar->innerScrollBar();
    inner->setSliderDown(true);
    inner->setSliderPosition(inner->maximum() / 2);
    inner->setSliderDown(false);
    EXPECT_EQ(stack.count(), 1);
}

TEST_F(TimelineOverlayWidgetTest, TimeGridLinesLandOnTheTicks)
{
    QWidget target;
    target.resize(100, 40);
    const TimeScaleTicks ticks { { 0, 0.0, true, "0" }, { 30, 1.0, false, {} }, { 99, 2.0, true, "2" },
        { 100, 3.0, true, "3" }, { -5, 4.0, true, "x" } };
    for (const TraceDb* grid : { static_cast<const TraceDb*>(trace.get()), static_cast<const TraceDb*>(nullptr) }) {
        QImage image(target.size(), QImage::Format_ARGB32);
        image.fill(background);
        {
            QPainter painter(&image);
            drawTimeGrid(&painter, grid, &target, ticks, false);
        }
        int columns = 0;
        for (int x = 0; x < image.width(); ++x) {
            bool drawn = false;
            for (int y = 0; y < image.height() && !drawn; ++y)
                drawn = !isBare(image, x, y);
            if (drawn) {
                ++columns;
                EXPECT_TRUE(x == 0 || x == 30 || x == 99) << x;
            }
        }
        EXPECT_EQ(columns, 3);
    }
}

TEST_F(TimelineOverlayWidgetTest, TickSourceFeedsTheTicks)
{
    EXPECT_TRUE(overlay->timeScaleTicks().empty());
    overlay->setTickSource([] { return TimeScaleTicks { { 10, 0.0, true, "a" }, { 60, 5.0, true, "b" } }; });
    EXPECT_EQ(overlay->timeScaleTicks().size(), 2U);
    // With ticks the band carries its ruler; painting stays within bounds.
    emit trace->drawTimelineZoom(100, 400, true);
    EXPECT_FALSE(isBare(painted(), (overlay->bandLeft() + overlay->bandRight()) / 2, hostHeight / 2));
}

} // namespace
