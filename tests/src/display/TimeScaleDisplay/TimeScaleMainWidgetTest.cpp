// The time axis on a trace: ticks inside the chart area for many zoom
// windows (capped for ranges whose step vanishes), the pixel mapping the
// timelines share, offset labels, the ticks announced to the view's
// displays, and the zoom controls (drag, Ctrl+R, "Reset Zoom", "Set Zoom...").

#include "display/TimeScaleDisplay/TimeScaleMainWidget.h"
#include "display/DisplayFactories.h"
#include "display/TimeScaleDisplay/TimeScaleDisplaySettings.h"
#include "display/shared/DisplayCatalogue.h"
#include "display/shared/SetZoomDialog.h"
#include "display/shared/SetZoomWidget.h"
#include "display/shared/TimeAxisLookup.h"
#include "display/shared/TimelineOverlay.h"

#include "settings/GeneralSettings.h"
#include "src/display/shared/DisplayTestSupport.h"
#include "src/shared/trace/TraceTestSupport.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Placed = TimeScaleMainWidget::PlacedTick;

// A view of one trace holding the time axis (made by its factory) and a recording display.
class AxisView : public BaseViewInterface {
public:
    explicit AxisView(TraceDb* trace)
        : m_trace(trace)
    {
        DisplayCatalogue catalogue;
        installDisplayFactories(catalogue);
        for (auto& prototype : catalogue.createPrototypes()) {
            if (prototype->name() == QLatin1String("Time Axis"))
                axisDisplay = prototype->createDisplay();
        }
        if (!axisDisplay)
            return;
        recorder.setTraceDb(trace);
        m_trace->registerView(this);
        axisDisplay->setTraceDb(trace);
    }
    ~AxisView() override { m_trace->unregisterView(this); }

    QList<TraceDisplayInterface*> displays() const override { return { axisDisplay.get(), &recorder }; }

    TimeScaleMainWidget* axis() const { return qobject_cast<TimeScaleMainWidget*>(axisDisplay->widget()); }
    int heard(int code) const
    {
        const auto& changes = recorder.recorder()->changes;
        return static_cast<int>(
            std::count_if(changes.begin(), changes.end(), [code](const auto& c) { return c.first == code; }));
    }

    std::unique_ptr<DisplayPluginInterface> axisDisplay;
    mutable displaytest::RecordingDisplay recorder;

private:
    TraceDb* m_trace;
};

class TimeScaleMainWidgetTest : public ::testing::Test {
protected:
    void open(ContextData context, TimeMode mode = TimeMode::Ticks)
    {
        view.reset();
        trace = world.open(std::move(context), &stack);
        trace->impl()->effectiveSettings().general().setTimeMode(mode);
        view = std::make_unique<AxisView>(trace.get());
        ASSERT_NE(view->axis(), nullptr);
        axis()->resize(width, 30);
        // The first resize event (and the layout change it asks for) arrive once the axis is shown.
        axis()->show();
        QCoreApplication::processEvents();
    }
    TimeScaleMainWidget* axis() const { return view->axis(); }
    int left() const { return trace->impl()->labelWidth(); }
    int right() const { return width - trace->impl()->labelMargin(); }
    TimeRange zoom() const { return trace->impl()->zoom(); }
    void setZoom(double begin, double end)
    {
        trace->impl()->setZoom(begin, end);
        trace->impl()->notifyDisplays(TraceDbImpl::ZoomSettled, QVariant(), true);
    }
    void setOffsetMode(bool on)
    {
        static_cast<TimeScaleDisplaySettings&>(axis()->settings()).useOffsetMode.setValue(on);
        axis()->applySettings();
    }

    // Every tick inside the chart area with its label inside the widget, in order, at its time's pixel.
    void expectWellPlaced() const
    {
        const QFontMetrics metrics(trace->impl()->applicationSettings().chartAppearanceFont().font);
        const auto& ticks = axis()->placedTicks();
        ASSERT_LE(ticks.size(), static_cast<std::size_t>(TimeScaleMainWidget::maxTicks));
        const bool offsets = !ticks.empty() && ticks.size() > 1 && ticks[1].tick.label.startsWith(QLatin1Char('+'));
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            const Placed& p = ticks[i];
            SCOPED_TRACE(p.tick.label.toStdString());
            EXPECT_FALSE(p.tick.label.isEmpty());
            EXPECT_EQ(axis()->positionOf(p.tick.time), p.tick.position);
            if (offsets && i == 0)
                continue;
            const int half = metrics.boundingRect(p.tick.label).width() / 2;
            EXPECT_GT(p.labelLeft, 0);
            EXPECT_LT(p.tick.position + half, width);
            EXPECT_GE(p.tick.position, left());
            EXPECT_LE(p.tick.position, right());
            if (i > 0) {
                EXPECT_GT(p.tick.position, ticks[i - 1].tick.position);
            }
        }
    }

    tracetest::TraceWorld world;
    QUndoStack stack;
    std::shared_ptr<TraceDb> trace;
    std::unique_ptr<AxisView> view;
    int width = 600;
};

