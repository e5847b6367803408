#pragma once

#include "display/shared/DisplayWidget.h"
#include "display/shared/PaintCache.h"

#include "query/StateTimelineQuery.h"
#include "query/ThumbnailQuery.h"
#include "query/TransactionManager.h"
#include "settings/TimeRange.h"

#include <QPainterPath>
#include <QPointer>

#include <functional>
#include <optional>

class QDialog;
class HoverEnabledShortcut;
class QMenu;
class QPainter;

// The overview strip of the whole trace with the current zoom window on
// it: a stacked state timeline (or the trace's stored thumbnail) drawn
// once per reply into a cached picture, the window with its two edge
// handles, the time labels and shading of time without data. The window is
// moved, resized, wheeled and reset here; in the normal display every
// gesture ends in one undoable zoom step, in preview mode (the trace
// view's loading strip) the zoom is set directly.
class ZoomMainWidget : public DisplayWidget,
                       public StateTimelineQuery::Receiver,
                       public ThumbnailQuery::Receiver,
                       public PaintCache {
    Q_OBJECT

public:
    // Thumbnail widths beyond this are refused by the server.
    static constexpr unsigned maximumThumbnailWidth = 65'536;

    ZoomMainWidget(DisplaySettings& settings, bool previewMode, QWidget* parent = nullptr);
    ~ZoomMainWidget() override;

    void setTraceDb(TraceDb* traceDb) override;
    void handleChange(int kind, const QVariant& data) override;
    void clearSelection() override { }
    void applySettings() override { }
    void sendTransaction() override;
    QSize minimumSizeHint() const override;

    void receive(StateTimelineData&& data) override;
    void receive(ThumbnailData&& data) override;
    using StateTimelineQuery::Receiver::receive;
    using ThumbnailQuery::Receiver::receive;

    // The request sendTransaction would send now; none while the strip is
    // too small or without a trace. A thumbnail when the strip shows the
    // whole trace or loading progress and the trace may have thumbnails.
    std::optional<Ctp::StateTimeline::ClientRequest> stateTimelineRequest() const;
    std::optional<Ctp::Thumbnail::ClientRequest> thumbnailRequest() const;

    // The strip's length in pixels without the outline at both ends.
    int pixelExtent() const;
    Qt::Orientation orientation() const { return m_orientation; }
    const TimeRange& shownZoom() const { return m_zoom; }
    const TimeRange& range() const { return m_range; }
    double timePerPixel() const { return m_timePerPixel; }
    bool isPreviewMode() const { return m_previewMode; }
    bool showsTraceTimeRange() const { return m_showTraceTimeRange; }
    bool hasStateTimeline() const { return m_stateTimeline.has_value(); }
    bool hasThumbnail() const { return m_thumbnail.has_value(); }
    // Set by the view while the trace loads: the strip then shows the
    // thumbnail up to the loaded time and no window.
    void setLoadingProgress(double loadedUntil);
    void setShowTraceTimeRange(bool show);

    // Rectangles in the strip laid out horizontally (vertical strips are
    // painted rotated): the window's edge handles and its inside.
    QRect beginHandleRect() const;
    QRect endHandleRect() const;
    QRect windowRect() const;

    // The menu the context menu shows; null in preview mode or without a
    // trace. The caller owns it.
    QMenu* createContextMenu();

    void setZoomRange(double begin, double end);
    void resetZoom();
    // "Set Zoom...": the zoom dialog, with the time offset on a compared trace.
    void zoomDialogSlot();
    // Replaces the dialog's exec() in tests.
    void setZoomDialogRunner(std::function<void(QDialog&)> runner) { m_dialogRunner = std::move(runner); }
    void updateRanges();
    void redraw();

signals:
    void zoomChanged(TimeRange zoom);
    // A thumbnail reply was stored and drawn: the trace has one to show.
    void thumbnailShown();

public slots:
    void setOrientation(Qt::Orientation orientation);

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateScale();
    void recomputeTimePerPixel();
    int penWidth() const;
    int length() const;
    int thickness() const;
    // The widget point in the horizontal layout of the strip.
    QPoint toStrip(const QPointF& pos) const;
    double pixelToTime(int pixel) const;
    double toDisplayTime(double t) const;
    QString timeText(double t) const;
    bool acceptsTimeOffset() const;
    TimeRange loadedRange() const;
    TimeRange fullRange() const;
    void updateHover(const QPoint& stripPos);
    void paintCachedPicture();
    // The trace's background over the painter's whole device, no pen.
    void clearPicture(QPainter& painter) const;
    void drawStateTimeline(QPainter& painter) const;
    void drawThumbnail(QPainter& painter) const;
    bool isDragging() const { return m_grabbingBegin || m_grabbingEnd; }

    std::function<void(QDialog&)> m_dialogRunner;
    std::optional<StateTimelineData> m_stateTimeline;
    std::optional<ThumbnailData> m_thumbnail;
    Qt::Orientation m_orientation = Qt::Horizontal;
    TimeRange m_zoom;
    double m_timePerPixel = 0.0;
    double m_grabBeginOffset = 0.0;
    bool m_grabbingBegin = false;
    double m_grabEndOffset = 0.0;
    bool m_grabbingEnd = false;
    int m_offsetDragStart = 0;
    int m_offsetDragCurrent = 0;
    bool m_offsetDragging = false;
    TimeRange m_range;
    bool m_previewMode;
    bool m_showTraceTimeRange;
    QPainterPath m_outsideLabels;
    QPainterPath m_insideLabels;
    HoverEnabledShortcut* m_shortcut;
    bool m_loadingProgress = false;
    double m_loadedUntil = 0.0;
    // Cleared by a failed thumbnail reply: the trace has none to show.
    bool m_thumbnailsAvailable = true;
    std::optional<Ctp::Thumbnail::ClientRequest> m_sentThumbnailRequest;
    QPointer<QObject> m_connectedToolBar;
    TransactionManager m_transactionManager;
};
