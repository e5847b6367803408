#pragma once

// The histogram of a metric expression over a time window: the client's
// request and a worker's bin counts, which the boss adds up bin by bin.
// Both are maps with str keys; an absent key keeps its default.

#include "serialization/CompressedSetWire.h"
#include "serialization/RecordRules.h"
#include "utils/CompressedSet.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace Ctp::MetricHistogram {

// {"StartTime", "StopTime", "LocationSelection", "MinimumValue",
// "MaximumValue", "BinCount", "MetricExpression"}. The default value range
// is the whole range of doubles and the default selection every location.
struct ClientRequest {
    double startTime = 0.0;
    double stopTime = 0.0;
    CompressedSet<int> locationSelection = ::serialization::fullSet<int>();
    double minimumValue = std::numeric_limits<double>::lowest();
    double maximumValue = std::numeric_limits<double>::max();
    std::uint32_t binCount = 1;
    std::string metricExpression;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("StartTime", self.startTime)("StopTime", self.stopTime)("LocationSelection", self.locationSelection)(
            "MinimumValue", self.minimumValue)("MaximumValue", self.maximumValue)("BinCount", self.binCount)(
            "MetricExpression", self.metricExpression);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

} // namespace Ctp::MetricHistogram

namespace Stp::MetricHistogram {

// {"Request", "Frequencies"}: the request echoed and one count per bin.
struct WorkerReply {
    Ctp::MetricHistogram::ClientRequest request;
    std::vector<std::uint64_t> frequencies;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Frequencies", self.frequencies);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const WorkerReply&, const WorkerReply&) = default;
};

} // namespace Stp::MetricHistogram
