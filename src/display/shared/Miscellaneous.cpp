#include "display/shared/Miscellaneous.h"

#include <QDebug>
#include <QFontMetrics>

namespace miscellaneous {

void clampFontSize(QFont& font, unsigned int minHeight, unsigned int maxHeight)
{
    clampFontSize(font, minHeight, maxHeight, [](const QFont& f) { return QFontMetrics(f).height(); });
}

void clampFontSize(QFont& font, unsigned int minHeight, unsigned int maxHeight, const FontHeight& height)
{
    if (!(minHeight <= maxHeight)) {
        qDebug() << "minHeight <= maxHeight fails";
        return;
    }
    if (font.pointSize() < 0 && font.pixelSize() < 0) {
        qDebug() << "At least pointSize xor pixelSize should return non-zero!";
        return;
    }
    const bool byPoints = font.pointSize() >= 0;
    int size = byPoints ? font.pointSize() : font.pixelSize();
    const auto setSize = [&](int next) {
        size = next;
        if (byPoints)
            font.setPointSize(size);
        else
            font.setPixelSize(size);
    };
    // Compared as signed ints: the heights never exceed int.
    const long long lo = minHeight;
    const long long hi = maxHeight;
    // A font whose metrics stay 0 would grow for ever.
    while (height(font) < lo && size < largestClampedFontSize)
        setSize(size + 1);
    while (height(font) > hi && size > 1)
        setSize(size - 1);
}

} // namespace miscellaneous
