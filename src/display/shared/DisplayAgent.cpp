#include "display/shared/DisplayAgent.h"

#include "display/shared/TimelineZoomingAgent.h"
#include "display/shared/TraceAccessors.h"

#include "shared/formatting/ValueFormatting.h"
#include "shared/trace/TraceDb.h"
#include "widgets/ZoomingAgent.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

// Pixel columns far outside any screen, yet safely inside int.
constexpr double farPixel = std::numeric_limits<int>::max() / 4.0;

double areaPixels(const QRect& area)
{
    return static_cast<double>(area.right()) - area.left() + 1.0;
}

// The roundest value inside [lo, hi]: the shared nice value when it lies
// inside, else the first multiple of the largest of 10, 5, 2.5 and 1 times a
// power of ten that has one there (1 times the power at or below the span
// always has).
double roundValueInside(double lo, double hi)
{
    const double nice = niceValueInRange(false, lo, hi);
    if (nice >= lo && nice <= hi)
        return nice;
    const double power = std::pow(10.0, std::floor(std::log10(hi - lo)));
    for (const double step : { 10.0, 5.0, 2.5, 1.0 }) {
        const double candidate = std::ceil(lo / (step * power)) * step * power;
        if (candidate <= hi)
            return candidate;
    }
    return lo;
}

} // namespace

DisplayAgent::DisplayAgent(TraceDb* trace, ZoomingAgent* zoomAgent, QObject* parent)
    : QObject(parent)
    , m_trace(trace)
    , m_zoomAgent(zoomAgent)
{
}

int DisplayAgent::pixelOfTime(double t) const
{
    if (!m_zoomAgent)
        return 0;
    const QRect& area = m_zoomAgent->area();
    if (!m_trace)
        return area.left();
    const TimeRange& zoom = m_trace->impl()->zoom();
    const double pixels = areaPixels(area);
    const double span = zoom.end - zoom.begin;
    if (!(pixels > 0.0) || !(span > 0.0))
        return area.left();
    const double x = (t - zoom.begin) * pixels / span;
    if (std::isnan(x))
        return area.left();
    return area.left() + static_cast<int>(std::clamp(x, -farPixel, farPixel));
}

double DisplayAgent::timeAtPixel(int x) const
{
    if (!m_trace || !m_zoomAgent)
        return 0.0;
    const QRect& area = m_zoomAgent->area();
    const double pixels = areaPixels(area);
    if (!(pixels > 0.0))
        return 0.0;
    const TimeRange& zoom = m_trace->impl()->zoom();
    const double perPixel = (zoom.end - zoom.begin) / pixels;
    const double factor = timeDisplayFactor(m_trace);
    const double lo = (zoom.begin + (static_cast<double>(x) - area.left()) * perPixel) * factor;
    const double hi = lo + perPixel * factor;
    if (!std::isfinite(lo) || !std::isfinite(hi))
        return 0.0;
    if (hi == lo)
        return lo;
    return roundValueInside(std::min(lo, hi), std::max(lo, hi));
}

double DisplayAgent::offsetForPointer(int x) const
{
    if (!m_trace)
        return 0.0;
    const double offset = m_trace->context().timeOffset;
    if (!m_zoomAgent)
        return offset;
    const double pixels = areaPixels(m_zoomAgent->area());
    if (!(pixels > 0.0))
        return offset;
    const TimeRange& zoom = m_trace->impl()->zoom();
    const double next = offset + (static_cast<double>(x) - m_dragStart) * (zoom.end - zoom.begin) / pixels;
    return std::isfinite(next) ? next : offset;
}

double DisplayAgent::pixelPrecise(double t) const
{
    if (!m_zoomAgent || !m_trace)
        return t;
    const QRect& area = m_zoomAgent->area();
    const double pixels = areaPixels(area);
    const TimeRange& zoom = m_trace->impl()->zoom();
    if (!(pixels > 0.0) || !(zoom.end > zoom.begin))
        return t;
    const double perPixel = (zoom.end - zoom.begin) / pixels;
    const double column = std::clamp(std::trunc(t / perPixel), -farPixel, farPixel);
    return column * perPixel;
}

int DisplayAgent::dragBoundX(int x) const
{
    const int hi = std::max(m_leftLimit, m_width - m_rightMargin);
    return std::clamp(x, m_leftLimit, hi);
}

void DisplayAgent::setNearDivision(bool near)
{
    if (near == m_nearDivision)
        return;
    m_nearDivision = near;
    emit changeCursor(near ? Qt::SplitHCursor : Qt::ArrowCursor);
    emit repaint();
}

void DisplayAgent::endDivisionInteraction()
{
    m_divisionDragging = false;
    setNearDivision(false);
}

bool DisplayAgent::cancelDrag()
{
    const bool active = m_offsetDragging || m_divisionDragging || (m_zoomAgent && m_zoomAgent->isDragging());
    m_offsetDragging = false;
    m_divisionDragging = false;
    if (m_zoomAgent)
        m_zoomAgent->cancelDrag();
    if (!active)
        return false;
    if (m_trace)
        emit m_trace->clearTimelineOverlayWidget();
    emit changeCursor(Qt::ArrowCursor);
    emit showStatusMessage(QString());
    emit repaint();
    return true;
}

