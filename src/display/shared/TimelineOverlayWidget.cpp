#include "display/shared/TimelineOverlayWidget.h"

#include "display/shared/TimeAxisLookup.h"
#include "display/shared/TimelineScrollBar.h"
#include "display/shared/TimelineZoomingAgent.h"
#include "display/shared/TraceAccessors.h"
#include "settings/ApplicationSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/TraceSettings.h"
#include "shared/formatting/ValueFormatting.h"
#include "shared/trace/TraceDb.h"
#include "shared/trace/TraceDbImpl.h"
#include "shared/trace/TraceUndo.h"
#include "utils/Colors.h"

#include <QChildEvent>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>

namespace {

// Pixel column of a time in the overlay: clamped in double before the cast,
// so far or non-finite times land just outside the widget.
int overlayColumn(double column, int width)
{
    if (std::isnan(column))
        return -2;
    return int(std::clamp(column, -2.0, double(width) + 2.0));
}

// A marker spot's half width: grows from 0 to 25 and shrinks back.
int spotRadius(int life)
{
    return (life <= 50 ? life : TimelineOverlayWidget::markerSpotLife - life) / 2;
}

} // namespace

TimelineOverlayWidget::TimelineOverlayWidget(QWidget* scrollBar, QWidget* parent)
    : QWidget(parent)
    , m_scrollBar(scrollBar)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAutoFillBackground(false);
    m_animationTimer.setInterval(animationInterval);
    // A parent that grows does not repaint the overlay by itself.
    if (parent)
        parent->installEventFilter(this);
    connect(&m_animationTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

TimelineOverlayWidget::~TimelineOverlayWidget() = default;

bool TimelineOverlayWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize)
            fitToParent();
        // A widget put into the parent later would lie above the overlay.
        else if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child() != this)
            raise();
    }
    return QWidget::eventFilter(watched, event);
}

TimelineScrollBar* TimelineOverlayWidget::timelineScrollBar() const
{
    return qobject_cast<TimelineScrollBar*>(m_scrollBar);
}

void TimelineOverlayWidget::setTraceDb(TraceDb* traceDb)
{
    if (m_traceDb)
        disconnect(m_traceDb, nullptr, this, nullptr);
    TimelineScrollBar* bar = timelineScrollBar();
    if (bar)
        disconnect(bar, nullptr, this, nullptr);
    m_traceDb = traceDb;
    m_zoomingAgent.reset();
    if (!m_traceDb)
        return;
    m_zoomingAgent = std::make_unique<TimelineZoomingAgent>(
        ZoomingAgent::HorizontalZoom, Qt::LeftButton, &m_traceDb->impl()->applicationSettings().chartAppearancePen());
    fitToParent();
    syncScrollBar();

    if (bar) {
        connect(bar, &TimelineScrollBar::zoomChangeInProgress, this, [this](TimeRange zoom, bool undo) {
            if (!m_traceDb)
                return;
            if (undo) {
                applyHorizontalZoom(m_traceDb, true, zoom.begin, zoom.end);
                return;
            }
            m_traceDb->impl()->setZoom(zoom.begin, zoom.end);
            m_traceDb->impl()->notifyDisplays(TraceDbImpl::ZoomInProgress, QVariant());
        });
        connect(bar, &TimelineScrollBar::zoomChangeAfterMoving, this,
            [this](TimeRange newZoom, TimeRange oldZoom) { pushHorizontalZoom(m_traceDb, true, oldZoom, newZoom); });
    }
    connect(m_traceDb, &TraceDb::drawTimelineZoom, this,
        [this](double start, double end, bool) { drawZoomSlot(start, end); });
    connect(m_traceDb, &TraceDb::drawTimelineSpaceLine, this, &TimelineOverlayWidget::drawTimelineSpaceLineSlot);
    connect(m_traceDb, &TraceDb::clearTimelineOverlayWidget, this, &TimelineOverlayWidget::clearSlot);
    connect(m_traceDb, &TraceDb::showMarkerPosition, this, &TimelineOverlayWidget::showMarkerPositionSlot);
    connect(m_traceDb, &TraceDb::enableMarkerSpots, this, [this] { m_markerSpotsEnabled = true; });
}

