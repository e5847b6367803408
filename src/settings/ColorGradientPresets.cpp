#include "settings/ColorGradientPresets.h"

namespace gradientpresets {

const std::map<int, ColorGradient>& colorGradientPresets()
{
    static const std::map<int, ColorGradient> table = [] {
        const QColor blue(Qt::blue);
        const QColor cyan(Qt::cyan);
        const QColor green(Qt::green);
        const QColor yellow(Qt::yellow);
        const QColor red(Qt::red);
        const QColor magenta(Qt::magenta);
        const QColor clear(Qt::transparent);
        return std::map<int, ColorGradient> {
            { 0, { { 0, blue }, { 25, cyan }, { 50, green }, { 75, yellow }, { 100, red } } },
            // Colour-blind friendly: red-green, then blue-yellow blindness.
            { 1,
                { { 0, blue }, { 25, QColor(0, 127, 255) }, { 50, cyan }, { 75, QColor(0, 255, 127) },
                    { 100, green } } },
            { 2,
                { { 0, blue }, { 25, QColor(127, 0, 255) }, { 50, magenta }, { 75, QColor(255, 0, 127) },
                    { 100, red } } },
            { 3, { { 0, yellow }, { 100, red } } },
            { 4, { { 0, clear }, { 100, clear } } },
            { 6, { { 0, red }, { 25, yellow }, { 50, green }, { 75, cyan }, { 100, blue } } },
        };
    }();
    return table;
}

} // namespace gradientpresets
