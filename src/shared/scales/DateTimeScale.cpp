#include "shared/scales/DateTimeScale.h"

#include "shared/formatting/DateTimeScaleLabelFormatter.h"

DateTimeScale::DateTimeScale(
    const QFontMetrics& fontMetrics, Qt::Orientation orientation, int timeUnitMask, DateOrigin origin)
    : BaseLinearScale(
        fontMetrics, orientation, std::make_unique<DateTimeScaleLabelFormatter>(timeUnitMask, origin), 0.0)
{
}
