#pragma once

// One pixel of a metric timeline row: statistics of the metric's samples
// that fall into the pixel over every location of the row, and the
// locations at which the extreme interval values occur. A map with the
// keys "S0", "S1", "SS", "IS", "MinL", "MaxL", "MaxS", in this order.

#include "serialization/CommonRecords.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/RecordRules.h"
#include "utils/CompressedSet.h"

#include <limits>

namespace Ctp::MetricTimeline {

struct Pixel {
    // Smallest and largest sample.
    double s0 = std::numeric_limits<double>::infinity();
    double s1 = -std::numeric_limits<double>::infinity();
    // Statistics of the samples.
    ValueStatistics ss;
    // Statistics of the interval values; a count of 0 means none yet, and
    // then minL and maxL mean nothing.
    ValueStatistics is;
    CompressedSet<int> minL;
    CompressedSet<int> maxL;
    double maxS = 0.0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("S0", self.s0)("S1", self.s1)("SS", self.ss)("IS", self.is)("MinL", self.minL)("MaxL", self.maxL)(
            "MaxS", self.maxS);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Pixel&, const Pixel&) = default;
};

} // namespace Ctp::MetricTimeline
