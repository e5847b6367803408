#pragma once

#include <QBrush>
#include <QColor>
#include <QPen>

class QWidget;

// Colour contrast and dark-mode helpers shared by views and charts.
namespace utils {

// Relative luminance with the sRGB transfer function.
double relativeLuminance(const QColor& color);

// Qt::black or Qt::white, whichever reads better on the background.
QColor contrastColor(const QColor& background);

// The brush's colour; for a gradient the mean of its stops; else invalid.
QColor brushColor(const QBrush& brush);

// The pen, or a copy whose colour is legible on the background.
QPen contrastPen(const QPen& pen, const QBrush& background);

// Sets the widget's base brush and a matching text colour.
void applyBackgroundBrush(QWidget* widget, const QBrush& brush);

bool darkMode(const QWidget* widget);

// The overlay painted over the base with the overlay's alpha; the base's
// alpha stays.
QColor blendColors(const QColor& base, const QColor& overlay);

} // namespace utils
