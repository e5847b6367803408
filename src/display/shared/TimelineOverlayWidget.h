#pragma once

#include "display/shared/TimeScaleTick.h"

#include <QList>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QPainter;
class TimelineScrollBar;
class TimelineZoomingAgent;
class TraceDb;

// A transparent widget over all timelines of an area (the timeline
// container, or one undocked timeline) that draws what concerns their
// shared time axis: the zoom band the trace announces with a ruler of its
// length, the space line with the region to its left shaded, and short
// animated marker spots. It also ties the area's time scroll bar to the
// trace's zoom, a finished drag as one undo step. It never takes mouse
// input: every mouse event goes to the displays below.
class TimelineOverlayWidget : public QWidget {
    Q_OBJECT

public:
    // Where the time axis's current ticks come from; without one, the time
    // axis of the view that shows the overlay.
    using TickSource = std::function<TimeScaleTicks()>;

    // The space the standalone geometry keeps above the band, and the
    // container geometry at the right of the time mapping.
    static constexpr int edgeInset = 12;
    static constexpr int markerSpotLife = 100;
    static constexpr int markerSpotFade = 10;
    static constexpr int animationInterval = 50;

    TimelineOverlayWidget(QWidget* scrollBar, QWidget* parent);
    ~TimelineOverlayWidget() override;

    // Binds the overlay and the scroll bar to a trace; null unbinds.
    void setTraceDb(TraceDb* traceDb);
    TraceDb* traceDb() const { return m_traceDb; }
    // Set for an overlay over a single undocked timeline.
    void setTopInset(bool topInset) { m_topInset = topInset; }
    bool hasTopInset() const { return m_topInset; }
    void setTickSource(TickSource source) { m_tickSource = std::move(source); }
    TimeScaleTicks timeScaleTicks() const;

    // Copies the trace's zoom and time range into the scroll bar where they
    // differ; the bar announces nothing for it.
    void syncScrollBar();

    TimelineZoomingAgent* zoomingAgent() const { return m_zoomingAgent.get(); }
    bool isBandVisible() const { return m_bandVisible; }
    bool showsSpan() const { return m_showSpan; }
    int bandLeft() const { return m_bandLeft; }
    int bandRight() const { return m_bandRight; }
    double bandStart() const { return m_bandStart; }
    double bandEnd() const { return m_bandEnd; }
    bool markerSpotsEnabled() const { return m_markerSpotsEnabled; }
    qsizetype markerSpotCount() const { return m_markerSpots.size(); }
    bool isAnimating() const { return m_animationTimer.isActive(); }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void drawZoomSlot(double start, double end);
    void drawTimelineSpaceLineSlot(int position);
    void showMarkerPositionSlot(QPoint position);
    void clearSlot();

private:
    struct MarkerSpot {
        QPoint position;
        int life = markerSpotLife;
    };
    struct Geometry {
        int top = 0;
        int chartWidth = 0;
        int clipRight = 0;
        int leftInset = 0;
    };

    TimelineScrollBar* timelineScrollBar() const;
    int drawingHeight() const;
    Geometry geometry() const;
    void fitToParent();
    void endMarkerMode();
    void paintMarkerSpots(QPainter& painter);
    void paintBand(QPainter& painter);
    void paintRuler(QPainter& painter, const Geometry& geometry);

    TraceDb* m_traceDb = nullptr;
    std::unique_ptr<TimelineZoomingAgent> m_zoomingAgent;
    int m_bandLeft = 0;
    int m_bandRight = 0;
    bool m_bandVisible = false;
    bool m_showSpan = false;
    bool m_topInset = false;
    double m_bandStart = 0.0;
    double m_bandEnd = 0.0;
    QWidget* m_scrollBar;
    QList<MarkerSpot> m_markerSpots;
    QTimer m_animationTimer;
    bool m_markerSpotsEnabled = false;
    TickSource m_tickSource;
};

// Vertical grid lines under the time axis's ticks across target: the
// trace's grid pen (or minor grid pen) made to contrast with its
// background; without a trace a pen of the target's text colour.
void drawTimeGrid(
    QPainter* painter, const TraceDb* trace, const QWidget* target, const TimeScaleTicks& ticks, bool minor);
