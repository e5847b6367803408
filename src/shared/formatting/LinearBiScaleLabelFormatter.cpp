#include "shared/formatting/LinearBiScaleLabelFormatter.h"

LinearBiScaleLabelFormatter::LinearBiScaleLabelFormatter(const QString& unit, int smallestExponent, int largestExponent)
    : LinearSiBiScaleLabelFormatter(unit, true, smallestExponent, largestExponent)
{
}

std::unique_ptr<BaseLinearScaleLabelFormatter> LinearBiScaleLabelFormatter::clone() const
{
    return std::make_unique<LinearBiScaleLabelFormatter>(m_unit, smallestExponent(), largestExponent());
}
