#include "display/shared/PaintCache.h"

#include <algorithm>
#include <cmath>

namespace {

int roundUpTo(int value, int step)
{
    const int positive = std::max(value, 1);
    return (positive + step - 1) / step * step;
}

} // namespace

QSize PaintCache::roundedSize(const QSize& size)
{
    return { roundUpTo(size.width(), 1024), roundUpTo(size.height(), 256) };
}

bool PaintCache::resizeImage(const QSize& size, const QColor& fill, qreal devicePixelRatio)
{
    const QSize rounded = roundedSize(size);
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    if (m_image && m_image->size() == QSize(qRound(rounded.width() * ratio), qRound(rounded.height() * ratio)))
        return false;
    m_image = std::make_unique<QImage>(
        qRound(rounded.width() * ratio), qRound(rounded.height() * ratio), QImage::Format_ARGB32_Premultiplied);
    m_image->setDevicePixelRatio(ratio);
    if (fill.isValid())
        m_image->fill(fill);
    return true;
}
