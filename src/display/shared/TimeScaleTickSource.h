#pragma once

#include "display/shared/TimeScaleTick.h"

// What the timelines under a time axis read of it: its current ticks. The
// axis's main widget implements it; the overlays and grids of the other
// timelines find it through the view's time axis display.
class TimeScaleTickSource {
public:
    virtual ~TimeScaleTickSource() = default;
    virtual TimeScaleTicks timeScaleTicks() const = 0;
};
