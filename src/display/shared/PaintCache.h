#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

#include <memory>

// A picture a widget renders once per reply and blits on every paint. The
// image grows in steps of 1024 x 256 pixels so that small resizes keep it.
class PaintCache {
public:
    // A new image when the rounded size differs (filled with fill when it is
    // valid); false when the current one already has that size.
    bool resizeImage(const QSize& size, const QColor& fill, qreal devicePixelRatio);

    QImage* cacheImage() const { return m_image.get(); }
    bool isCacheEnabled() const { return m_cacheEnabled; }
    void setCacheEnabled(bool enabled) { m_cacheEnabled = enabled; }

    // The rounded size of an image for the given size.
    static QSize roundedSize(const QSize& size);

private:
    std::unique_ptr<QImage> m_image;
    bool m_cacheEnabled = true;
};
