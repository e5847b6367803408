#pragma once

#include "settings/TimeRange.h"
#include "widgets/ZoomingAgent.h"

class QWheelEvent;
class TraceDb;

// The rubber-band zoom of the timeline displays: maps the pixel columns of
// the agent's area onto the time range the owner sets (the trace's zoom) and
// reports a finished horizontal drag as a time range. Also zooms the trace
// with the wheel around a point.
class TimelineZoomingAgent : public ZoomingAgent {
    Q_OBJECT

public:
    TimelineZoomingAgent(int mode, int button, const ChartStyle* style = nullptr);

    // The time range the area shows; (0, 0) until set.
    void setTimelineZoom(const TimeRange& zoom) { m_zoom = zoom; }
    const TimeRange& timelineZoom() const { return m_zoom; }

    // The time at the left edge of pixel column x; the right edge of x is
    // the time of x + 1. The zoom's begin for an empty area.
    double timeOfPixel(int x) const;
    // The times of the left edge of x1 and the right edge of x2, each
    // clamped into the zoom.
    TimeRange pixelsToTimeRange(int x1, int x2) const;

    // Zooms the trace around position (0 left edge, 1 right edge of the
    // timeline) by the event's vertical turn: 0.2 of the distance to either
    // edge per standard step, out for a backward turn. Kept inside the
    // trace; not undoable; the displays hear zoom change 1 at once. A
    // position that is not a number, or a result shorter than one time
    // unit, changes nothing.
    static void zoomByWheel(const QWheelEvent& event, TraceDb* trace, double position);
    // The same for a turn given in wheel units (120 a standard step).
    static void zoomByWheelDelta(int angleDelta, TraceDb* trace, double position);

signals:
    // A finished horizontal drag of at least one time unit.
    void changeTimelineZoom(TimeRange zoom);

public slots:
    void changeHorizontalZoomSlot(int x1, int x2);

private:
    TimeRange m_zoom;
};
