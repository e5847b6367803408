#include "widgets/TreeColorWidget.h"

#include "widgets/ColorSwatch.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

TreeColorWidget::TreeColorWidget(const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_brush(color, Qt::SolidPattern)
    , m_initialColor(color)
{
    setMinimumSize(5, 5);
    setMouseTracking(true);
    setToolTip(tr("Change Color..."));
}

void TreeColorWidget::setColor(const QColor& color)
{
    m_brush.setColor(color);
    update();
}

void TreeColorWidget::setBrush(const QBrush& brush)
{
    m_brush = brush;
    update();
}

void TreeColorWidget::setSwatchStyle(bool square, bool gradient)
{
    m_squareSwatch = square;
    m_gradient = gradient;
    update();
}

void TreeColorWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_squareSwatch) {
        const int side = std::min(width(), height());
        painter.translate(width() / 2 - side / 2, height() / 2 - side / 2);
        drawColorSwatch(&painter, m_brush, QSize(side, side), m_gradient);
        return;
    }
    const QRect r(QPoint(1, 1), QPoint(width() - 2, height() - 2));
    painter.fillRect(r, checkerboardBrush());
    painter.fillRect(r, m_brush);
    painter.setPen(palette().color(QPalette::Text));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(r);
}

void TreeColorWidget::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    setCursor(Qt::PointingHandCursor);
}

void TreeColorWidget::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}
