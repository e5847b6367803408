#pragma once

#include <QBrush>
#include <QColor>
#include <QWidget>

// A small clickable colour field for dialogs and tree rows. A click emits `clicked`; the owner opens the colour
// dialog and calls `setColor`. Transparent colours are drawn over a checkerboard.
class TreeColorWidget : public QWidget {
    Q_OBJECT
public:
    TreeColorWidget(const QColor& color, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QColor color() const { return m_brush.color(); }
    QColor initialColor() const { return m_initialColor; }
    QBrush brush() const { return m_brush; }
    void setBrush(const QBrush& brush);
    void setSwatchStyle(bool square, bool gradient);
    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }

    QSize sizeHint() const override { return { 0, 0 }; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QBrush m_brush;
    QColor m_initialColor;
    bool m_squareSwatch = false;
    bool m_gradient = false;
    int m_index = 0;
};
