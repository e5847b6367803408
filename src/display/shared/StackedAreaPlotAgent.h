#pragma once

#include "display/shared/PlotAgent.h"

#include <QList>
#include <QPolygon>

// The sample-by-sample steps of stacked series: each band lies between two
// cumulative lines and carries its name where the name fits.
class StackedAreaPlotAgent : public PlotAgent {
    Q_OBJECT
public:
    using PlotAgent::PlotAgent;

    // Sample i covers the pixels from xOffset + i * xScale to the next
    // sample's, cut to [xMin, xMax]; NaN values lie on the bottom line.
    QPolygon stepPolyline(const QList<double>& values, const PolylineParameters& params) const;
    // Fills the band between the cumulative lines lower and upper with the
    // painter's brush and writes the name inside it where it fits.
    void fillLineDifference(
        const QList<double>& lower, const QList<double>& upper, const PolylineParameters& params, const QString& name);

private:
    void drawBandName(const QList<double>& lower, const QList<double>& upper, const PolylineParameters& params,
        const QString& name, const QColor& bandColor);
};
