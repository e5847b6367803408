#pragma once

// The metric timeline (481) as the workers answer it: the request the boss
// forwards, one timeline per location or location group, and the worker
// reply {"Request", "Timelines"} that the boss merges. A timeline's pixels
// may come in run-length form: "Positions"[i] says how many consecutive
// pixel columns "Pixels"[i] stands for; empty "Positions" means one pixel
// per column.

#include "serialization/CommonRecords.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/MetricPixel.h"
#include "serialization/RecordRules.h"
#include "utils/CompressedSet.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Ctp::MetricTimeline {

// {"Time", "Value"}: one sample of the metric next to the window; NaN for
// none.
struct Sample {
    double time = std::numeric_limits<double>::quiet_NaN();
    double value = std::numeric_limits<double>::quiet_NaN();

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Time", self.time)("Value", self.value);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    // NaN equals NaN here: a missing sample equals a missing sample.
    friend bool operator==(const Sample& a, const Sample& b)
    {
        const auto same = [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); };
        return same(a.time, b.time) && same(a.value, b.value);
    }
};

// {"Pixels", "Positions", "PreviousSample", "NextSample", "Properties"}.
// The reader refuses a non-empty "Positions" whose length differs from
// that of "Pixels" (std::invalid_argument "Requiring exactly one count per
// value!").
struct Timeline {
    std::vector<Pixel> pixels;
    std::vector<std::uint32_t> positions;
    Sample previousSample;
    Sample nextSample;
    std::uint32_t properties = 0;

    // Folds another timeline of the same row in, pixel by pixel (both in
    // one-pixel-per-column form); std::logic_error "Can't merge timelines of
    // differing length!" unless one side has no pixels.
    void merge(const Timeline& other);
    // Turns one pixel per column into runs: equal neighbours become one
    // pixel and "Positions" holds the run lengths.
    void compressRuns();

    // Number of pixel columns the timeline covers.
    std::uint64_t columnCount() const;
    // True when the pixels cover exactly `width` columns, each run being at
    // least one column long; what a merge requires of every reply row.
    bool coversWidth(std::uint32_t width) const;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Pixels", self.pixels)("Positions", self.positions)("PreviousSample", self.previousSample)(
            "NextSample", self.nextSample)("Properties", self.properties);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Timeline&, const Timeline&) = default;
};

// {"Timeline", "MetricExpression", "LocationSelection"}.
struct ClientRequest {
    BaseHierarchicTimeline::TimelineRequest timeline;
    std::string metricExpression;
    CompressedSet<int> locationSelection = ::serialization::fullSet<int>();

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Timeline", self.timeline)("MetricExpression", self.metricExpression)(
            "LocationSelection", self.locationSelection);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

} // namespace Ctp::MetricTimeline

namespace Ctp::MetricTimeline {

// Folds one pixel of the same column into another: extremes kept, sums and
// counts added; the locations of equal interval extremes united.
void mergePixel(Pixel& target, const Pixel& source);

} // namespace Ctp::MetricTimeline

namespace Stp::MetricTimeline {

// One sample of a subexpression timeline: [time, value].
using TimelineSample = std::pair<double, double>;

// What the boss sends each worker, the array [request, withSampleDetails,
// markLocations, subexpressionTimelines]: the client request; whether the
// pixels' sample fields ("S0", "S1", "SS") are filled; whether each pixel's
// "MinL" and "MaxL" name the location sampled; and the timelines the boss
// computed for the expression's aggregates, by subexpression id, which
// "source-custom-timeline" reads.
struct BossRequest {
    Ctp::MetricTimeline::ClientRequest request;
    bool withSampleDetails = true;
    bool markLocations = true;
    std::map<std::int32_t, std::vector<TimelineSample>> subexpressionTimelines;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.request)(self.withSampleDetails)(self.markLocations)(self.subexpressionTimelines);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const BossRequest&, const BossRequest&) = default;
};

// {"Request", "Timelines"}: the request answered and one timeline per row
// (location group id) for the locations this worker holds.
struct WorkerReply {
    Ctp::MetricTimeline::ClientRequest request;
    std::unordered_map<std::int32_t, Ctp::MetricTimeline::Timeline> timelines;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Timelines", self.timelines);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const WorkerReply&, const WorkerReply&) = default;
};

} // namespace Stp::MetricTimeline
