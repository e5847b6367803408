#pragma once

#include "shared/formatting/LinearSiBiScaleLabelFormatter.h"

// Numbers with decimal unit prefixes.
class LinearSiScaleLabelFormatter : public LinearSiBiScaleLabelFormatter {
public:
    LinearSiScaleLabelFormatter(const QString& unit, int smallestExponent, int largestExponent);

    std::unique_ptr<BaseLinearScaleLabelFormatter> clone() const override;
};
