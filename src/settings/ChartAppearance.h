#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QLinearGradient>
#include <QPen>

// The fixed drawing resources that the charts, timelines, scales and
// overlays of every display share. Only the font is stored (by the
// application settings); the rest are fixed values.

struct ChartAppearance {
    QFont font;
    QPen axisPen { QBrush(Qt::black), 1, Qt::SolidLine };
    QPen gridPen { QBrush(Qt::black, Qt::SolidPattern), 0, Qt::DotLine, Qt::SquareCap, Qt::BevelJoin };
    // Handed to the time scales' tick computation.
    double tickParameter = 1000000.0;
    QPen secondaryGridPen = gridPen;
    QBrush overlayBrush { QColor(255, 255, 255, 96), Qt::SolidPattern };
    QColor accentColor { 0, 119, 155 };
    QColor secondAccentColor { 0, 119, 155 };
};

// Overlays and highlights; the values come from the application settings.
struct ChartStyle {
    QPen outlinePen;
    QBrush fillBrush;
    // Pixels; the timeline overlay widens narrower marks to it.
    int minimumWidth = 0;
    QPen pen;
    QLinearGradient gradient;
    QPen highlightPen;
};

struct ChartGradientStyle {
    QLinearGradient gradient;
    QPen pen;
    QFont font;
    QColor shadowColor;
    QColor color;
};

// The appearance's axis pen in a light or a middle grey.
QPen lightGreyAxisPen(const ChartAppearance& appearance);
QPen greyAxisPen(const ChartAppearance& appearance);
// The height of a text row in the displays: three lines of the font.
int fontHeight(const QFont& font);
