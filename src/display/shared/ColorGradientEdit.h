#pragma once

#include "settings/ColorGradient.h"

#include <QColor>
#include <QWidget>

// A horizontal bar painted with a colour gradient and a triangular marker per
// stop. A click selects a stop, inner stops are dragged along the bar, a
// double click on the bar adds a stop in the selected stop's colour and a
// double click on an inner stop's marker removes it. The gradient always has
// stops at 0 and 100 and none outside; those two are never moved or removed.
class ColorGradientEdit : public QWidget {
    Q_OBJECT

public:
    explicit ColorGradientEdit(QWidget* parent = nullptr);

    const ColorGradient& colorGradient() const { return m_gradient; }
    int currentPosition() const { return m_currentPosition; }

    // Marker x of a stop position and the position under an x, for a width.
    static int markerX(int position, int width);
    static int positionAt(double x, int width);

signals:
    void colorGradientChanged(ColorGradient newColorGradient);
    void colorGradientPointSelected(int position);

public slots:
    // Moves the selected inner stop; a target on other stops skips past them,
    // one that would land on 0, 100 or beyond leaves the stop where it is.
    void moveCurrentGradientPoint(int position);
    void setColorGradient(ColorGradient colorGradientToSet);
    // Positions outside 0 to 100 are ignored.
    void setGradientPoint(int position, QColor color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    // Keeps the selection on an existing stop after every change.
    void colorGradientChangedSlot();

private:
    static bool isInner(int position) { return position > 0 && position < 100; }
    QColor stopColor(int position) const;

    int m_currentPosition = 0;
    bool m_dragging = false;
    ColorGradient m_gradient;
};
