#include "display/ZoomDisplay/ZoomTimeTexts.h"

#include "shared/formatting/ValueFormatting.h"

namespace zoomtexts {

QString timeText(int timeMode, std::optional<double> startUnixTime, double displayedValue)
{
    DateOrigin origin;
    if (startUnixTime) {
        origin.epochSeconds = *startUnixTime;
        origin.showDate = timeMode == TimeModeDate;
    }
    const int mode = timeMode == TimeModeDate && !startUnixTime ? TimeModeSeconds : timeMode;
    return formatValue(mode, origin, true, displayedValue);
}

QString spanText(int timeMode, int durationFormat, double displayedSpan)
{
    if (timeMode == TimeModeTicks)
        return formatValue(TimeModeTicks, DateOrigin(), true, displayedSpan);
    return formatValueSpan(TimeModeSeconds, durationFormat, displayedSpan);
}

double niceValue(double low, double high)
{
    return niceValueInRange(false, low, high);
}

} // namespace zoomtexts
