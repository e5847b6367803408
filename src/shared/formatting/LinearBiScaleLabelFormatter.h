#pragma once

#include "shared/formatting/LinearSiBiScaleLabelFormatter.h"

// Numbers with binary unit prefixes.
class LinearBiScaleLabelFormatter : public LinearSiBiScaleLabelFormatter {
public:
    LinearBiScaleLabelFormatter(const QString& unit, int smallestExponent, int largestExponent);

    std::unique_ptr<BaseLinearScaleLabelFormatter> clone() const override;
};
