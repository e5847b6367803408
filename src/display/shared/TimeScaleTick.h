#pragma once

#include <QString>

#include <vector>

// One tick of the view's time axis as the timelines under it use it: grid
// lines are drawn at its pixel column. The axis and the timelines share the
// label column, so the column is the same x in the axis and in every chart.
struct TimeScaleTick {
    // Pixel column of the tick in the timelines' coordinates.
    int position = 0;
    // The displayed time of the tick, in ticks of the trace's clock.
    double time = 0.0;
    // A labelled (major) tick; minor ticks carry no text.
    bool major = true;
    QString label;

    friend bool operator==(const TimeScaleTick&, const TimeScaleTick&) = default;
};

using TimeScaleTicks = std::vector<TimeScaleTick>;
