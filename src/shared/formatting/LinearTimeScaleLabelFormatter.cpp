#include "shared/formatting/LinearTimeScaleLabelFormatter.h"

#include "shared/formatting/ValueFormatting.h"

namespace {
// Never kilo-seconds: long times stay in seconds.
constexpr int smallestExponent = -24;
constexpr int largestExponent = 0;
} // namespace

LinearTimeScaleLabelFormatter::LinearTimeScaleLabelFormatter()
    : BaseLinearScaleLabelFormatter(QStringLiteral("s"))
{
}

void LinearTimeScaleLabelFormatter::setTickRange(double first, double last, double step, bool /*relative*/)
{
    m_prefix = UnitPrefix::forRange(false, smallestExponent, largestExponent, first, last, step);
}

QString LinearTimeScaleLabelFormatter::tickLabel(double value) const
{
    return formatSeconds(m_prefix, false, value);
}

QString LinearTimeScaleLabelFormatter::valueLabel(double value) const
{
    return formatSeconds(UnitPrefix::forValue(false, smallestExponent, largestExponent, value), true, value);
}

double LinearTimeScaleLabelFormatter::niceValue(double a, double b) const
{
    return niceValueInRange(false, a, b);
}

QString LinearTimeScaleLabelFormatter::measureLabel(double value) const
{
    return tickLabel(value);
}

std::unique_ptr<BaseLinearScaleLabelFormatter> LinearTimeScaleLabelFormatter::clone() const
{
    return std::make_unique<LinearTimeScaleLabelFormatter>();
}
