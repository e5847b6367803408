#pragma once

#include "display/shared/ColorScaleMapping.h"
#include "settings/ColorGradient.h"

#include <QFontMetrics>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class BaseLinearScale;
class ColorScaleSettings;
class InfoItem;
class QTimer;
class TraceDb;

// One labelled tick of a colour scale, in pixels along the strip.
struct ColorScaleTick {
    // Horizontal: the label's left x; vertical: its baseline y plus 1.
    int position = 0;
    // Horizontal: the label's width; vertical: the label height.
    int extent = 0;
    int tick = 0;
    QString text;
};

// One bar of a colour scale's value distribution.
struct DistributionBar {
    double lower = 0.0;
    double upper = 0.0;
    double value = 0.0;
    // In the 36-pixel distribution area, x from the strip's left edge.
    QRect rect;
};

// The legend of a metric-coloured display: a strip with the gradient of a
// colour scale's settings over the value range, tick labels, two markers that
// bound the visible (coloured) range and, horizontally, the value
// distribution above it. The markers, the range between them and the
// distribution bars can be dragged; a change of the visible range is written
// back into the settings after a pause of a second or at release, so every
// view of the same settings follows. The owners colour their own items with
// colorAt or getColorizer, so legend and chart agree.
class ColorScale : public QWidget {
    Q_OBJECT

public:
    using Range = std::pair<double, double>;
    // What the values are: numbers with decimal prefixes, bytes, times.
    enum ValueKind { PlainValues = 0, BinaryValues = 1, TimeValues = 2 };
    static constexpr int distributionHeight = 36;
    static constexpr int updateDelay = 1000;

    ColorScale(Qt::Orientation orientation, QPointer<ColorScaleSettings> settings, QWidget* parent = nullptr);
    ~ColorScale() override;

    // Binds the trace (null only unbinds); nothing is painted without one.
    void setTraceDb(TraceDb* traceDb);
    QColor colorAt(double value) const;
    ColorGradient colorGradient() const;
    // A colour function fixed to the gradient, visible range and special
    // colours of now: it holds no pointer and may be used on any thread.
    std::function<QColor(double)> getColorizer() const;
    bool showsValueDistribution() const;

    void setValueKind(int kind) { m_valueKind = kind; }
    int valueKind() const { return m_valueKind; }
    void setScaleStep(double step) { m_scaleStep = step; }
    double scaleStep() const { return m_scaleStep; }
    void setTitle(const QString& title);
    const QString& title() const { return m_title; }
    // Replaces the tick scale for the value kind; owners call it when the
    // kind, the unit or the step changed.
    void rebuildScale(const QString& unit, double step);
    // Bin counts over equal-width bins of range; non-finite or negative
    // counts read as 0.
    void setValueDistribution(Range range, std::vector<double> histogram);
    void updateValueDistribution();

    const Range& valueRange() const { return m_valueRange; }
    const Range& visibleRange() const { return m_visibleRange; }
    const QList<ColorScaleTick>& ticks() const { return m_ticks; }
    const std::vector<DistributionBar>& bars() const { return m_bars; }
    const QRect& barRect() const { return m_barRect; }
    int barThickness() const { return m_barThickness; }
    int selectedBar() const { return m_selectedBar; }
    int maxLabelWidth() const { return m_maxLabelWidth; }
    Qt::Orientation orientation() const { return m_orientation; }
    const QPointer<ColorScaleSettings>& settings() const { return m_settings; }

    QSize minimumSizeHint() const override;

signals:
    // The receiver owns the items.
    void updateContext(QList<InfoItem*> items);
    void visibleRangeChanged(ColorScale::Range newRange);
    void minimumSizeChanged(QSize newSize);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void timeModeChanged();
    void updateTimerSlot();
    void applyHistogramRangeClicked();
    void updateFont();

private:
    bool isHorizontal() const { return m_orientation == Qt::Horizontal; }
    bool usesCustomRange() const;
    void updateGradientImage();
    void updateLayout();
    // Steps 3 and 4 of the layout: the strip and, when it moved, the ranges.
    bool updateStrip();
    void updateRange();
    void updateVisibleRange();
    void updateScale(bool again);
    // Pixels of the strip's length and the pixel of a value along it.
    int stripLength() const;
    int pixelOf(double value) const;
    double valueAtPixel(double pixel) const;
    double axisCoordinate(const QPointF& position) const;
    QRect markerZone() const;
    bool inDistributionArea(const QPointF& position) const;
    void hoverAt(const QPointF& position);
    void clearHover();
    void dragTo(const QPointF& position);
    void emitBarContext(int bar);
    QBrush backgroundBrush() const;
    QFont chartFont() const;
    void drawHorizontal(QPainter* painter) const;
    void drawVertical(QPainter* painter) const;

    QPointer<ColorScaleSettings> m_settings;
    Range m_valueRange { 0.0, 1.0 };
    Range m_visibleRange { 0.0, 1.0 };
    QRect m_barRect;
    QSize m_lastSize { -1, -1 };
    std::unique_ptr<BaseLinearScale> m_scale;
    QList<ColorScaleTick> m_ticks;
    QImage m_gradientImage;
    QFontMetrics m_fontMetrics;
    std::vector<DistributionBar> m_bars;
    Range m_histogramRange { 0.0, 0.0 };
    std::vector<double> m_histogram;
    int m_hoveredBar = -1;
    int m_pressedBar = -1;
    int m_selectedBar = -1;
    bool m_selectingBars = false;
    QPointer<TraceDb> m_traceDb;
    // Connections to the bound trace's settings, made once per trace.
    QList<QMetaObject::Connection> m_traceConnections;
    Qt::Orientation m_orientation;
    int m_valueKind = PlainValues;
    double m_scaleStep = 0.0;
    int m_barThickness = 0;
    int m_maxLabelWidth = 0;
    int m_labelHeight = 0;
    QString m_title;
    bool m_hoverLower = false;
    bool m_hoverUpper = false;
    QPoint m_pressPos;
    Qt::MouseButton m_pressButton = Qt::NoButton;
    bool m_dragging = false;
    bool m_overBar = false;
    QPoint m_dragPos;
    QTimer* m_updateTimer = nullptr;
};