TEST_F(TimeScaleMainWidgetTest, TicksStayInsideTheChartForZoomWindows)
{
    const struct {
        const char* what;
        double clockPeriod;
        double traceBegin;
        double traceEnd;
        TimeRange zoom;
        TimeMode mode;
        bool offsetMode;
        std::size_t minimumTicks;
    } rows[] = {
        { "whole trace in ticks", 1e-6, 0, 1e7, { 0, 1e7 }, TimeMode::Ticks, false, 2 },
        { "whole trace in seconds", 1e-6, 0, 1e7, { 0, 1e7 }, TimeMode::Seconds, false, 2 },
        { "narrow window far in", 1e-6, 0, 1e7, { 9'876'543, 9'876'643 }, TimeMode::Seconds, false, 2 },
        { "forced offsets", 1e-6, 0, 1e7, { 2'500'000, 2'600'000 }, TimeMode::Seconds, true, 2 },
        { "forced offsets in ticks", 1e-6, 0, 1e7, { 123'456, 124'456 }, TimeMode::Ticks, true, 2 },
        { "date without a start date", 1e-6, 0, 1e7, { 0, 1e7 }, TimeMode::Date, false, 2 },
        { "zero-width trace", 1e-6, 500, 500, { 500, 500 }, TimeMode::Ticks, false, 0 },
        { "1e17 range", 1.0, 0, 1e17, { 0, 1e17 }, TimeMode::Ticks, false, 2 },
        { "step absorbed at 1e17", 1.0, 1e17, 1e17 + 64, { 1e17, 1e17 + 64 }, TimeMode::Ticks, false, 0 },
        { "step absorbed, offsets", 1.0, 1e17, 1e17 + 64, { 1e17, 1e17 + 64 }, TimeMode::Ticks, true, 0 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        open(tracetest::cannedContext(row.clockPeriod, row.traceBegin, row.traceEnd), row.mode);
        setOffsetMode(row.offsetMode);
        setZoom(row.zoom.begin, row.zoom.end);
        expectWellPlaced();
        // Where the step vanishes in the times' precision the list stays capped and in order (checked above).
        const auto& ticks = axis()->placedTicks();
        if (row.traceBegin == row.traceEnd) {
            EXPECT_TRUE(ticks.empty());
        }
        if (row.minimumTicks == 0)
            continue;
        ASSERT_GE(ticks.size(), row.minimumTicks);
        if (row.offsetMode) {
            for (std::size_t i = 1; i < ticks.size(); ++i)
                EXPECT_TRUE(ticks[i].tick.label.startsWith(QLatin1Char('+'))) << ticks[i].tick.label.toStdString();
        } else {
            for (const Placed& p : ticks)
                EXPECT_FALSE(p.tick.label.startsWith(QLatin1Char('+'))) << p.tick.label.toStdString();
        }
    }
}

TEST_F(TimeScaleMainWidgetTest, TicksAtBothEdges)
{
    open(tracetest::cannedContext(1e-6, 0, 1e7));
    // A tick at the zoom's begin sits on the label column's edge; one at its end is beyond the chart.
    setZoom(0, 1'000'000);
    const auto& ticks = axis()->placedTicks();
    ASSERT_FALSE(ticks.empty());
    EXPECT_EQ(ticks.front().tick.time, 0.0);
    EXPECT_EQ(ticks.front().tick.position, left());
    EXPECT_LT(ticks.back().tick.time, 1'000'000.0);
    EXPECT_LT(ticks.back().tick.position, right());

    // No room for a chart: no ticks, nothing painted but the background.
    axis()->resize(left() + trace->impl()->labelMargin(), 30);
    EXPECT_TRUE(axis()->placedTicks().empty());
    EXPECT_TRUE(axis()->timeScaleTicks().empty());
}

TEST_F(TimeScaleMainWidgetTest, PixelsAndTimesRoundTripAndTheMarksAreDrawnThere)
{
    open(tracetest::cannedContext(1e-6, 0, 1e7), TimeMode::Seconds);
    setZoom(1'234'567, 4'567'890);
    for (int x = left(); x < right(); ++x)
        ASSERT_EQ(axis()->positionOf(axis()->timeAt(x + 0.5)), x);
    EXPECT_EQ(axis()->positionOf(1'234'567), left());

    const auto& ticks = axis()->placedTicks();
    ASSERT_GE(ticks.size(), 2u);
    const int ascent = QFontMetrics(trace->impl()->applicationSettings().chartAppearanceFont().font).ascent();
    const QColor base = QApplication::palette().color(QPalette::Base);
    for (const qreal ratio : { 1.0, 2.0 }) {
        SCOPED_TRACE(ratio);
        QImage image(axis()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        axis()->render(&image);
        // Below the labels: a mark at every tick column, background half-way between two ticks.
        const auto inked = [&](int deviceX) {
            for (int y = static_cast<int>((ascent + 2) * ratio); y < image.height(); ++y) {
                if (image.pixelColor(deviceX, y) != base)
                    return true;
            }
            return false;
        };
        for (const Placed& p : ticks) {
            const int device = static_cast<int>(p.tick.position * ratio);
            EXPECT_TRUE(inked(device) || inked(device + 1)) << p.tick.position;
        }
        const int between = (ticks[0].tick.position + ticks[1].tick.position) / 2;
        EXPECT_FALSE(inked(static_cast<int>(between * ratio)));
    }
}

TEST_F(TimeScaleMainWidgetTest, OffsetModeLabelsABaseAndRelativeTicksAndIsUndoable)
{
    open(tracetest::cannedContext(1e-6, 0, 1e7), TimeMode::Seconds);
    setZoom(2'500'000, 2'600'000);
    const std::vector<Placed> plain = axis()->placedTicks();
    ASSERT_GE(plain.size(), 2u);
    EXPECT_FALSE(plain[1].tick.label.startsWith(QLatin1Char('+')));

    std::unique_ptr<QMenu> menu(axis()->createContextMenu());
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Set Zoom..."));
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2]->text(), QStringLiteral("Reset Zoom"));
    EXPECT_EQ(entries[2]->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    EXPECT_TRUE(entries[3]->isSeparator());
    ASSERT_NE(entries[4]->menu(), nullptr);
    EXPECT_EQ(entries[4]->text(), QStringLiteral("Options"));
    QAction* force = entries[4]->menu()->actions().value(0);
    ASSERT_NE(force, nullptr);
    EXPECT_EQ(force->text(), QStringLiteral("Force Offset Mode"));
    EXPECT_FALSE(force->isChecked());
    force->trigger();
    EXPECT_EQ(stack.count(), 1);

    const QFontMetrics metrics(trace->impl()->applicationSettings().chartAppearanceFont().font);
    const auto& ticks = axis()->placedTicks();
    ASSERT_GE(ticks.size(), 2u);
    const Placed& baseTick = ticks.front();
    EXPECT_FALSE(baseTick.tick.label.startsWith(QLatin1Char('+')));
    const int baseWidth = metrics.boundingRect(baseTick.tick.label).width();
    // The base label ends at its tick, or further left to keep its gap to the first offset label.
    EXPECT_LE(baseTick.labelLeft + baseWidth, baseTick.tick.position);
    EXPECT_GE(ticks[1].labelLeft - (baseTick.labelLeft + baseWidth), TimeScaleMainWidget::baseLabelGap);
    for (std::size_t i = 1; i < ticks.size(); ++i)
        EXPECT_TRUE(ticks[i].tick.label.startsWith(QLatin1Char('+')));

    stack.undo();
    EXPECT_EQ(axis()->placedTicks(), plain);
    stack.redo();
    EXPECT_NE(axis()->placedTicks(), plain);
}

TEST_F(TimeScaleMainWidgetTest, ChangedTicksAreAnnouncedOnceAndSharedWithTheView)
{
    open(tracetest::cannedContext(1e-6, 0, 1e7));
    setZoom(1'000, 2'000);
    const int announced = view->heard(8);
    EXPECT_GE(announced, 1);
    EXPECT_EQ(timeScaleTicks(view->recorder.widget()), axis()->timeScaleTicks());
    EXPECT_FALSE(axis()->timeScaleTicks().empty());

    // The same ticks again: no repaint of the others.
    axis()->updateTimeScale();
    axis()->resize(width, 60);
    EXPECT_EQ(view->heard(8), announced);

    setZoom(3'000, 9'000);
    EXPECT_EQ(view->heard(8), announced + 1);

    // Outside a view there is no axis to read.
    QWidget stray;
    EXPECT_TRUE(timeScaleTicks(&stray).empty());
}

TEST_F(TimeScaleMainWidgetTest, TimeModeAndFontChangesRebuildTheScale)
{
    open(tracetest::cannedContext(1e-6, 0, 1e7), TimeMode::Ticks);
    const std::vector<Placed> ticks = axis()->placedTicks();
    ASSERT_FALSE(ticks.empty());
    trace->impl()->effectiveSettings().general().setTimeMode(TimeMode::Seconds);
    EXPECT_NE(axis()->placedTicks(), ticks);
    trace->impl()->effectiveSettings().general().setTimeMode(TimeMode::Ticks);
    EXPECT_EQ(axis()->placedTicks(), ticks);

    QFont big = trace->impl()->applicationSettings().chartAppearanceFont().font;
    big.setPointSize(big.pointSize() * 2);
    trace->impl()->applicationSettings().setChartAppearanceFont(big);
    EXPECT_EQ(axis()->minimumHeight(), QFontMetrics(big).height() + 1);
}

TEST_F(TimeScaleMainWidgetTest, DraggingOnTheAxisZoomsInOneUndoStep)
{
    open(tracetest::cannedContext(1e-6, 0, 1e7));
    setZoom(0, 1e7);
    axis()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(axis()));
    const int from = left() + 100;
    const int to = left() + 200;
    const double chart = right() - left();
    QTest::mousePress(axis(), Qt::LeftButton, {}, QPoint(from, 10));
    QTest::mouseMove(axis(), QPoint(from + 50, 12));
    QTest::mouseMove(axis(), QPoint(to, 12));
    QTest::mouseRelease(axis(), Qt::LeftButton, {}, QPoint(to, 12));
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Horizontal Timeline Zoom"));
    EXPECT_NEAR(zoom().begin, 100 / chart * 1e7, 1.0);
    EXPECT_NEAR(zoom().end, 201 / chart * 1e7, 1.0);
    // The axis heard the settled zoom and shows the new window.
    EXPECT_EQ(axis()->positionOf(zoom().begin), left());
    stack.undo();
    EXPECT_EQ(zoom(), (TimeRange { 0, 1e7 }));
}

