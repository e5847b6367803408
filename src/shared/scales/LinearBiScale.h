#pragma once

#include "shared/scales/BaseLinearScale.h"

// An axis of numbers with binary unit prefixes and a unit text.
class LinearBiScale : public BaseLinearScale {
public:
    LinearBiScale(const QFontMetrics& fontMetrics, Qt::Orientation orientation, const QString& unit, double minimumStep,
        int smallestExponent, int largestExponent);
};
