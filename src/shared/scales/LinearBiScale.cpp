#include "shared/scales/LinearBiScale.h"

#include "shared/formatting/LinearBiScaleLabelFormatter.h"

LinearBiScale::LinearBiScale(const QFontMetrics& fontMetrics, Qt::Orientation orientation, const QString& unit,
    double minimumStep, int smallestExponent, int largestExponent)
    : BaseLinearScale(fontMetrics, orientation,
        std::make_unique<LinearBiScaleLabelFormatter>(unit, smallestExponent, largestExponent), minimumStep)
{
}
