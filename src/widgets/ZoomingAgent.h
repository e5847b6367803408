#pragma once

#include "settings/ChartAppearance.h"

#include <QFont>
#include <QObject>
#include <QPoint>
#include <QRect>

class QMouseEvent;
class QPainter;

// Rubber-band zooming for charts. The owner forwards its mouse presses, moves
// and releases, asks the agent to paint into its painter, redraws what
// `repaint` names, and turns the finished drag that the zoom signals report
// (pixels of the owner) into its own zoom. The agent knows nothing of time or
// data. `drawRuler` paints a chosen horizontal range with a measuring scale.
//
// The style's fields serve as: outlinePen the band's edges, fillBrush its
// fill, minimumWidth the space below the ruler's label, pen the ruler's
// ticks, gradient and highlightPen the ruler label's fill and frame.
class ZoomingAgent : public QObject {
    Q_OBJECT
public:
    enum ZoomMode { HorizontalZoom = 1, VerticalZoom = 2, RectangularZoom = 3, AutomaticZoom = 4 };

    // A mode outside ZoomMode makes the agent inert. The style is not owned
    // and must outlive the agent; null uses a default style.
    ZoomingAgent(int mode, int button, const ChartStyle* style = nullptr);

    void setZoomMode(int mode);
    int zoomMode() const { return m_mode; }
    // The direction of a drag started with Shift held (a ruler: it shows
    // its band and zooms nothing); the zoom mode until set. Automatic zoom
    // turns Shift-drags off.
    void setShiftZoomMode(int mode) { m_shiftMode = mode; }
    int shiftZoomMode() const { return m_shiftMode; }
    // Presses outside the area start nothing; a drag is clamped into it.
    void setArea(const QRect& area);
    const QRect& area() const { return m_area; }
    // Bands span this rectangle's height or width; repaints name it.
    void setZoomRect(const QRect& rect);
    void setDrawingStyle(const ChartStyle* style);
    void cancelDrag();
    // Pixel size of one unit in x and in y; a drag keeps their aspect. 0 in
    // either turns the lock off.
    void setAspectRatio(double unitX, double unitY);
    // The range that drawRuler draws, set by an owner that chose it elsewhere.
    void setRulerPoints(const QPoint& start, const QPoint& end);
    void setFont(const QFont& font) { m_font = font; }

    // The selection during a drag, else the null rectangle.
    QRect dragRect() const;
    // The mode a drag in progress zooms in.
    int zoomDirection() const;
    bool isDragging() const { return m_dragging; }
    // Where the drag under way started.
    QPoint dragStart() const { return m_startPoint; }
    // The drag under way was started with Shift: a ruler.
    bool isRulerDrag() const { return m_shiftPressed; }

    // Each sets the event's accepted flag: true when what the agent shows
    // changed, false when the owner may handle the event itself.
    void mousePressed(QMouseEvent* event);
    void mouseMoved(QMouseEvent* event);
    void mouseReleased(QMouseEvent* event);

    void draw(QPainter* painter) const;
    void drawRuler(QPainter* painter, double tickSpacing, const QPen& textPen, const QString& label) const;

signals:
    void repaint(QRect rect);
    void changeHorizontalZoom(int x1, int x2);
    void changeVerticalZoom(int y1, int y2);
    void changeRectangularZoom(int x1, int y1, int x2, int y2);

private:
    void clearDrag();
    void cancelWithRepaint(QMouseEvent* event);
    QPoint clampedIntoArea(const QPoint& point) const;
    void repaintChange(const QPoint& oldPoint);
    void lockAspect();
    // Whether a drag from the start to the point counts as vertical.
    bool verticalTowards(const QPoint& point) const;

    QPoint m_startPoint;
    QPoint m_currentPoint;
    QRect m_area;
    QRect m_zoomRect;
    ChartStyle m_defaultStyle;
    const ChartStyle* m_style = &m_defaultStyle;
    QFont m_font;
    int m_mode;
    int m_shiftMode;
    bool m_shiftPressed = false;
    int m_button;
    bool m_pressed = false;
    bool m_dragging = false;
    double m_aspectX = 0.0;
    double m_aspectY = 0.0;
};
