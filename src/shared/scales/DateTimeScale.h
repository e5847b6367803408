#pragma once

#include "shared/formatting/DateOrigin.h"
#include "shared/scales/BaseLinearScale.h"

// An axis of wall-clock dates and times, or of durations in the units of a
// time-unit mask when its labels are offsets.
class DateTimeScale : public BaseLinearScale {
public:
    DateTimeScale(const QFontMetrics& fontMetrics, Qt::Orientation orientation, int timeUnitMask, DateOrigin origin);
};
