// The zoom overview strip on canned traces: the requests it builds, the
// replies it keeps or refuses, and every gesture on the zoom window with
// its undo steps.

#include "display/ZoomDisplay/ZoomMainWidget.h"
#include "display/ZoomDisplay/ZoomDisplaySettings.h"
#include "display/shared/SetZoomDialog.h"
#include "display/shared/SetZoomWidget.h"
#include "display/shared/TraceAccessors.h"

#include "src/shared/trace/TraceTestSupport.h"

#include "settings/StateAppearanceSettings.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QUndoStack>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

constexpr int zoomTestPen = 3;

void sendMouse(QWidget& widget, QEvent::Type type, QPoint pos, Qt::MouseButtons held)
{
    QMouseEvent event(type, QPointF(pos), widget.mapToGlobal(QPointF(pos)),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

void sendWheel(QWidget& widget, QPoint angle)
{
    const QPointF pos(widget.width() / 2.0, widget.height() / 2.0);
    QWheelEvent event(
        pos, widget.mapToGlobal(pos), QPoint(), angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &event);
}

ContextData zoomContext(int processes, double start = 0.0, double stop = 1000.0)
{
    return tracetest::cannedContext(1.0, start, stop, processes);
}

class ZoomStripTest : public ::testing::Test {
protected:
    void open(ContextData context, bool preview = false)
    {
        trace = world.open(std::move(context), &stack);
        trace->impl()->effectiveSettings().general().setTimeMode(TimeMode::Ticks);
        widget = std::make_unique<ZoomMainWidget>(settings, preview);
        // One tick per pixel on a loaded range of 1000 ticks.
        widget->resize(1000 + 2 * zoomTestPen, 30);
        widget->setTraceDb(trace.get());
    }
    void setZoom(double begin, double end)
    {
        trace->impl()->setZoom(begin, end);
        widget->updateRanges();
        stack.clear();
    }
    TimeRange zoom() const { return trace->impl()->zoom(); }

    tracetest::TraceWorld world;
    QUndoStack stack;
    std::shared_ptr<TraceDb> trace;
    ZoomDisplaySettings settings;
    std::unique_ptr<ZoomMainWidget> widget;
};

TEST_F(ZoomStripTest, StateTimelineRequestSamplesAtMostTwiceTheThicknessOfRows)
{
    struct Row {
        int processes;
        std::size_t groups;
        int stride;
    };
    for (const Row row : { Row { 1000, 40, 25 }, { 30, 30, 1 }, { 100'000, 40, 2500 } }) {
        open(zoomContext(row.processes));
        widget->resize(500, 20);
        const auto request = widget->stateTimelineRequest();
        ASSERT_TRUE(request) << row.processes;
        const auto& groups = request->timeline.locationGroups;
        EXPECT_EQ(groups.size(), row.groups) << row.processes;
        for (std::size_t k = 0; k < row.groups; ++k)
            EXPECT_TRUE(groups.count(static_cast<int>(k) * row.stride)) << row.processes << " row " << k;
        EXPECT_EQ(request->timeline.timelineWidth, 500u - 2 * zoomTestPen);
        EXPECT_EQ(request->timeline.startTime, 0.0);
        EXPECT_EQ(request->timeline.stopTime, 1000.0);
    }
}

TEST_F(ZoomStripTest, NoRequestWhileTheStripIsTooSmall)
{
    open(zoomContext(4));
    for (const QSize size : { QSize(2 * zoomTestPen, 30), QSize(300, 6), QSize(0, 0) }) {
        widget->resize(size);
        EXPECT_FALSE(widget->stateTimelineRequest()) << size.width() << "x" << size.height();
    }
    widget->resize(300, 30);
    EXPECT_TRUE(widget->stateTimelineRequest());
    // The normal strip asks for no thumbnail unless it shows the whole trace.
    EXPECT_FALSE(widget->thumbnailRequest());
}

TEST_F(ZoomStripTest, ThumbnailWidthFillsTheStripWithTheLoadedPartAndIsBounded)
{
    struct Row {
        double wholeBegin, wholeEnd, loadedBegin, loadedEnd;
        std::uint32_t width;
    };
    for (const Row row : { Row { 0, 400, 100, 200, 1200 }, { 0, 1e12, 0, 1, ZoomMainWidget::maximumThumbnailWidth },
             { 0, 400, 100, 100, 300 } }) {
        ContextData context = zoomContext(4, row.loadedBegin, row.loadedEnd);
        context.loadedStartTime = row.loadedBegin;
        context.loadedStopTime = row.loadedEnd;
        context.rangeStartTime = row.wholeBegin;
        context.rangeStopTime = row.wholeEnd;
        open(std::move(context), true);
        widget->resize(300 + 2 * zoomTestPen, 50);
        widget->setLoadingProgress(row.loadedBegin);
        const auto request = widget->thumbnailRequest();
        ASSERT_TRUE(request) << row.wholeEnd;
        EXPECT_EQ(request->timelineWidth, row.width) << row.wholeEnd;
        EXPECT_EQ(request->timelineHeight, 44u);
        EXPECT_FALSE(request->keepOriginal);
        EXPECT_EQ(request->type, 10);
        // A preview never asks for a state timeline.
        EXPECT_FALSE(widget->stateTimelineRequest());
    }
}

ThumbnailData thumbnail(std::uint32_t height, std::vector<std::unordered_map<std::int32_t, double>> columns)
{
    ThumbnailData data;
    data.success = true;
    data.request.timelineHeight = height;
    for (auto& values : columns)
        data.timeline.push_back({ std::move(values) });
    return data;
}

TEST_F(ZoomStripTest, HostileThumbnailRepliesLeaveTheLastGoodPicture)
{
    open(zoomContext(4), true);
    widget->resize(200, 30);
    const std::vector<std::unordered_map<std::int32_t, double>> good(10, { { 5, 1.0 } });
    widget->receive(thumbnail(24, good));
    ASSERT_TRUE(widget->hasThumbnail());
    ASSERT_NE(widget->cacheImage(), nullptr);
    const QColor goodColour = trace->impl()->effectiveSettings().stateAppearance().stateColor(trace->context(), 5);
    const QPoint probe(3 + 4, 30 - 4);
    ASSERT_EQ(widget->cacheImage()->pixelColor(probe).rgb(), goodColour.rgb());

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        ThumbnailData reply;
    } hostile[] = {
        { "height 0", thumbnail(0, std::vector<std::unordered_map<std::int32_t, double>>(10, { { 7, 1.0 } })) },
        { "a column summing to 0", thumbnail(24, { { { 7, 1.0 } }, { { 7, 0.0 } } }) },
        { "NaN", thumbnail(24, { { { 7, nan } } }) },
        { "infinity", thumbnail(24, { { { 7, inf } } }) },
        { "negative", thumbnail(24, { { { 7, -1.0 }, { 8, 2.0 } } }) },
        { "no columns", thumbnail(24, {}) },
        { "too many columns",
            thumbnail(24, std::vector<std::unordered_map<std::int32_t, double>>(70'000, { { 7, 1 } })) },
    };
    for (const auto& row : hostile) {
        ThumbnailData reply = row.reply;
        widget->receive(std::move(reply));
        EXPECT_TRUE(widget->hasThumbnail()) << row.what;
        EXPECT_EQ(widget->cacheImage()->pixelColor(probe).rgb(), goodColour.rgb()) << row.what;
    }
}

TEST_F(ZoomStripTest, AThumbnailWhoseFirstColumnLiesBeyondItsCountIsIgnored)
{
    // Loaded from 100 on, while the whole trace is said to end at 50.
    ContextData context = zoomContext(4, 100, 200);
    context.rangeStartTime = 0;
    context.rangeStopTime = 50;
    open(std::move(context), true);
    widget->resize(200, 30);
    widget->setLoadingProgress(150);
    widget->receive(thumbnail(24, std::vector<std::unordered_map<std::int32_t, double>>(10, { { 5, 1.0 } })));
    EXPECT_FALSE(widget->hasThumbnail());
}

TEST_F(ZoomStripTest, ThumbnailRowsStackByShareFromTheBottom)
{
    open(zoomContext(4), true);
    widget->resize(200, 30);
    // 24 rows over 24 pixels: a quarter of id 1 and three quarters of id 2, id -1 counted but not drawn.
    widget->receive(thumbnail(24, { { { 1, 0.25 }, { 2, 0.5 }, { -1, 0.25 } } }));
    ASSERT_TRUE(widget->hasThumbnail());
    const QImage& image = *widget->cacheImage();
    const QRgb background = displayBackgroundBrush(*trace).color().rgb();
    // One pixel per row from y = 26 upward: 6 rows of id 1 and 12 of id 2, then 6 blank ones.
    for (int y = 26; y >= 9; --y)
        EXPECT_NE(image.pixelColor(3, y).rgb(), background) << y;
    for (int y = 8; y >= 3; --y)
        EXPECT_EQ(image.pixelColor(3, y).rgb(), background) << y;
    // Only the one column is drawn.
    EXPECT_EQ(image.pixelColor(4, 20).rgb(), background);
}

enum class Grip { Window, Begin, End };

QPoint gripPoint(const ZoomMainWidget& widget, Grip grip)
{
    switch (grip) {
    case Grip::Window:
        return widget.windowRect().center();
    case Grip::Begin:
        return widget.beginHandleRect().center();
    case Grip::End:
        return widget.endHandleRect().center();
    }
    return {};
}

TEST_F(ZoomStripTest, DragsMoveOrResizeTheWindowAsOneUndoStepOnRelease)
{
    const struct {
        const char* what;
        TimeRange start;
        Grip grip;
        int dx;
        TimeRange expected;
    } rows[] = {
        { "move", { 200, 400 }, Grip::Window, 100, { 300, 500 } },
        { "move against the end", { 800, 900 }, Grip::Window, 300, { 900, 1000 } },
        { "move against the start", { 100, 300 }, Grip::Window, -400, { 0, 200 } },
        { "begin edge", { 200, 400 }, Grip::Begin, -100, { 100, 400 } },
        { "end edge", { 200, 400 }, Grip::End, 150, { 200, 550 } },
        { "end edge past the begin", { 200, 400 }, Grip::End, -500, { 200, 201 } },
        { "begin edge past the end", { 200, 400 }, Grip::Begin, 600, { 399, 400 } },
    };
    open(zoomContext(4));
    for (const auto& row : rows) {
        setZoom(row.start.begin, row.start.end);
        ASSERT_EQ(zoom(), row.start) << row.what;
        const QPoint from = gripPoint(*widget, row.grip);
        sendMouse(*widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            sendMouse(*widget, QEvent::MouseMove, from + QPoint(row.dx * step / 4, 0), Qt::LeftButton);
        EXPECT_EQ(stack.count(), 0) << row.what;
        sendMouse(*widget, QEvent::MouseButtonRelease, from + QPoint(row.dx, 0), Qt::NoButton);
        EXPECT_NEAR(zoom().begin, row.expected.begin, 1.0) << row.what;
        EXPECT_NEAR(zoom().end, row.expected.end, 1.0) << row.what;
        if (row.grip == Grip::Window) {
            EXPECT_NEAR(zoom().end - zoom().begin, row.start.end - row.start.begin, 1e-9) << row.what;
        }
        EXPECT_GE(zoom().end - zoom().begin, widget->timePerPixel()) << row.what;
        EXPECT_EQ(stack.count(), 1) << row.what;
        stack.undo();
        EXPECT_EQ(zoom(), row.start) << row.what;
    }
}

TEST_F(ZoomStripTest, WheelKeysAndDoubleClickStepTheZoom)
{
    open(zoomContext(4));
    widget->resize(1000 + 2 * zoomTestPen, 30);
    enum class Act { Wheel, Key, DoubleClick };
    const struct {
        const char* what;
        TimeRange start;
        Act act;
        QPoint angle;
        int key;
        TimeRange expected;
    } rows[] = {
        { "wheel forward", { 0, 100 }, Act::Wheel, { 0, 120 }, 0, { 10, 90 } },
        { "wheel back", { 100, 200 }, Act::Wheel, { 0, -120 }, 0, { 90, 210 } },
        { "wheel on a short span", { 500, 501.2 }, Act::Wheel, { 0, 120 }, 0, { 500, 501.2 } },
        { "sideways wheel into the start", { 0, 100 }, Act::Wheel, { 120, 0 }, 0, { 0, 100 } },
        { "sideways wheel", { 500, 600 }, Act::Wheel, { -120, 0 }, 0, { 530, 630 } },
        { "left", { 10, 20 }, Act::Key, {}, Qt::Key_Left, { 0, 10 } },
        { "left at the start", { 0, 10 }, Act::Key, {}, Qt::Key_Left, { 0, 10 } },
        { "right", { 10, 20 }, Act::Key, {}, Qt::Key_Right, { 20, 30 } },
        { "double click", { 10, 20 }, Act::DoubleClick, {}, 0, { 0, 1000 } },
    };
    for (const auto& row : rows) {
        setZoom(row.start.begin, row.start.end);
        if (row.act == Act::Wheel) {
            sendWheel(*widget, row.angle);
        } else if (row.act == Act::Key) {
            QKeyEvent event(QEvent::KeyPress, row.key, Qt::NoModifier);
            QApplication::sendEvent(widget.get(), &event);
        } else {
            QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)),
                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(widget.get(), &event);
        }
        EXPECT_NEAR(zoom().begin, row.expected.begin, 1e-9) << row.what;
        EXPECT_NEAR(zoom().end, row.expected.end, 1e-9) << row.what;
        const bool changed = !(row.expected == row.start);
        EXPECT_EQ(stack.count(), changed ? 1 : 0) << row.what;
        if (changed) {
            stack.undo();
            EXPECT_EQ(zoom(), row.start) << row.what;
        }
    }
}

TEST_F(ZoomStripTest, AStripWithoutLengthIgnoresTheWheel)
{
    open(zoomContext(4));
    setZoom(100, 200);
    widget->resize(0, 30);
    sendWheel(*widget, { 0, 120 });
    EXPECT_EQ(zoom(), (TimeRange { 100, 200 }));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_TRUE(std::isfinite(widget->beginHandleRect().left()));
}

TEST_F(ZoomStripTest, PreviewSetsTheZoomDirectlyAndAnnouncesIt)
{
    open(zoomContext(4), true);
    setZoom(100, 200);
    QSignalSpy spy(widget.get(), &ZoomMainWidget::zoomChanged);
    widget->setZoomRange(100, 200);
    EXPECT_EQ(spy.count(), 0);
    widget->setZoomRange(-50, 100);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.front().front().value<TimeRange>(), (TimeRange { 0, 150 }));
    EXPECT_EQ(zoom(), (TimeRange { 0, 150 }));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_EQ(widget->createContextMenu(), nullptr);

    widget->resetZoom();
    EXPECT_EQ(widget->shownZoom(), (TimeRange { 0, 150 }));
    EXPECT_EQ(zoom(), (TimeRange { 0, 150 }));
}

TEST_F(ZoomStripTest, ContextMenuOffersModesAndResets)
{
    open(zoomContext(4));
    setZoom(100, 200);
    std::unique_ptr<QMenu> menu(widget->createContextMenu());
    ASSERT_TRUE(menu);
    QStringList texts;
    QAction* reset = nullptr;
    for (QAction* action : menu->actions()) {
        texts.push_back(action->text());
        if (action->text() == QStringLiteral("Reset Zoom"))
            reset = action;
    }
    EXPECT_TRUE(texts.contains(QStringLiteral("Set Time Mode")));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_R));
    reset->trigger();
    EXPECT_EQ(zoom(), (TimeRange { 0, 1000 }));
    EXPECT_EQ(stack.count(), 1);

    QMenu* modes = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->menu() && action->text() == QStringLiteral("Set Time Mode"))
            modes = action->menu();
    }
    ASSERT_NE(modes, nullptr);
    QStringList modeTexts;
    for (QAction* action : modes->actions())
        modeTexts.push_back(action->text());
    EXPECT_EQ(modeTexts, (QStringList { "Date", "Seconds", "Ticks" }));
    modes->actions().at(1)->trigger();
    EXPECT_EQ(trace->impl()->effectiveSettings().general().timeMode(), TimeMode::Seconds);
    stack.undo();
    EXPECT_EQ(trace->impl()->effectiveSettings().general().timeMode(), TimeMode::Ticks);
}

