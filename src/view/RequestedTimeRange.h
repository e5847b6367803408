#pragma once

#include "settings/TimeRange.h"

#include <optional>

class ContextData;

// A part of a trace to load instead of the whole trace, as remote control
// asks for it before the trace is loaded: in seconds or in ticks of the
// trace's clock.
struct RequestedTimeRange {
    double start = 0.0;
    double end = 0.0;
    bool inSeconds = true;

    // The range in ticks, cut to the trace's time range; none (the whole
    // trace) when a bound is not a finite number, the range is empty or
    // reversed, seconds cannot be converted for want of a usable clock, or
    // nothing of it lies within the trace.
    std::optional<TimeRange> ticksWithin(const ContextData& context) const;
};
