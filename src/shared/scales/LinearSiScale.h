#pragma once

#include "shared/scales/BaseLinearScale.h"

// An axis of numbers with decimal unit prefixes and a unit text.
class LinearSiScale : public BaseLinearScale {
public:
    LinearSiScale(const QFontMetrics& fontMetrics, Qt::Orientation orientation, const QString& unit, double minimumStep,
        int smallestExponent, int largestExponent);
};
