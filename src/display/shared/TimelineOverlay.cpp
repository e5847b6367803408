#include "display/shared/TimelineOverlay.h"

#include "display/shared/TraceAccessors.h"

#include "settings/ApplicationSettings.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceUndo.h"
#include "utils/Colors.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <cmath>
#include <cstdlib>

namespace {

// Children added in one burst get mouse tracking once, this long after the
// last of them.
constexpr int childTrackingDelayMs = 10;
// Drawn under the chart while it slides during a time move.
const QColor timeMoveGround(150, 150, 150);
// Pixels of the overlay's width that the division may come from the left.
constexpr int initialLeftLimit = 50;
constexpr int initialRightMargin = 20;

} // namespace

TimelineOverlay::TimelineOverlay(QWidget* chart)
    : TimelineOverlay(chart, chart)
{
}

TimelineOverlay::TimelineOverlay(QWidget* parent, QWidget* watched)
    : QWidget(parent)
    , m_widget(watched)
    , m_zoomingAgent(ZoomingAgent::AutomaticZoom, Qt::LeftButton)
    , m_displayAgent(nullptr, &m_zoomingAgent)
    , m_childTimer(new QTimer(this))
{
    m_zoomingAgent.setShiftZoomMode(ZoomingAgent::HorizontalZoom);
    m_displayAgent.setLeftLimit(initialLeftLimit);
    m_displayAgent.setRightMargin(initialRightMargin);
    // Input comes through the event filter only.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connectAgents();

    m_childTimer->setInterval(childTrackingDelayMs);
    m_childTimer->setSingleShot(true);
    connect(m_childTimer, &QTimer::timeout, this, &TimelineOverlay::enableMouseTracking);
    m_childTimer->start();

    if (m_widget) {
        m_widget->installEventFilter(this);
        followWatchedGeometry();
    }
    show();
}

TimelineOverlay::~TimelineOverlay() = default;

void TimelineOverlay::connectAgents()
{
    connect(&m_zoomingAgent, &ZoomingAgent::repaint, this, [this] { update(); });
    connect(&m_zoomingAgent, &TimelineZoomingAgent::changeTimelineZoom, this,
        [this](TimeRange zoom) { applyHorizontalZoom(m_traceDb, false, zoom.begin, zoom.end); });
    connect(&m_zoomingAgent, &ZoomingAgent::changeVerticalZoom, this, &TimelineOverlay::changeVerticalZoom);
    connect(&m_displayAgent, &DisplayAgent::repaint, this, [this] {
        if (m_traceDb && !m_displayAgent.isDivisionDragging() && !m_displayAgent.isNearDivision())
            emit m_traceDb->clearTimelineOverlayWidget();
        update();
    });
    connect(&m_displayAgent, &DisplayAgent::changeCursor, this, &TimelineOverlay::changeCursor);
    connect(&m_displayAgent, &DisplayAgent::showStatusMessage, this, &TimelineOverlay::showStatusMessage);
    // The dragged division becomes the label width the user chose.
    connect(&m_displayAgent, &DisplayAgent::changeDivision, this, [this](int division) {
        if (m_traceDb)
            m_traceDb->impl()->notifyDisplays(TraceDbImpl::LabelWidthSet, division, true);
    });
}

void TimelineOverlay::setTraceDb(TraceDb* trace)
{
    if (m_traceDb)
        disconnect(m_traceDb, nullptr, this, nullptr);
    m_traceDb = trace;
    m_displayAgent.setTrace(trace);
    m_displayAgent.setWidth(width());
    if (!trace)
        return;
    // Wheel zooms change the window without a settled notification.
    connect(trace, &TraceDb::zoomChanged, this, [this](TimeRange zoom) { m_zoomingAgent.setTimelineZoom(zoom); });
    m_zoomingAgent.setTimelineZoom(trace->impl()->zoom());
    m_displayAgent.setLeftLimit(trace->impl()->displaysLabelWidth());
    m_displayAgent.setDivision(trace->impl()->labelWidth());
    update();
}

QRect TimelineOverlay::visibleChartArea() const
{
    return m_chartArea.intersected(QRect(0, 0, width(), height()));
}

void TimelineOverlay::setChartArea(const QRect& area)
{
    if (area == m_chartArea)
        return;
    m_chartArea = area;
    applyChartArea();
}

