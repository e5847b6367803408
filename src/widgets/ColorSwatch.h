#pragma once

#include <QBrush>
#include <QSize>

class QPainter;

// Paints a colour swatch at the painter's origin: the rectangle (0, 0)–(w − 2, h − 2), outlined in a lighter shade,
// filled with the brush or, with `gradient`, with a light-to-dark gradient of its colour.
void drawColorSwatch(QPainter* painter, const QBrush& brush, QSize size, bool gradient);

// The checkerboard drawn under colours so that their transparency shows.
QBrush checkerboardBrush();
