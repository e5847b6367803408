#include "shared/formatting/DateTimeScaleLabelFormatter.h"

#include "shared/formatting/TimeUnit.h"
#include "shared/formatting/ValueFormatting.h"

#include <algorithm>

namespace {

double niceScaleOf(int timeUnitMask)
{
    const QList<TimeUnit> units = timeUnitsFromMask(timeUnitMask);
    return units.isEmpty() ? 1.0 : std::max(units.first().factor, 1.0);
}

QString patternForStep(double step)
{
    const double days = step / 60.0 / 60.0 / 24.0;
    // Not a number fails every test and gets the finest pattern.
    if (days >= 1095.0)
        return QStringLiteral("YYYY");
    if (days >= 360.0)
        return QStringLiteral("MMMM YYYY");
    if (days >= 90.0)
        return QStringLiteral("MMMM");
    if (days >= 3.0)
        return QStringLiteral("MM/dd");
    if (step >= 180.0)
        return QStringLiteral("MM/dd hh:mm");
    if (step >= 3.0)
        return QStringLiteral("MM/dd hh:mm:ss");
    if (step >= 0.003)
        return QStringLiteral("MM/dd hh:mm:ss.zzz");
    return QStringLiteral("MM/dd hh:mm:ss.zzzzzz");
}

} // namespace

DateTimeScaleLabelFormatter::DateTimeScaleLabelFormatter(int timeUnitMask, DateOrigin origin)
    : m_timeUnitMask(timeUnitMask)
    , m_origin(origin)
    , m_niceScale(niceScaleOf(timeUnitMask))
    , m_datePattern(QStringLiteral("MM/dd hh:mm"))
{
}

void DateTimeScaleLabelFormatter::setTickRange(double /*first*/, double /*last*/, double step, bool relative)
{
    m_relative = relative;
    m_datePattern = patternForStep(step);
}

QString DateTimeScaleLabelFormatter::tickLabel(double value) const
{
    if (m_relative)
        return formatValueSpan(TimeModeDate, m_timeUnitMask, value);
    if (m_origin.showDate) {
        if (m_datePattern.isEmpty())
            return QString();
        return formatDateTimePattern(m_datePattern, value + m_origin.epochSeconds);
    }
    return formatValue(TimeModeDate, m_origin, true, value);
}

QString DateTimeScaleLabelFormatter::valueLabel(double value) const
{
    return formatValue(TimeModeDate, m_origin, true, value);
}

double DateTimeScaleLabelFormatter::niceValue(double a, double b) const
{
    return m_niceScale * niceValueInRange(false, a / m_niceScale, b / m_niceScale);
}

QString DateTimeScaleLabelFormatter::measureLabel(double /*value*/) const
{
    return m_datePattern;
}

std::unique_ptr<BaseLinearScaleLabelFormatter> DateTimeScaleLabelFormatter::clone() const
{
    return std::make_unique<DateTimeScaleLabelFormatter>(m_timeUnitMask, m_origin);
}
