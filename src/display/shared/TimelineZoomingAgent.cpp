#include "display/shared/TimelineZoomingAgent.h"

#include "shared/trace/TraceDb.h"

#include <QWheelEvent>

#include <algorithm>
#include <cmath>

TimelineZoomingAgent::TimelineZoomingAgent(int mode, int button, const ChartStyle* style)
    : ZoomingAgent(mode, button, style)
{
    connect(this, &ZoomingAgent::changeHorizontalZoom, this, &TimelineZoomingAgent::changeHorizontalZoomSlot);
}

double TimelineZoomingAgent::timeOfPixel(int x) const
{
    const QRect& a = area();
    // Counted in double: a full-width int area would overflow the pixel count.
    const double pixels = static_cast<double>(a.right()) - a.left() + 1.0;
    if (!(pixels > 0.0))
        return m_zoom.begin;
    return m_zoom.begin + (static_cast<double>(x) - a.left()) * (m_zoom.end - m_zoom.begin) / pixels;
}

TimeRange TimelineZoomingAgent::pixelsToTimeRange(int x1, int x2) const
{
    const double lo = std::min(m_zoom.begin, m_zoom.end);
    const double hi = std::max(m_zoom.begin, m_zoom.end);
    const double t1 = std::clamp(timeOfPixel(x1), lo, hi);
    const double t2 = std::clamp(timeOfPixel(x2 + 1), lo, hi);
    return { t1, t2 };
}

void TimelineZoomingAgent::changeHorizontalZoomSlot(int x1, int x2)
{
    const TimeRange range = pixelsToTimeRange(x1, x2);
    if (range.end - range.begin >= 1.0)
        emit changeTimelineZoom(range);
}

void TimelineZoomingAgent::zoomByWheel(const QWheelEvent& event, TraceDb* trace, double position)
{
    zoomByWheelDelta(event.angleDelta().y(), trace, position);
}

void TimelineZoomingAgent::zoomByWheelDelta(int angleDelta, TraceDb* trace, double position)
{
    if (!trace || !std::isfinite(position))
        return;
    const TimeRange zoom = trace->impl()->zoom();
    const double anchor = std::clamp(zoom.begin + position * (zoom.end - zoom.begin), zoom.begin, zoom.end);
    const double g = angleDelta * 0.2 / 120.0;
    const double begin = zoom.begin + (anchor - zoom.begin) * g;
    const double end = zoom.end - (zoom.end - anchor) * g;
    if (!std::isfinite(begin) || !std::isfinite(end))
        return;
    const TimeRange next = TraceDbImpl::clampedZoom(trace->context(), begin, end);
    if (!(next.end - next.begin > 1.0) || next == zoom)
        return;
    trace->impl()->setZoom(next.begin, next.end);
    trace->impl()->notifyDisplays(TraceDbImpl::ZoomInProgress, QVariant(), true);
}
