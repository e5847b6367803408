#pragma once

#include <utility>
#include <vector>

namespace utils {

// A closed interval of time (begin, end).
using Interval = std::pair<double, double>;

// Adds (begin, end) to a list kept sorted by begin and free of overlapping or
// touching intervals. Intervals must arrive in time order: the new one has to
// meet the last interval or lie after it. Throws std::invalid_argument
// otherwise, and for NaN bounds; the list is then unchanged.
void appendInterval(std::vector<Interval>& intervals, double begin, double end);

// The union of two sorted, non-overlapping lists, again sorted with
// overlapping and touching intervals merged.
std::vector<Interval> uniteIntervals(const std::vector<Interval>& a, const std::vector<Interval>& b);

} // namespace utils