void TimelineOverlayWidget::syncScrollBar()
{
    TimelineScrollBar* bar = timelineScrollBar();
    if (!bar || !m_traceDb)
        return;
    const TimeRange& zoom = m_traceDb->impl()->zoom();
    if (bar->zoom() != zoom) {
        bar->setZoom(zoom);
        bar->updateRange();
    }
    const TimeRange traceRange { m_traceDb->context().startTime, m_traceDb->context().stopTime };
    if (bar->traceRange() != traceRange) {
        bar->setTraceRange(traceRange);
        bar->updateRange();
    }
}

TimeScaleTicks TimelineOverlayWidget::timeScaleTicks() const
{
    return m_tickSource ? m_tickSource() : ::timeScaleTicks(this);
}

int TimelineOverlayWidget::drawingHeight() const
{
    return height() - (m_scrollBar ? m_scrollBar->height() : 0);
}

TimelineOverlayWidget::Geometry TimelineOverlayWidget::geometry() const
{
    Geometry geometry;
    const TraceDbImpl* impl = m_traceDb ? m_traceDb->impl() : nullptr;
    geometry.leftInset = impl ? impl->labelWidth() : 0;
    const int rightInset = impl ? impl->labelMargin() : 0;
    const int unused = m_topInset ? 0 : edgeInset;
    geometry.top = m_topInset ? edgeInset : 0;
    geometry.chartWidth = width() - geometry.leftInset - rightInset - unused;
    geometry.clipRight = width() - unused - rightInset + 1;
    return geometry;
}

void TimelineOverlayWidget::fitToParent()
{
    QWidget* parent = parentWidget();
    if (parent && size() != parent->size()) {
        raise();
        resize(parent->size());
    }
    if (m_zoomingAgent)
        m_zoomingAgent->setZoomRect(QRect(QPoint(0, 0), QPoint(width() - 1, drawingHeight() - 1)));
}

void TimelineOverlayWidget::drawZoomSlot(double start, double end)
{
    fitToParent();
    m_showSpan = true;
    m_bandStart = std::min(start, end);
    m_bandEnd = std::max(start, end);
    const TimeRange zoom = m_traceDb ? m_traceDb->impl()->zoom() : TimeRange();
    const double span = zoom.end - zoom.begin;
    const Geometry geometry = this->geometry();
    // A zoom without width, or a chart without room, maps no time to a
    // column: nothing is shown.
    if (!(span > 0.0) || !std::isfinite(span) || geometry.chartWidth <= 0) {
        m_bandVisible = false;
        endMarkerMode();
        update();
        return;
    }
    const double pixelsPerTick = geometry.chartWidth / span;
    const auto column
        = [&](double time) { return overlayColumn(geometry.leftInset + (time - zoom.begin) * pixelsPerTick, width()); };
    m_bandLeft = column(m_bandStart);
    m_bandRight = column(m_bandEnd);
    m_bandVisible = true;
    endMarkerMode();
    update();
}

void TimelineOverlayWidget::endMarkerMode()
{
    m_markerSpotsEnabled = false;
    m_animationTimer.stop();
}

void TimelineOverlayWidget::drawTimelineSpaceLineSlot(int position)
{
    clearSlot();
    m_bandLeft = m_bandRight = position;
    m_bandVisible = true;
    update();
}

void TimelineOverlayWidget::clearSlot()
{
    m_bandVisible = false;
    m_showSpan = false;
    m_markerSpots.clear();
    endMarkerMode();
    update();
}

void TimelineOverlayWidget::showMarkerPositionSlot(QPoint position)
{
    if (!m_markerSpotsEnabled)
        return;
    if (std::any_of(m_markerSpots.cbegin(), m_markerSpots.cend(),
            [&position](const MarkerSpot& spot) { return spot.position == position; }))
        return;
    m_markerSpots.append(MarkerSpot { position, markerSpotLife });
    m_animationTimer.start();
}

void TimelineOverlayWidget::paintEvent(QPaintEvent* event)
{
    (void)event;
    if (!m_traceDb)
        return;
    fitToParent();
    QPainter painter(this);
    if (m_markerSpotsEnabled)
        paintMarkerSpots(painter);
    else if (m_bandVisible)
        paintBand(painter);
}

void TimelineOverlayWidget::paintMarkerSpots(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QBrush(QColor(0, 0, 0, 100)), 1, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(QBrush(m_traceDb->impl()->applicationSettings().chartGradient().gradient));
    for (auto spot = m_markerSpots.begin(); spot != m_markerSpots.end();) {
        const QPoint at = mapFromGlobal(spot->position);
        const int r = spotRadius(spot->life);
        const QPolygon triangle(
            { QPoint(at.x() - r, at.y() - r / 2), QPoint(at.x() + r, at.y() - r / 2), QPoint(at.x(), at.y() + r / 2) });
        painter.drawPolygon(triangle, Qt::OddEvenFill);
        spot->life -= markerSpotFade;
        spot = spot->life < 0 ? m_markerSpots.erase(spot) : spot + 1;
    }
    if (m_markerSpots.isEmpty() && m_animationTimer.isActive())
        clearSlot();
}

