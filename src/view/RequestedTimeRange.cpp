#include "RequestedTimeRange.h"

#include "query/context/ContextData.h"
#include "shared/trace/ClockTicks.h"

#include <algorithm>
#include <cmath>

std::optional<TimeRange> RequestedTimeRange::ticksWithin(const ContextData& context) const
{
    if (!std::isfinite(start) || !std::isfinite(end))
        return std::nullopt;
    TimeRange ticks { start, end };
    if (inSeconds) {
        if (!clockticks::usable(context.clockPeriod))
            return std::nullopt;
        ticks = { clockticks::ticksOf(start, context.clockPeriod), clockticks::ticksOf(end, context.clockPeriod) };
    }
    // A huge number of seconds over a tiny clock period overflows.
    if (!std::isfinite(ticks.begin) || !std::isfinite(ticks.end))
        return std::nullopt;
    ticks.begin = std::max(ticks.begin, context.startTime);
    ticks.end = std::min(ticks.end, context.stopTime);
    if (!(ticks.begin < ticks.end))
        return std::nullopt;
    return ticks;
}
