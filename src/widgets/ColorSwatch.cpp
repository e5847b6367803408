#include "widgets/ColorSwatch.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

void drawColorSwatch(QPainter* painter, const QBrush& brush, QSize size, bool gradient)
{
    const int h = size.height();
    const int w = size.width();
    const QColor color = brush.color();
    if (gradient) {
        QLinearGradient linear(0, 0, 0, h / 2 + h / 3);
        linear.setSpread(QGradient::ReflectSpread);
        linear.setColorAt(0.0, color.lighter(125));
        linear.setColorAt(1.0, color.darker(150));
        painter->setBrush(linear);
    } else {
        painter->setBrush(brush);
    }
    painter->setPen(QPen(color.lighter(125)));
    painter->drawRect(QRect(QPoint(0, 0), QPoint(w - 2, h - 2)));
}

QBrush checkerboardBrush()
{
    // QPixmap caches images loaded by file name, so painting does not decode it again.
    return QBrush(QPixmap(QStringLiteral(":/icons/misc-gui/no_background.png")));
}
