#pragma once

#include <QImage>
#include <QRgb>

#include <unordered_map>

// One-pixel-wide vertical gradient strips, one per colour, for the current row height, so that
// shaded bars of one colour are painted by stretching a strip made once. Not thread-safe.
class GradientImageCache {
public:
    int height() const { return m_height; }

    // Releases all strips when the height changes.
    void setHeight(int height);

    // The strip of `color` (its alpha is ignored); valid until the height changes or the cache goes.
    const QImage* gradientImage(QRgb color);

private:
    static QImage makeStrip(QRgb color, int height);

    int m_height = 0;
    // Node-based, so pointers handed out stay valid while further colours are added.
    std::unordered_map<QRgb, QImage> m_images;
};
