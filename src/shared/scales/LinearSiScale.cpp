#include "shared/scales/LinearSiScale.h"

#include "shared/formatting/LinearSiScaleLabelFormatter.h"

LinearSiScale::LinearSiScale(const QFontMetrics& fontMetrics, Qt::Orientation orientation, const QString& unit,
    double minimumStep, int smallestExponent, int largestExponent)
    : BaseLinearScale(fontMetrics, orientation,
        std::make_unique<LinearSiScaleLabelFormatter>(unit, smallestExponent, largestExponent), minimumStep)
{
}
