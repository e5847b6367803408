#pragma once

#include <QString>

#include <optional>

// The texts of the zoom overview's labels and status bar. Kept apart from
// the settings headers, whose time mode enumeration shares the formatter's
// name. timeMode: 0 ticks, 1 seconds, 2 dates.
namespace zoomtexts {

// A point in time: ticks as a number, else displayed seconds (a date when
// the trace names its start date and the mode is dates).
QString timeText(int timeMode, std::optional<double> startUnixTime, double displayedValue);
// A duration: ticks as a number, else seconds in the units of the mask.
QString spanText(int timeMode, int durationFormat, double displayedSpan);
// The roundest value between two displayed times.
double niceValue(double low, double high);

} // namespace zoomtexts
