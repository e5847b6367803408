#include "display/shared/TimelineScrollBar.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <cmath>

TimelineScrollBar::TimelineScrollBar(QWidget* parent)
    : HighPrecisionScrollBar(Qt::Horizontal, parent)
{
    connect(this, &HighPrecisionScrollBar::valueChanged, this, &TimelineScrollBar::valueMoved);
    if (m_scrollBar) {
        connect(m_scrollBar, &QAbstractSlider::sliderPressed, this, [this] { m_zoomBeforeMove = m_zoom; });
        connect(m_scrollBar, &QAbstractSlider::sliderReleased, this,
            [this] { emit zoomChangeAfterMoving(m_zoom, m_zoomBeforeMove); });
    }
    updateRange();
}

bool TimelineScrollBar::isSliderDown() const
{
    return m_scrollBar && m_scrollBar->isSliderDown();
}

void TimelineScrollBar::updateRange()
{
    // Setting the range clamps the value; that is no move of the user and
    // must not become a zoom of the trace.
    const QScopedValueRollback<bool> updating(m_updating, true);
    // A drag keeps the zoom it started from, so its undo step spans it all.
    if (!isSliderDown())
        m_zoomBeforeMove = m_zoom;
    const double traceSpan = m_traceRange.end - m_traceRange.begin;
    const double zoomSpan = m_zoom.end - m_zoom.begin;
    if (std::isfinite(traceSpan) && std::isfinite(zoomSpan) && zoomSpan < traceSpan) {
        setRange(0.0, traceSpan - std::max(zoomSpan, 0.0));
        setPageStep(zoomSpan);
        setSingleStep(zoomSpan / 10.0);
        setValue(m_zoom.begin - m_traceRange.begin);
    } else {
        setRange(0.0, 0.0);
        setValue(0.0);
    }
}

void TimelineScrollBar::valueMoved(double value)
{
    if (m_updating)
        return;
    const double span = m_zoom.end - m_zoom.begin;
    const auto inTrace = [this](double time) { return std::min(std::max(time, m_traceRange.begin), m_traceRange.end); };
    // Each end is clamped on its own: at the trace's end the window
    // shortens rather than leaving the trace.
    m_zoom = { inTrace(m_traceRange.begin + value), inTrace(m_traceRange.begin + value + span) };
    emit zoomChangeInProgress(m_zoom, false);
}