void TimelineOverlay::applyChartArea()
{
    m_displayAgent.setWidth(width());
    m_zoomingAgent.setZoomRect(rect());
    const QRect visible = visibleChartArea();
    m_displayAgent.setDivision(visible.left());
    m_displayAgent.setRightMargin(width() - 1 - visible.right());
    m_zoomingAgent.setArea(visible);
}

void TimelineOverlay::setDrawBackground(bool draw)
{
    if (draw == m_drawBackground)
        return;
    m_drawBackground = draw;
    update();
}

void TimelineOverlay::displayNotificationSlot(int notification, const QVariant&)
{
    switch (notification) {
    case TraceDbImpl::ZoomSettled:
    case TraceDbImpl::ZoomInProgress:
        if (m_traceDb)
            m_zoomingAgent.setTimelineZoom(m_traceDb->impl()->zoom());
        break;
    case TraceDbImpl::LabelLayoutChanged:
        if (m_traceDb) {
            m_displayAgent.setLeftLimit(m_traceDb->impl()->displaysLabelWidth());
            m_displayAgent.setDivision(m_traceDb->impl()->labelWidth());
        }
        break;
    case 8:
        update();
        break;
    default:
        break;
    }
}

void TimelineOverlay::followWatchedGeometry()
{
    QWidget* parent = parentWidget();
    if (!m_widget || !parent)
        return;
    resize(m_widget->size());
    applyChartArea();
    if (parent == m_widget)
        move(0, 0);
    else if (parent->isAncestorOf(m_widget))
        move(m_widget->mapTo(parent, QPoint(0, 0)));
    else
        move(m_widget->pos());
}

void TimelineOverlay::enableMouseTracking()
{
    if (!m_widget)
        return;
    m_widget->setMouseTracking(true);
    for (QWidget* child : m_widget->findChildren<QWidget*>())
        child->setMouseTracking(true);
}

bool TimelineOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_widget)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        mousePressEvent(static_cast<QMouseEvent*>(event));
        return event->isAccepted();
    case QEvent::MouseButtonRelease:
        mouseReleaseEvent(static_cast<QMouseEvent*>(event));
        return event->isAccepted();
    case QEvent::MouseButtonDblClick:
        mouseDoubleClickEvent(static_cast<QMouseEvent*>(event));
        return event->isAccepted();
    case QEvent::MouseMove:
        mouseMoveEvent(static_cast<QMouseEvent*>(event));
        return event->isAccepted();
    case QEvent::Wheel:
        wheelEvent(static_cast<QWheelEvent*>(event));
        return event->isAccepted();
    case QEvent::KeyPress:
        // Escape ends a drag without applying it; otherwise the chart has it.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_displayAgent.cancelDrag()) {
            m_timeMoveImage = QImage();
            update();
            return true;
        }
        break;
    case QEvent::Resize:
        followWatchedGeometry();
        break;
    case QEvent::ChildAdded:
        m_childTimer->start();
        raise();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TimelineOverlay::mousePressEvent(QMouseEvent* event)
{
    m_displayAgent.mousePressed(event);
    if (m_displayAgent.isOffsetDragging())
        takeTimeMoveImage();
}

void TimelineOverlay::takeTimeMoveImage()
{
    m_timeMoveImage = QImage();
    const QRect r = visibleChartArea();
    if (!m_widget || r.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    QImage image(static_cast<int>(std::lround(ratio * r.width())), static_cast<int>(std::lround(ratio * r.height())),
        QImage::Format_RGB32);
    if (image.isNull())
        return;
    image.setDevicePixelRatio(ratio);
    image.fill(timeMoveGround);
    // The overlay itself is not in the picture.
    const bool visible = isVisible();
    setVisible(false);
    m_widget->render(&image, QPoint(0, 0), QRegion(r), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    setVisible(visible);
    m_timeMoveImage = image;
}

void TimelineOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    const bool moving = m_displayAgent.isOffsetDragging();
    m_displayAgent.mouseReleased(event);
    if (moving && !m_displayAgent.isOffsetDragging()) {
        m_timeMoveImage = QImage();
        update();
    }
}

void TimelineOverlay::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_displayAgent.isDivisionDragging() && !m_displayAgent.isNearDivision()) {
        event->ignore();
        return;
    }
    emit resizeLabelColumnToContents();
    m_displayAgent.endDivisionInteraction();
    emit m_displayAgent.repaint();
    event->accept();
}

void TimelineOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_traceDb) {
        event->ignore();
        return;
    }
    m_displayAgent.mouseMoved(event);
    showMoveStatus(event);
    event->ignore();
}

void TimelineOverlay::showMoveStatus(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    if (m_displayAgent.isOffsetDragging())
        return; // the display agent tells the new offset
    if (m_displayAgent.isDivisionDragging() || m_displayAgent.isNearDivision()) {
        const int x = m_displayAgent.isDivisionDragging() ? m_displayAgent.pointer().x() : position.x();
        emit m_traceDb->drawTimelineSpaceLine(x);
        return;
    }
    if (m_zoomingAgent.isDragging()) {
        if (m_zoomingAgent.zoomDirection() == ZoomingAgent::VerticalZoom) {
            emit m_traceDb->clearTimelineOverlayWidget();
            emit showStatusMessage(
                m_verticalZoomStatusText ? m_verticalZoomStatusText(m_zoomingAgent.dragStart(), position) : QString());
            return;
        }
        const QRect band = m_zoomingAgent.dragRect();
        const TimeRange range = m_zoomingAgent.pixelsToTimeRange(band.left(), band.right());
        emit m_traceDb->drawTimelineZoom(range.begin, range.end, m_zoomingAgent.isRulerDrag());
        return;
    }
    if (m_positionStatusText && visibleChartArea().contains(position)) {
        const QString text = traceDisplayedValueText(*m_traceDb, m_displayAgent.timeAtPixel(position.x()));
        emit showStatusMessage(m_positionStatusText(position, text));
    }
}

void TimelineOverlay::wheelEvent(QWheelEvent* event)
{
    if (!m_traceDb) {
        event->ignore();
        return;
    }
    const QPoint delta = event->angleDelta();
    if (std::abs(delta.x()) > std::abs(delta.y())) {
        const TimeRange zoom = m_traceDb->impl()->zoom();
        const double shift = delta.x() * 0.3 / 120.0 * (zoom.end - zoom.begin);
        applyHorizontalZoom(m_traceDb, true, zoom.begin - shift, zoom.end - shift);
        event->accept();
        return;
    }
    if (event->modifiers() != Qt::ControlModifier) {
        event->ignore();
        return;
    }
    const QRect r = visibleChartArea();
    const int w = r.right() >= r.left() ? r.right() - r.left() : 0;
    if (w <= 0) {
        // A chart without width has no point to zoom around.
        event->ignore();
        return;
    }
    const double ratio = (event->position().x() - r.left()) / w;
    TimelineZoomingAgent::zoomByWheel(*event, m_traceDb, ratio);
    event->accept();
}

void TimelineOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_displayAgent.isOffsetDragging()) {
        if (m_zoomingAgent.isDragging() && m_zoomingAgent.zoomDirection() == ZoomingAgent::VerticalZoom)
            m_zoomingAgent.draw(&painter);
        if (m_traceDb)
            drawGrid(painter, m_traceDb->impl()->applicationSettings().minorGridPen(), visibleChartArea().top());
        return;
    }
    if (m_timeMoveImage.isNull())
        return;
    const QRect r = visibleChartArea();
    painter.setClipRegion(QRegion(r));
    painter.fillRect(rect(), timeMoveGround);
    const int shift = m_displayAgent.pointer().x() - m_displayAgent.dragStart();
    painter.drawImage(QPoint(r.left() + shift, r.top()), m_timeMoveImage);
}

void TimelineOverlay::drawBackground(QPainter& painter)
{
    if (m_traceDb)
        drawGrid(painter, m_traceDb->impl()->applicationSettings().gridPen(), 0);
}

void TimelineOverlay::drawGrid(QPainter& painter, const QPen& pen, int top)
{
    if (!m_traceDb || !m_drawBackground || !m_tickSource)
        return;
    painter.save();
    painter.setPen(utils::contrastPen(pen, displayBackgroundBrush(*m_traceDb)));
    for (const TimeScaleTick& tick : m_tickSource()) {
        if (tick.position <= width() - 1)
            painter.drawLine(tick.position, top, tick.position, height());
    }
    painter.restore();
}

void TimelineOverlay::resizeEvent(QResizeEvent* event)
{
    applyChartArea();
    QWidget::resizeEvent(event);
}
