#pragma once

#include "display/shared/DisplayWidget.h"
#include "display/shared/TimeScaleTickSource.h"
#include "display/shared/TimelineOverlay.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class BaseLinearScale;
class HoverEnabledShortcut;
class QAction;
class QDialog;
class QMenu;
class TimeScaleDisplaySettings;

// The time axis of a trace view: a thin strip with a label and a grid mark per tick of the current zoom window,
// aligned with the timelines' chart area (same label column and right margin). It offers the time zoom controls:
// Ctrl+R while the pointer is over it and "Reset Zoom" show the whole trace, "Set Zoom..." opens the zoom dialog,
// and "Force Offset Mode" labels the ticks as a base time plus offsets. The other timelines of the view read its
// ticks for their grid lines.
class TimeScaleMainWidget : public DisplayWidget, public TimeScaleTickSource {
    Q_OBJECT

public:
    // The at most examined ticks of one computation.
    static constexpr int maxTicks = 1000;
    // Pixels between the end of the base label and the first offset label.
    static constexpr int baseLabelGap = 20;

    // A tick with the left edge of its label.
    struct PlacedTick {
        int labelLeft = 0;
        TimeScaleTick tick;

        friend bool operator==(const PlacedTick&, const PlacedTick&) = default;
    };

    // The settings belong to the display and outlive the widget.
    explicit TimeScaleMainWidget(TimeScaleDisplaySettings& settings, QWidget* parent = nullptr);
    ~TimeScaleMainWidget() override;

    void handleChange(int kind, const QVariant& data) override;
    void setTraceDb(TraceDb* traceDb) override;
    int requestedLabelWidth() const override { return m_requestedLabelWidth; }
    void clearSelection() override { }
    void applySettings() override { updateTimeScale(); }
    void sendTransaction() override { }

    TimeScaleTicks timeScaleTicks() const override;
    const std::vector<PlacedTick>& placedTicks() const { return m_ticks; }

    // Pixel column of a trace time (ticks) on the current axis, and back; the same mapping the timelines' charts
    // use. Far times are clamped before the conversion to int.
    int positionOf(double time) const;
    double timeAt(double x) const;

    TimelineOverlay* overlay() const { return m_overlay; }
    QAction* resetAction() const { return m_resetAction; }
    QAction* setZoomAction() const { return m_setZoomAction; }
    // The context menu (a child of the widget, deleted when closed by the caller): "Set Zoom...", "Reset Zoom" and
    // the submenu "Options" with "Force Offset Mode".
    QMenu* createContextMenu();

    // Recomputes the ticks; repaints and tells the displays of the view (change code 8) only when they changed.
    void updateTimeScale();
    // A scale for the trace's time mode, then the ticks.
    void rebuildScale();

    // Answers the zoom dialog instead of running it; for tests.
    void setZoomDialogRunner(std::function<void(QDialog&)> runner) { m_dialogRunner = std::move(runner); }

public slots:
    void resetSlot();
    void fontChangedSlot();
    void zoomDialogSlot();
    void zoomApplySlot(double left, double right);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void computeTicks();
    void placePlainLabels(const QFontMetrics& metrics, int left, int right, double end);
    void placeOffsetLabels(const QFontMetrics& metrics, int left, int right, double end);
    void requestWiderLabelColumn();
    void announceTicks();
    void setOffsetMode(bool on);
    void updateChartArea();
    QFont chartFont() const;

    bool m_firstResize = true;
    std::vector<PlacedTick> m_ticks;
    TimeScaleDisplaySettings* m_settings;
    std::unique_ptr<BaseLinearScale> m_scale;
    int m_requestedLabelWidth = 0;
    // The chart position of the current computation: x(v) = (v - m_begin) * m_pixelsPerUnit + m_left.
    double m_begin = 0.0;
    double m_pixelsPerUnit = 0.0;
    int m_left = 0;
    // Covers the chart area and carries the rubber-band zoom (horizontal only).
    QPointer<TimelineOverlay> m_overlay;
    HoverEnabledShortcut* m_resetShortcut;
    QPointer<QAction> m_resetAction;
    QPointer<QAction> m_setZoomAction;
    std::function<void(QDialog&)> m_dialogRunner;
};
