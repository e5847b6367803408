#pragma once

// A span of trace time; an end not after the begin means no restriction
// where a range limits something.
struct TimeRange {
    double begin = 0.0;
    double end = 0.0;

    friend bool operator==(const TimeRange&, const TimeRange&) = default;
};
