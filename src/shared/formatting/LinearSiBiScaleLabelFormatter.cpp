#include "shared/formatting/LinearSiBiScaleLabelFormatter.h"

#include "shared/formatting/ValueFormatting.h"

LinearSiBiScaleLabelFormatter::LinearSiBiScaleLabelFormatter(
    const QString& unit, bool binary, int smallestExponent, int largestExponent)
    : BaseLinearScaleLabelFormatter(unit)
    , m_binary(binary)
    , m_smallestExponent(smallestExponent)
    , m_largestExponent(largestExponent)
{
}

void LinearSiBiScaleLabelFormatter::setTickRange(double first, double last, double step, bool /*relative*/)
{
    m_prefix = UnitPrefix::forRange(m_binary, m_smallestExponent, m_largestExponent, first, last, step);
}

QString LinearSiBiScaleLabelFormatter::tickLabel(double value) const
{
    return formatWithPrefix(m_prefix, m_unit, true, false, true, value);
}

QString LinearSiBiScaleLabelFormatter::valueLabel(double value) const
{
    return formatWithPrefix(
        UnitPrefix::forValue(m_binary, m_smallestExponent, m_largestExponent, value), m_unit, true, true, true, value);
}

double LinearSiBiScaleLabelFormatter::niceValue(double a, double b) const
{
    return niceValueInRange(m_binary, a, b);
}

QString LinearSiBiScaleLabelFormatter::measureLabel(double value) const
{
    return tickLabel(value);
}
