#include "shared/formatting/LinearSiScaleLabelFormatter.h"

LinearSiScaleLabelFormatter::LinearSiScaleLabelFormatter(const QString& unit, int smallestExponent, int largestExponent)
    : LinearSiBiScaleLabelFormatter(unit, false, smallestExponent, largestExponent)
{
}

std::unique_ptr<BaseLinearScaleLabelFormatter> LinearSiScaleLabelFormatter::clone() const
{
    return std::make_unique<LinearSiScaleLabelFormatter>(m_unit, smallestExponent(), largestExponent());
}
