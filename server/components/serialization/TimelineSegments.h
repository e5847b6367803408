#pragma once

// The one rule that puts a time into a segment of a window cut into equal
// parts. The workers bin messages and I/O operations with it and the boss
// rebuilds bursts with it, so a time on a segment edge lands in the same
// segment on both sides whatever the number of workers.

#include <cmath>
#include <cstdint>
#include <optional>

namespace serialization::segments {

// floor((time - start) / (stop - start) * count), limited to count - 1: a
// time on an inner edge belongs to the later segment, the window's end to
// the last one. Never undefined: NaN and anything at or below the first
// segment give 0, count 0 gives 0, +inf gives the last segment.
inline std::uint32_t segmentIndex(double start, double stop, std::uint32_t count, double time) noexcept
{
    if (count == 0)
        return 0;
    const double position = std::floor((time - start) / (stop - start) * static_cast<double>(count));
    if (!(position > 0.0))
        return 0;
    if (position >= static_cast<double>(count - 1))
        return count - 1;
    return static_cast<std::uint32_t>(position);
}

// The segment of a time that lies in the window [start, stop]; nothing for
// count 0, a non-finite time or window, or a time outside the window.
inline std::optional<std::uint32_t> segmentIndexChecked(
    double start, double stop, std::uint32_t count, double time) noexcept
{
    if (count == 0 || !std::isfinite(time) || !std::isfinite(start) || !std::isfinite(stop)
        || !std::isfinite(stop - start) || time < start || time > stop)
        return std::nullopt;
    return segmentIndex(start, stop, count, time);
}

} // namespace serialization::segments
