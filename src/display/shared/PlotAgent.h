#pragma once

#include <QFontMetrics>
#include <QList>
#include <QObject>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QString>

#include <map>
#include <memory>
#include <utility>

class ApplicationSettings;
class LinearSiScale;
class QPainter;
class QPolygon;
class TraceDb;

// Draws the value side of a chart into a painter its owner supplies: the
// value axis with its labels, grid lines, a zero line, a boxed message and a
// rotated axis title. The owner keeps the data and the time axis; the agent
// keeps the value range, the geometry of one paint and the labels between
// paints, so that labels are laid out again only when the range, the
// message flag, the axis bottom or the font changed.
//
// A paint is begin(), the owner's data drawing, end().
class PlotAgent : public QObject {
    Q_OBJECT
public:
    struct PolylineParameters {
        // Pixels per position unit.
        double xScale = 1.0;
        bool antialiased = false;
        int xOffset = 0;
        // Clip range of x for the stacked steps.
        int xMin = 0;
        int xMax = 0;
    };

    struct PlotLabel {
        // Pixels above the origin.
        int position = 0;
        int textY = 0;
        QString text;
    };

    // Either may be null: without settings the application font and plain
    // pens are used; without a trace there is no label column.
    PlotAgent(ApplicationSettings* settings, TraceDb* trace);
    ~PlotAgent() override;

    // Returns false when there is nothing to paint on (no painter).
    bool begin(
        QPainter* painter, int width, int height, QRect axisRect, bool showMessage, double minimum, double maximum);
    void end();

    virtual int minimumLabelWidth() const;
    virtual void drawLabels(QPainter* painter);
    virtual bool updateLabels();

    void drawZeroLine();
    QList<double> convertNaNValues(const QList<double>& values) const;
    // The nicest value of the pixel row y, for turning a drag into a range.
    double valueForPixel(int y) const;

    // Rounded and saturated into the painter's range.
    static int toPixel(double value);
    // Pixels of the value relative to the origin row (negative is up).
    int valuePixel(double value) const;

    QPen labelPen() const;
    QPen gridPen(bool faint) const;
    QBrush plotBackground() const;

    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    const QList<PlotLabel>& labels() const { return m_labels; }
    const QRect& axisRect() const { return m_axisRect; }
    const QRect& plotRect() const { return m_plotRect; }
    QPoint origin() const { return { m_originX, m_originY }; }
    QPainter* painter() const { return m_painter; }
    int labelColumnWidth() const { return m_labelColumnWidth; }
    const QFontMetrics& fontMetrics() const { return m_fontMetrics; }
    QFont chartFont() const;

    // Pixel column x (relative to the origin) -> smallest and largest y
    // drawn there in this paint.
    const std::map<int, std::pair<int, int>>& columns() const { return m_columns; }
    void recordColumns(const QPolygon& polygon);

    void setXGridPositions(QList<int> positions) { m_xGridPositions = std::move(positions); }
    void setMessage(const QString& message) { m_message = message; }
    void setTitle(const QString& title) { m_title = title; }
    void setNoData(bool noData) { m_noData = noData; }
    void setBaseValue(double value) { m_baseValue = value; }
    double baseValue() const { return m_baseValue; }
    bool labelsDirty() const { return m_labelsDirty; }

private slots:
    void fontChangedSlot();

private:
    bool hasAxisHeight() const { return m_axisRect.bottom() >= m_axisRect.top(); }
    void drawHorizontalGrid(const QPen& pen);
    void drawVerticalGrid(const QPen& pen);
    void drawMessage();
    void drawTitle();

    TraceDb* m_trace;
    ApplicationSettings* m_settings;
    QFontMetrics m_fontMetrics;
    int m_labelColumnWidth = 0;
    bool m_labelsDirty = true;
    double m_minimum = 0.0;
    double m_maximum = 1.0;
    std::map<int, std::pair<int, int>> m_columns;
    double m_baseValue = 0.0;
    int m_width = 0;
    int m_height = 0;
    QRect m_axisRect;
    QRect m_plotRect;
    int m_originX = 0;
    int m_originY = 0;
    QPainter* m_painter = nullptr;
    bool m_showMessage = false;
    QList<int> m_xGridPositions;
    QList<PlotLabel> m_labels;
    std::unique_ptr<LinearSiScale> m_scale;
    double m_valueSpan = 1.0;
    double m_pixelsPerValue = 0.0;
    QString m_message;
    QString m_title;
    bool m_noData = false;
    // What the labels were laid out for.
    int m_lastAxisBottom = 0;
    bool m_hasPainted = false;
};
