#include "widgets/base/CustomLabel.h"

#include <QPainter>

CustomLabel::CustomLabel(QWidget* parent)
    : CustomLabel(QString(), parent)
{
}

CustomLabel::CustomLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent)
{
    if (parent)
        setPalette(parent->palette());
}

QSize CustomLabel::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    return isTurned() ? hint.transposed() : hint;
}

QSize CustomLabel::minimumSizeHint() const
{
    const QSize hint = QLabel::minimumSizeHint();
    return isTurned() ? hint.transposed() : hint;
}

void CustomLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    painter.setFont(font());
    const QRect area(0, 0, width(), height());
    const int flags = static_cast<int>(alignment());
    if (!isTurned()) {
        painter.drawText(area, flags, text());
        return;
    }
    const QRect bounds = painter.boundingRect(area, flags, text());
    int x0 = 0;
    if (alignment() == (Qt::AlignHCenter | Qt::AlignVCenter))
        x0 = height() / 2 - bounds.width() / 2;
    else if (alignment() == Qt::AlignRight)
        x0 = height() - bounds.width();
    const int y0 = width() / 2 - bounds.height() / 2;
    painter.translate(width(), height());
    painter.rotate(-90);
    painter.drawText(x0, y0, text());
}
