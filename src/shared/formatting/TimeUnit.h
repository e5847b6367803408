#pragma once

#include <QList>
#include <QString>

// One unit of a compound duration ("1 hours 2 min 5 s"). The units are
// selected by a mask whose bit n stands for the n-th row: ns, µs, ms, s,
// min, hours, days, weeks.
struct TimeUnit {
    double factor = 1.0; // in seconds
    QString label;
};

// The units whose bit is set in mask, smallest first.
QList<TimeUnit> timeUnitsFromMask(int mask);