void DisplayAgent::mousePressed(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    if (event->button() == Qt::LeftButton && event->modifiers() == Qt::ControlModifier) {
        m_dragStart = position.x();
        m_pointer = position;
        if (!m_offsetDragging) {
            m_offsetDragging = true;
            emit changeCursor(Qt::ClosedHandCursor);
            emit repaint();
        }
        event->setAccepted(true);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        if (m_nearDivision) {
            m_divisionDragging = true;
            m_pointer = QPoint(dragBoundX(position.x()), position.y());
            event->setAccepted(true);
            return;
        }
        if (!m_zoomAgent) {
            event->setAccepted(false);
            return;
        }
        m_zoomAgent->mousePressed(event);
        return;
    }
    if (m_nearDivision) {
        m_nearDivision = false;
        emit changeCursor(Qt::ArrowCursor);
        emit repaint();
    }
    if (m_zoomAgent)
        m_zoomAgent->mousePressed(event);
    event->setAccepted(false);
}

void DisplayAgent::hoverDivision(const QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    setNearDivision(std::abs(x - m_division) <= divisionReach && event->modifiers() == Qt::NoModifier);
}

void DisplayAgent::moveOffsetDrag(const QPoint& position)
{
    if (position != m_pointer) {
        m_pointer = position;
        emit repaint();
    }
    if (!m_trace || !m_zoomAgent) {
        emit showStatusMessage(QString());
        return;
    }
    emit m_trace->drawTimelineSpaceLine(dragBoundX(m_pointer.x()));
    const double offset = m_trace->context().timeOffset;
    const double next = pixelPrecise(offsetForPointer(m_pointer.x()));
    const double difference = pixelPrecise(offsetForPointer(m_pointer.x()) - offset);
    const QString sign = difference > 0.0 ? QStringLiteral("+") : QString();
    emit showStatusMessage(
        QStringLiteral("%1 (%2)").arg(traceTimeText(*m_trace, next), sign + traceTimeText(*m_trace, difference)));
}

void DisplayAgent::moveWithoutDrag(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    m_zoomAgent->mouseMoved(event);
    if (event->isAccepted() && m_zoomAgent->isDragging()) {
        emit repaint();
        auto* timeline = qobject_cast<TimelineZoomingAgent*>(m_zoomAgent);
        if (m_trace && timeline && m_zoomAgent->zoomDirection() == ZoomingAgent::HorizontalZoom) {
            const QRect band = m_zoomAgent->dragRect();
            const TimeRange range = timeline->pixelsToTimeRange(band.left(), band.right());
            emit showStatusMessage(traceTimeRangeText(*m_trace, range.begin, range.end));
        } else {
            emit showStatusMessage(QString());
        }
    } else if (m_trace && m_zoomAgent->area().contains(position.x(), m_zoomAgent->area().top())) {
        emit showStatusMessage(traceDisplayedValueText(*m_trace, timeAtPixel(position.x())));
    } else {
        emit showStatusMessage(QString());
    }
    hoverDivision(event);
}

void DisplayAgent::mouseMoved(QMouseEvent* event)
{
    const QPoint position = event->position().toPoint();
    if (m_offsetDragging) {
        moveOffsetDrag(position);
        return;
    }
    if (m_divisionDragging) {
        const QPoint next(dragBoundX(position.x()), position.y());
        if (next != m_pointer) {
            m_pointer = next;
            emit repaint();
        }
        return;
    }
    if (!m_zoomAgent) {
        event->setAccepted(false);
        hoverDivision(event);
        return;
    }
    moveWithoutDrag(event);
}

void DisplayAgent::mouseReleased(QMouseEvent* event)
{
    if (m_offsetDragging) {
        m_offsetDragging = false;
        if (event->button() != Qt::LeftButton) {
            emit changeCursor(Qt::ArrowCursor);
            emit repaint();
            event->setAccepted(false);
            return;
        }
        if (m_trace && m_pointer.x() != m_dragStart) {
            const double next = offsetForPointer(m_pointer.x());
            if (next != m_trace->context().timeOffset)
                m_trace->setTimeOffset(next);
        }
        emit changeCursor(Qt::ArrowCursor);
        emit repaint();
        emit showStatusMessage(QString());
        emit repaint();
        event->setAccepted(true);
        return;
    }
    if (m_divisionDragging) {
        m_divisionDragging = false;
        emit changeDivision(m_pointer.x());
        const int x = event->position().toPoint().x();
        setNearDivision(std::abs(x - m_pointer.x()) < 5);
        emit repaint();
        event->setAccepted(true);
        return;
    }
    if (!m_zoomAgent) {
        event->setAccepted(false);
        return;
    }
    m_zoomAgent->mouseReleased(event);
    if (event->isAccepted()) {
        if (m_trace)
            emit m_trace->clearTimelineOverlayWidget();
        emit changeCursor(Qt::ArrowCursor);
        emit repaint();
    }
}
