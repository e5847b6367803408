#pragma once

#include <algorithm>
#include <cmath>

// Conversions between a trace's ticks and seconds, the unit in which traces
// with different clocks meet.
namespace clockticks {

// A clock period that converts between ticks and seconds.
inline bool usable(double clockPeriod)
{
    return std::isfinite(clockPeriod) && clockPeriod > 0.0;
}

// seconds in ticks of a clock. Trace times are whole ticks, so a value
// within rounding of a whole tick is that tick: times carried through
// seconds come back exact.
inline double ticksOf(double seconds, double clockPeriod)
{
    const double value = seconds / clockPeriod;
    const double whole = std::round(value);
    return std::abs(value - whole) <= 1e-9 * std::max(1.0, std::abs(value)) ? whole : value;
}

} // namespace clockticks
