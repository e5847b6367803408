#include "utils/Colors.h"

#include <QDebug>
#include <QGradient>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace utils {

namespace {

double linearised(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

// A cheaper approximation than relativeLuminance, good enough to pick black
// or white text.
double quickLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * std::pow(rgb.redF(), 2.2) + 0.7152 * std::pow(rgb.greenF(), 2.2)
        + 0.0722 * std::pow(rgb.blueF(), 2.2);
}

// Compared at full 16-bit precision: only exact black or white qualifies.
bool isOpaque(const QColor& color, quint16 level)
{
    const QRgba64 rgba = color.toRgb().rgba64();
    return rgba.red() == level && rgba.green() == level && rgba.blue() == level && rgba.alpha() == 0xffff;
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

} // namespace

double relativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linearised(rgb.redF()) + 0.7152 * linearised(rgb.greenF()) + 0.0722 * linearised(rgb.blueF());
}

QColor contrastColor(const QColor& background)
{
    return quickLuminance(background) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
}

QColor brushColor(const QBrush& brush)
{
    const QGradient* gradient = brush.gradient();
    if (!gradient)
        return brush.color();
    if (gradient->stops().isEmpty())
        return {};

    const QGradientStops stops = gradient->stops();
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;
    for (const QGradientStop& stop : stops) {
        const QColor rgb = stop.second.toRgb();
        red += rgb.redF();
        green += rgb.greenF();
        blue += rgb.blueF();
        alpha += rgb.alphaF();
    }
    const double n = static_cast<double>(stops.size());
    return QColor::fromRgbF(static_cast<float>(red / n), static_cast<float>(green / n), static_cast<float>(blue / n),
        static_cast<float>(alpha / n));
}

QPen contrastPen(const QPen& pen, const QBrush& background)
{
    const QColor backgroundColor = brushColor(background);
    const QColor penColor = pen.color();
    if (!isOpaque(penColor, 0) && !isOpaque(penColor, 0xffff) && contrastRatio(penColor, backgroundColor) > 3.0)
        return pen;

    QColor legible = contrastColor(backgroundColor);
    legible.setAlphaF(penColor.alphaF());
    QPen result(pen);
    result.setColor(legible);
    return result;
}

void applyBackgroundBrush(QWidget* widget, const QBrush& brush)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Base, brush);
    palette.setBrush(QPalette::All, QPalette::Text, QBrush(contrastColor(brushColor(brush))));
    widget->setPalette(palette);
}

bool darkMode(const QWidget* widget)
{
    if (!widget) {
        qInfo() << "Cannot determine dark mode if given width is nullptr!";
        return false;
    }
    return contrastColor(brushColor(widget->palette().base())) == QColor(Qt::white);
}

QColor blendColors(const QColor& base, const QColor& overlay)
{
    const QColor b = base.toRgb();
    const QColor o = overlay.toRgb();
    const double a = o.alphaF();
    const auto mix = [a](double x, double y) { return static_cast<float>(x * (1.0 - a) + y * a); };
    return QColor::fromRgbF(
        mix(b.redF(), o.redF()), mix(b.greenF(), o.greenF()), mix(b.blueF(), o.blueF()), b.alphaF());
}

} // namespace utils
