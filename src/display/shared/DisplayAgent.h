#pragma once

#include <QObject>
#include <QPoint>
#include <QString>

class QMouseEvent;
class TraceDb;
class ZoomingAgent;

// The mouse handling all timeline widgets share, between a widget and its
// rubber-band zoom agent: dragging the division line between the label
// column and the chart, moving the trace in time with a Ctrl-drag, and the
// status text with the time under the pointer. It paints nothing; it reports
// through its signals, the trace's signals and the trace's time offset. The
// owner keeps the geometry up to date as its layout changes. The zoom
// agent's area is the chart: the pixel columns that show the trace's zoom.
class DisplayAgent : public QObject {
    Q_OBJECT

public:
    // Pixels on either side of the division line that grab it.
    static constexpr int divisionReach = 3;

    // Neither is owned; both may be null and must outlive the agent.
    explicit DisplayAgent(TraceDb* trace = nullptr, ZoomingAgent* zoomAgent = nullptr, QObject* parent = nullptr);

    void setTrace(TraceDb* trace) { m_trace = trace; }
    TraceDb* trace() const { return m_trace; }
    void setZoomAgent(ZoomingAgent* agent) { m_zoomAgent = agent; }
    ZoomingAgent* zoomAgent() const { return m_zoomAgent; }

    // x of the division line between the label column and the chart.
    void setDivision(int division) { m_division = division; }
    int division() const { return m_division; }
    // Smallest x of the division and of the space line of a time move.
    void setLeftLimit(int limit) { m_leftLimit = limit; }
    int leftLimit() const { return m_leftLimit; }
    // Width kept free at the right edge of the widget.
    void setRightMargin(int margin) { m_rightMargin = margin; }
    int rightMargin() const { return m_rightMargin; }
    void setWidth(int width) { m_width = width; }
    int width() const { return m_width; }

    bool isDivisionDragging() const { return m_divisionDragging; }
    bool isNearDivision() const { return m_nearDivision; }
    bool isOffsetDragging() const { return m_offsetDragging; }
    // Where the time move began and the pointer of the drag under way (the
    // dragged division's x during a division drag).
    int dragStart() const { return m_dragStart; }
    QPoint pointer() const { return m_pointer; }

    // Ends a division drag and the hover of the division, as a double click
    // on the line does; emits changeCursor and repaint when the hover ends.
    void endDivisionInteraction();
    // Ends any drag under way without applying it (the time move, the
    // division drag and the zoom agent's band). True when one was under way;
    // then the trace's overlay is cleared and the cursor, status text and
    // repaint signals are emitted.
    bool cancelDrag();

    // The pixel column of the zoom area that shows time t of the trace's
    // zoom; the area's left edge without a trace, an agent or a non-empty
    // area and zoom. Far outside times land far outside the area, never
    // beyond int.
    int pixelOfTime(double t) const;
    // A round time inside the span that pixel column x of the zoom area
    // covers, in seconds while the trace shows real time, else in ticks; 0
    // without a trace, an agent or a non-empty area.
    double timeAtPixel(int x) const;
    // The time offset a time move from the drag start to pointer x gives:
    // the dragged distance taken in zoom-window time, the zoom area's width
    // being the zoom's span. Both the status text and the release use it.
    // The trace's current offset when the area is empty or the result is
    // not finite.
    double offsetForPointer(int x) const;

    // The owner calls these from its mouse handlers; each sets the event's
    // accepted flag to whether the agent used the event.
    void mousePressed(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);

signals:
    void repaint();
    void changeCursor(Qt::CursorShape shape);
    void changeDivision(int division);
    void showStatusMessage(QString message);

private:
    int dragBoundX(int x) const;
    void setNearDivision(bool near);
    void hoverDivision(const QMouseEvent* event);
    void moveOffsetDrag(const QPoint& position);
    void moveWithoutDrag(QMouseEvent* event);
    // Time t at pixel precision: taken to its pixel column and back.
    double pixelPrecise(double t) const;

    TraceDb* m_trace;
    bool m_divisionDragging = false;
    bool m_nearDivision = false;
    int m_division = 0;
    int m_leftLimit = 0;
    int m_rightMargin = 0;
    int m_width = 0;
    ZoomingAgent* m_zoomAgent;
    int m_dragStart = 0;
    QPoint m_pointer;
    bool m_offsetDragging = false;
};
