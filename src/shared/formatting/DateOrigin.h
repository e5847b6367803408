#pragma once

// What the time value 0 stands for on the wall clock.
struct DateOrigin {
    // Seconds since the Unix epoch of the time value 0 (the trace's start).
    double epochSeconds = 0.0;
    // Times are shown as wall-clock dates.
    bool showDate = false;
};
