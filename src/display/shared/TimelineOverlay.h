#pragma once

#include "display/shared/DisplayAgent.h"
#include "display/shared/TimeScaleTick.h"
#include "display/shared/TimelineZoomingAgent.h"

#include "shared/trace/TraceDb.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>

class QTimer;

// A transparent widget over the chart of one timeline display (the watched
// widget). Through an event filter it turns the chart's mouse, wheel and
// Escape input into what all timelines share: a rubber-band zoom drawn over
// every timeline of the view, a Shift-drag ruler, vertical zoom drags, the
// Ctrl-drag time move (the chart slides under the pointer), dragging the
// division between label column and chart, wheel pan and zoom, and the
// status text with the time under the pointer. It paints the vertical grid
// lines at the time axis's ticks. Input the overlay uses does not reach the
// watched widget; moves and plain vertical wheel turns always do.
class TimelineOverlay : public QWidget {
    Q_OBJECT

public:
    // The time axis's ticks, in the overlay's x.
    using TickSource = std::function<TimeScaleTicks()>;
    // Status text of a vertical zoom drag from start to current.
    using VerticalZoomStatusText = std::function<QString(QPoint start, QPoint current)>;
    // The hover status text made from the position and its time text.
    using PositionStatusText = std::function<QString(QPoint position, QString timeText)>;

    // Lies over chart and watches it.
    explicit TimelineOverlay(QWidget* chart);
    // A child of parent watching watched (for instance a view's viewport).
    TimelineOverlay(QWidget* parent, QWidget* watched);
    ~TimelineOverlay() override;

    void setTraceDb(TraceDb* trace);
    TraceDb* traceDb() const { return m_traceDb; }
    QWidget* watchedWidget() const { return m_widget; }

    // The chart rectangle in the overlay's coordinates: its columns show
    // the trace's zoom; the division is its left edge.
    void setChartArea(const QRect& area);
    const QRect& chartArea() const { return m_chartArea; }
    // The chart area inside the overlay.
    QRect visibleChartArea() const;

    void setTickSource(TickSource source) { m_tickSource = std::move(source); }
    void setDrawBackground(bool draw);
    bool drawsBackground() const { return m_drawBackground; }
    void setVerticalZoomStatusText(VerticalZoomStatusText text) { m_verticalZoomStatusText = std::move(text); }
    void setPositionStatusText(PositionStatusText text) { m_positionStatusText = std::move(text); }

    TimelineZoomingAgent& zoomingAgent() { return m_zoomingAgent; }
    DisplayAgent& displayAgent() { return m_displayAgent; }
    // The chart's picture taken when a time move started; null otherwise.
    const QImage& timeMoveImage() const { return m_timeMoveImage; }

public slots:
    // Trace changes: 0 and 1 (zoom) refresh the zoom the agents map onto, 2
    // (label layout) the division, 8 repaints; others are ignored.
    void displayNotificationSlot(int notification, const QVariant& data);
    // The grid lines with the grid pen over the whole height, into another
    // widget's painter (the owners' own paint code, before their content).
    void drawBackground(QPainter& painter);

signals:
    void resizeLabelColumnToContents();
    void showStatusMessage(QString message);
    void changeVerticalZoom(int y1, int y2);
    void changeCursor(Qt::CursorShape shape);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void connectAgents();
    void applyChartArea();
    void followWatchedGeometry();
    void enableMouseTracking();
    void takeTimeMoveImage();
    void showMoveStatus(QMouseEvent* event);
    void drawGrid(QPainter& painter, const QPen& pen, int top);

    QPointer<TraceDb> m_traceDb;
    QPointer<QWidget> m_widget;
    QRect m_chartArea;
    QImage m_timeMoveImage;
    bool m_drawBackground = true;
    TimelineZoomingAgent m_zoomingAgent;
    DisplayAgent m_displayAgent;
    QTimer* m_childTimer;
    TickSource m_tickSource;
    VerticalZoomStatusText m_verticalZoomStatusText;
    PositionStatusText m_positionStatusText;
};
