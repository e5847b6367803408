#include "widgets/GradientImageCache.h"

#include <QLinearGradient>
#include <QPainter>

void GradientImageCache::setHeight(int height)
{
    if (height == m_height) {
        return;
    }
    m_height = height;
    m_images.clear();
}

const QImage* GradientImageCache::gradientImage(QRgb color)
{
    auto found = m_images.find(color);
    if (found == m_images.end()) {
        found = m_images.emplace(color, makeStrip(color, m_height)).first;
    }
    return &found->second;
}

QImage GradientImageCache::makeStrip(QRgb color, int height)
{
    if (height <= 0) {
        return {};
    }
    QImage image(1, height, QImage::Format_ARGB32_Premultiplied);
    // A height too large to allocate gives a null image, which cannot be painted on.
    if (image.isNull()) {
        return image;
    }
    const QColor base = QColor::fromRgb(qRed(color), qGreen(color), qBlue(color));
    // The gradient ends a little below the middle; the rows under it keep the light colour.
    const int end = (height - 1) / 2 + height / 3;
    QLinearGradient gradient(0, 0, 0, end);
    gradient.setColorAt(0.0, base.darker(125));
    gradient.setColorAt(1.0, base.lighter(150));
    gradient.setSpread(QGradient::PadSpread);
    // Below three rows the gradient has no length; Qt would then paint the dark end, yet every
    // row lies past its end and so takes the light colour.
    const QBrush brush = end > 0 ? QBrush(gradient) : QBrush(base.lighter(150));
    QPainter painter(&image);
    painter.setBrush(brush);
    painter.fillRect(QRect(QPoint(0, 0), QPoint(0, height - 1)), brush);
    return image;
}
