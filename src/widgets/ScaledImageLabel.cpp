#include "widgets/ScaledImageLabel.h"

#include <cmath>

ScaledImageLabel::ScaledImageLabel(const QString& fileName, QWidget* parent)
    : QLabel(parent)
    , m_pixmap(fileName)
{
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    updatePixmap();
}

bool ScaledImageLabel::hasHeightForWidth() const
{
    return !m_pixmap.isNull();
}

int ScaledImageLabel::heightForWidth(int width) const
{
    // A file that failed to load has no ratio to keep.
    if (m_pixmap.isNull() || m_pixmap.width() <= 0)
        return height();
    return static_cast<int>(static_cast<double>(m_pixmap.height()) / m_pixmap.width() * width);
}

void ScaledImageLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    updatePixmap();
}

void ScaledImageLabel::updatePixmap()
{
    if (m_pixmap.isNull())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize target(static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio)));
    QPixmap scaled = m_pixmap.scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    setPixmap(scaled);
}
