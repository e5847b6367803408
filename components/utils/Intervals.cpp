#include "utils/Intervals.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace utils {

void appendInterval(std::vector<Interval>& intervals, double begin, double end)
{
    // A NaN bound compares false everywhere and would break the ordering.
    if (std::isnan(begin) || std::isnan(end))
        throw std::invalid_argument(
            "The interval to be appended must either intersect the last interval or be sorted after it!");
    if (intervals.empty() || intervals.back().second < begin) {
        intervals.emplace_back(begin, end);
        return;
    }
    Interval& last = intervals.back();
    if (end < last.first)
        throw std::invalid_argument(
            "The interval to be appended must either intersect the last interval or be sorted after it!");

    double mergedBegin = std::min(last.first, begin);
    double mergedEnd = std::max(last.second, end);
    // A wide interval can reach back over several earlier ones.
    auto first = intervals.end() - 1;
    while (first != intervals.begin()) {
        const Interval& previous = *(first - 1);
        if (!(previous.second >= mergedBegin && previous.first <= mergedEnd))
            break;
        --first;
        mergedBegin = std::min(mergedBegin, previous.first);
        mergedEnd = std::max(mergedEnd, previous.second);
    }
    *first = { mergedBegin, mergedEnd };
    intervals.erase(first + 1, intervals.end());
}

std::vector<Interval> uniteIntervals(const std::vector<Interval>& a, const std::vector<Interval>& b)
{
    if (a.empty())
        return b;

    std::vector<Interval> result;
    result.reserve(a.size() + b.size());
    result.push_back(a.front());
    std::size_t j = 0;
    for (std::size_t i = 1;; ++i) {
        // Take the intervals of b up to the end of the current last one.
        for (; j < b.size(); ++j) {
            const Interval& x = b[j];
            Interval& last = result.back();
            if (x.second < last.first) {
                result.insert(result.end() - 1, x);
            } else if (last.second < x.first) {
                break;
            } else {
                last.first = std::min(last.first, x.first);
                last.second = std::max(last.second, x.second);
            }
        }
        if (i == a.size())
            break;
        const Interval& y = a[i];
        Interval& last = result.back();
        if (y.first <= last.second && last.first <= y.second) {
            last.first = std::min(last.first, y.first);
            last.second = std::max(last.second, y.second);
        } else {
            result.push_back(y);
        }
    }
    result.insert(result.end(), b.begin() + static_cast<std::ptrdiff_t>(j), b.end());
    return result;
}

} // namespace utils