TEST_F(TimeScaleMainWidgetTest, CtrlRAndResetZoomShowTheWholeTrace)
{
    open(tracetest::cannedContext(1e-6, 0, 1e7));
    setZoom(1'000, 2'000);
    axis()->show();
    QApplication::setActiveWindow(axis());
    ASSERT_TRUE(QTest::qWaitForWindowActive(axis()));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(axis(), &leave);
    QTest::keyClick(axis(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(zoom(), (TimeRange { 1'000, 2'000 }));

    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(axis(), &enter);
    QTest::keyClick(axis(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(zoom(), (TimeRange { 0, 1e7 }));
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Horizontal Timeline Zoom"));

    stack.undo();
    axis()->resetAction()->trigger();
    EXPECT_EQ(zoom(), (TimeRange { 0, 1e7 }));
    EXPECT_EQ(stack.count(), 1);
}

TEST_F(TimeScaleMainWidgetTest, SetZoomAppliesTypedRangesAndIgnoresTinyOrEqualOnes)
{
    open(tracetest::cannedContext(1e-6, 0, 1e7));
    setZoom(1'000, 2'000);
    const struct {
        const char* from;
        const char* to;
        TimeRange expected;
        int steps;
    } rows[] = {
        { "3000", "5000", { 3'000, 5'000 }, 1 },
        { "1000", "2000", { 1'000, 2'000 }, 0 },
        { "", "", { 0, 1e7 }, 1 },
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.from);
        setZoom(1'000, 2'000);
        stack.clear();
        axis()->setZoomDialogRunner([&](QDialog& dialog) {
            auto& zoomDialog = static_cast<SetZoomDialog&>(dialog);
            EXPECT_TRUE(zoomDialog.isModal());
            EXPECT_EQ(zoomDialog.zoomWidget()->offsetField(), nullptr);
            zoomDialog.zoomWidget()->beginField()->lineEdit()->setText(QString::fromLatin1(row.from));
            zoomDialog.zoomWidget()->endField()->lineEdit()->setText(QString::fromLatin1(row.to));
            zoomDialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
        });
        axis()->setZoomAction()->trigger();
        EXPECT_EQ(zoom(), row.expected);
        EXPECT_EQ(stack.count(), row.steps);
    }
    setZoom(1'000, 2'000);
    axis()->zoomApplySlot(5'000, 5'000.0000001);
    axis()->zoomApplySlot(6'000, 5'000);
    EXPECT_EQ(zoom(), (TimeRange { 1'000, 2'000 }));
}

TEST_F(TimeScaleMainWidgetTest, FirstResizeAsksForTheLayoutOrFixesTheHeightWhenUndocked)
{
    open(tracetest::cannedContext(1e-6, 0, 1e7));
    // The fixture's resize was the docked axis's first: the layout was asked for.
    EXPECT_GE(view->heard(TraceDbImpl::LabelLayoutChanged), 1);
    EXPECT_GT(axis()->requestedLabelWidth(), 0);

    tracetest::TraceWorld otherWorld;
    auto other = otherWorld.open(tracetest::cannedContext(1e-6, 0, 1e7));
    AxisView undockedView(other.get());
    undockedView.axisDisplay->setUndocked(true);
    undockedView.axis()->resize(width, 40);
    undockedView.axis()->show();
    EXPECT_EQ(undockedView.axis()->maximumHeight(), undockedView.axis()->minimumHeight());
    EXPECT_EQ(undockedView.heard(TraceDbImpl::LabelLayoutChanged), 0);
}

TEST_F(TimeScaleMainWidgetTest, ABaseLabelPushedPastTheLeftEdgeWidensTheLabelColumnLater)
{
    ContextData context = tracetest::cannedContext(1e-6, 0, 1e7);
    context.startUnixTime = 1'700'000'000.0;
    open(std::move(context), TimeMode::Date);
    setOffsetMode(true);
    const int before = view->heard(TraceDbImpl::LabelLayoutChanged);
    // A narrow window far into the trace: a long date as the base label, right at the label column.
    setZoom(7'654'321, 7'654'421);
    // A chart font grown after the label column was laid out: the base label no longer fits in front of it.
    QFont big = trace->impl()->applicationSettings().chartAppearanceFont().font;
    big.setPointSize(big.pointSize() * 2);
    trace->impl()->applicationSettings().setChartAppearanceFont(big);
    const auto& ticks = axis()->placedTicks();
    ASSERT_GE(ticks.size(), 2u);
    ASSERT_LT(ticks.front().labelLeft, 0);
    EXPECT_EQ(axis()->requestedLabelWidth(), left() - ticks.front().labelLeft);
    // Not at once: after the current computation and paint.
    EXPECT_EQ(view->heard(TraceDbImpl::LabelLayoutChanged), before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->heard(TraceDbImpl::LabelLayoutChanged) > before; }, 5000));
}

TEST_F(TimeScaleMainWidgetTest, TheOverlayCoversTheChartAndZoomsOnlyInTime)
{
    open(tracetest::cannedContext(1e-6, 0, 1e7));
    TimelineOverlay* overlay = axis()->overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->traceDb(), trace.get());
    EXPECT_FALSE(overlay->drawsBackground());
    EXPECT_EQ(overlay->chartArea(), QRect(left(), 0, right() - left(), axis()->height()));
    EXPECT_EQ(overlay->zoomingAgent().zoomMode(), static_cast<int>(ZoomingAgent::HorizontalZoom));

    // A steep drag still selects a time range, never a vertical zoom.
    const int from = left() + 50;
    QTest::mousePress(axis(), Qt::LeftButton, {}, QPoint(from, 2));
    QTest::mouseMove(axis(), QPoint(from + 10, 28));
    QTest::mouseMove(axis(), QPoint(from + 60, 28));
    QTest::mouseRelease(axis(), Qt::LeftButton, {}, QPoint(from + 60, 28));
    ASSERT_EQ(stack.count(), 1);
    EXPECT_LT(zoom().end - zoom().begin, 1e7);
}

} // namespace
