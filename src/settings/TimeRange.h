#pragma once

#include <algorithm>

// A span of trace time; an end not after the begin means no restriction
// where a range limits something.
struct TimeRange {
    double begin = 0.0;
    double end = 0.0;

    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};

// Moves a range inside its bounds keeping its length; one longer than the
// bounds becomes the bounds. Wheel zooms, zoom undo and sliders all keep the
// same length when they hit an edge this way.
inline TimeRange& clampTimeRange(TimeRange& range, const TimeRange& bounds)
{
    const double lo = bounds.begin;
    const double hi = bounds.end;
    const double length = range.end - range.begin;
    if (range.begin < lo) {
        range.begin = lo;
        range.end = std::min(std::max(lo + length, lo), hi);
        return range;
    }
    range.end = std::min(std::max(range.end, lo), hi);
    range.begin = std::min(std::max(range.end - length, lo), hi);
    return range;
}