TEST_F(ZoomStripTest, SetZoomTypesAWindowAsOneUndoStep)
{
    open(zoomContext(4));
    setZoom(100, 200);
    std::unique_ptr<QMenu> menu(widget->createContextMenu());
    ASSERT_TRUE(menu);
    QAction* setZoomAction = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Set Zoom..."))
            setZoomAction = action;
    }
    ASSERT_NE(setZoomAction, nullptr);
    // A typed window applies once; typing the zoom already shown pushes nothing.
    const struct {
        const char* from;
        const char* to;
        TimeRange expected;
        int steps;
    } rows[] = { { "300", "500", { 300, 500 }, 1 }, { "100", "200", { 100, 200 }, 0 } };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.from);
        setZoom(100, 200);
        widget->setZoomDialogRunner([&](QDialog& dialog) {
            auto& zoomDialog = static_cast<SetZoomDialog&>(dialog);
            EXPECT_TRUE(zoomDialog.isModal());
            zoomDialog.zoomWidget()->beginField()->lineEdit()->setText(QString::fromLatin1(row.from));
            zoomDialog.zoomWidget()->endField()->lineEdit()->setText(QString::fromLatin1(row.to));
            zoomDialog.buttonBox()->button(QDialogButtonBox::Ok)->click();
        });
        setZoomAction->trigger();
        EXPECT_EQ(zoom(), row.expected);
        EXPECT_EQ(stack.count(), row.steps);
    }
}

TEST_F(ZoomStripTest, VerticalStripRunsFromBottomToTop)
{
    open(zoomContext(4));
    setZoom(200, 400);
    widget->setOrientation(Qt::Vertical);
    widget->resize(30, 1000 + 2 * zoomTestPen);
    EXPECT_EQ(widget->pixelExtent(), 1000);
    const auto request = widget->stateTimelineRequest();
    ASSERT_TRUE(request);
    EXPECT_EQ(request->timeline.timelineWidth, 1000u);
    // A drag upward moves the window to later times.
    const QRect window = widget->windowRect();
    const QPoint from(window.center().y(), widget->height() - window.center().x());
    sendMouse(*widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(*widget, QEvent::MouseMove, from - QPoint(0, 100), Qt::LeftButton);
    sendMouse(*widget, QEvent::MouseButtonRelease, from - QPoint(0, 100), Qt::NoButton);
    EXPECT_NEAR(zoom().begin, 300, 1.0);
    EXPECT_NEAR(zoom().end, 500, 1.0);
}

} // namespace
