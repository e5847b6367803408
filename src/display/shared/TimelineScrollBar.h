#pragma once

#include "settings/TimeRange.h"
#include "widgets/HighPrecisionScrollBar.h"

// The horizontal time scroll bar under the timelines of a view. The slider
// is the zoom window inside the trace's time range: its length is the
// zoom's length and its position the zoom's begin. The owner writes the
// trace range and the zoom and calls updateRange; that never announces a
// zoom change, so keeping the bar in step cannot feed back into the trace.
// Only moves of the user are announced: each step while it happens, and a
// finished drag once more with the zoom before it, for one undo step.
class TimelineScrollBar : public HighPrecisionScrollBar {
    Q_OBJECT
public:
    explicit TimelineScrollBar(QWidget* parent = nullptr);

    const TimeRange& traceRange() const { return m_traceRange; }
    const TimeRange& zoom() const { return m_zoom; }
    void setTraceRange(const TimeRange& range) { m_traceRange = range; }
    void setZoom(const TimeRange& zoom) { m_zoom = zoom; }

    // Brings the slider in line with the trace range and the zoom.
    void updateRange();

signals:
    void zoomChangeInProgress(TimeRange zoom, bool undo);
    void zoomChangeAfterMoving(TimeRange newZoom, TimeRange oldZoom);

private:
    void valueMoved(double value);
    bool isSliderDown() const;

    TimeRange m_traceRange;
    TimeRange m_zoom;
    TimeRange m_zoomBeforeMove;
    bool m_updating = false;
};
