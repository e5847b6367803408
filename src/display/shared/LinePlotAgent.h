#pragma once

#include "display/shared/PlotAgent.h"

#include <QPolygon>
#include <QVector>

// Lines and filled areas from explicit pixel positions.
class LinePlotAgent : public PlotAgent {
    Q_OBJECT
public:
    enum LineType : int {
        // Straight segments between the points.
        Straight = 0,
        // Changes at the start of each interval: vertical, then horizontal.
        StepAtStart = 1,
        // Changes at the end of each interval: horizontal, then vertical.
        StepAtEnd = 2,
    };

    using PlotAgent::PlotAgent;

    // Positions are x values that params maps to pixels; NaN values lie on
    // the bottom line. Empty when the two lists differ in length.
    QPolygon getPolylineFromValues(const QVector<int>& positions, const QVector<double>& values,
        const PolylineParameters& params, LineType type) const;
    void drawLine(
        const QVector<double>& values, const QVector<int>& positions, const PolylineParameters& params, LineType type);
    // The line closed along the base row and filled with the painter's brush.
    void drawArea(
        const QVector<double>& values, const QVector<int>& positions, const PolylineParameters& params, LineType type);

private:
    int xPixel(int position, const PolylineParameters& params) const;
};
