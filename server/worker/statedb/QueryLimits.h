#pragma once

#include <algorithm>
#include <cstdint>

// Bounds on what a client request may make a worker compute. Requests come
// from outside: their sizes decide how much memory and time a query takes.
namespace QueryLimits {

// Pixel columns of one timeline row; wider than any display.
inline constexpr std::uint32_t maxTimelineWidth = 65'536;

// Throws Ctp::Error (InvalidArgument) unless both times and the window
// length are finite. The order of the two times is not checked.
void checkTimeWindow(double startTime, double stopTime);

// Throws Ctp::Error (InvalidArgument) for a width above maxTimelineWidth.
void checkTimelineWidth(std::uint32_t width);

// A time moved into the window; well defined for a reversed window too,
// which checkTimeWindow lets through (it then gives the stop time).
inline double clipToWindow(double time, double startTime, double stopTime)
{
    return std::min(std::max(time, startTime), stopTime);
}

} // namespace QueryLimits