void TimelineOverlayWidget::paintBand(QPainter& painter)
{
    const Geometry geometry = this->geometry();
    const int bottom = drawingHeight() - 1;
    const int lineEnd = drawingHeight() - geometry.top;
    const ChartStyle& style = m_traceDb->impl()->applicationSettings().chartAppearancePen();
    if (m_zoomingAgent)
        paintRuler(painter, geometry);
    painter.setPen(style.outlinePen);
    if (m_bandLeft != m_bandRight) {
        painter.setClipRect(QRect(QPoint(geometry.leftInset - 2, geometry.top), QPoint(geometry.clipRight, bottom)));
        painter.fillRect(QRect(QPoint(m_bandLeft, geometry.top), QPoint(m_bandRight - 1, bottom)), style.fillBrush);
        painter.drawLine(m_bandLeft, geometry.top, m_bandLeft, lineEnd);
        painter.drawLine(m_bandRight, geometry.top, m_bandRight, lineEnd);
    } else {
        painter.setClipRect(QRect(QPoint(0, geometry.top), QPoint(geometry.clipRight, bottom)));
        painter.fillRect(QRect(QPoint(0, geometry.top), QPoint(m_bandLeft - 1, bottom)),
            QBrush(style.fillBrush.color().lighter(200), Qt::SolidPattern));
        painter.drawLine(m_bandLeft, geometry.top, m_bandLeft, lineEnd);
    }
    painter.setClipping(false);
}

void TimelineOverlayWidget::paintRuler(QPainter& painter, const Geometry& geometry)
{
    (void)geometry;
    const ApplicationSettings& settings = m_traceDb->impl()->applicationSettings();
    const ChartAppearance& appearance = settings.chartAppearanceFont();
    const ChartStyle& style = settings.chartAppearancePen();
    m_zoomingAgent->setTimelineZoom(m_traceDb->impl()->zoom());

    // The ruler follows the pointer, kept below the label's room at the top.
    const QFontMetrics metrics(appearance.font);
    const int rectHeight = drawingHeight();
    const int pointer = QCursor::pos().y() - mapToGlobal(QPoint(0, 0)).y();
    int y = pointer;
    if (pointer > rectHeight)
        y = rectHeight;
    else if (pointer - (metrics.height() + metrics.descent()) < style.minimumWidth)
        y = metrics.height() + metrics.descent() + style.minimumWidth + 1;
    m_zoomingAgent->setRulerPoints(QPoint(m_bandLeft, y), QPoint(m_bandRight, y));
    if (!m_showSpan)
        return;

    const TimeScaleTicks ticks = timeScaleTicks();
    if (ticks.size() < 2)
        return;
    const double span = (m_bandEnd - m_bandStart) * timeDisplayFactor(m_traceDb);
    const double slack = 0.5 * span / double(qint64(m_bandRight) - m_bandLeft + 1);
    const GeneralSettings& general = m_traceDb->impl()->effectiveSettings().general();
    const QString text = formatValueSpan(
        int(general.timeMode()), general.durationFormat(), niceValueInRange(false, span, span + slack));
    const double tickDistance = double(ticks.back().position - ticks.front().position) / double(ticks.size() - 1);
    m_zoomingAgent->setFont(appearance.font);
    m_zoomingAgent->drawRuler(&painter, tickDistance, appearance.axisPen, text);
}

void drawTimeGrid(
    QPainter* painter, const TraceDb* trace, const QWidget* target, const TimeScaleTicks& ticks, bool minor)
{
    if (!painter || !target)
        return;
    if (trace) {
        const ApplicationSettings& settings = trace->impl()->applicationSettings();
        painter->setPen(
            utils::contrastPen(minor ? settings.minorGridPen() : settings.gridPen(), trace->impl()->backgroundBrush()));
    } else {
        painter->setPen(QPen(target->palette().color(QPalette::Text)));
    }
    for (const TimeScaleTick& tick : ticks) {
        if (tick.position >= 0 && tick.position <= target->width() - 1)
            painter->drawLine(tick.position, 0, tick.position, target->height());
    }
}
