#pragma once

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

} // namespace QueryLimits
