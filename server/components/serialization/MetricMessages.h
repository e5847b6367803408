#pragma once

// The client side of the metric commands: the histogram reply (480), the
// metric timeline reply (481), the reduced metric timeline (482) with its
// reductions, and the run-length form of timeline rows ("Positions"[i]
// consecutive columns show element i) with its expansion and compression.
// The worker records are in MetricTimelineMessages.h and
// MetricHistogramMessages.h.

#include "serialization/CommonRecords.h"
#include "serialization/MetricHistogramMessages.h"
#include "serialization/MetricPixel.h"
#include "serialization/MetricTimelineMessages.h"
#include "serialization/RecordRules.h"

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

namespace Ctp::MetricHistogram {

// The same two keys as a worker's reply; the request is the boss's copy.
using ServerReply = Stp::MetricHistogram::WorkerReply;

} // namespace Ctp::MetricHistogram

namespace Ctp::MetricTimeline {

using ServerReply = BaseHierarchicTimeline::ServerReply<Timeline, ClientRequest>;

} // namespace Ctp::MetricTimeline

namespace Ctp::ReducedMetricTimeline {

// Which figure of a pixel's interval statistics ("IS") a column shows.
enum Reduction : std::uint32_t {
    MINIMUM = 1,
    MAXIMUM = 2,
    AVERAGE = 4,
    SUM = 8,
};

bool isKnownReduction(std::uint32_t reduction);

// The figure of statistics; NaN for a count of 0 whatever the reduction.
// std::invalid_argument "Unknown reduction operation specified!" for any
// other reduction when the count is not 0.
double reduce(const ValueStatistics& statistics, std::uint32_t reduction);

// {"MetricTimeline", "Reduction"}.
struct ClientRequest {
    MetricTimeline::ClientRequest metricTimeline;
    Reduction reduction = AVERAGE;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("MetricTimeline", self.metricTimeline)("Reduction", self.reduction);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// {"Values", "Positions", "Properties"}: one value per run, the run
// lengths (empty: one value per column) and the metric's property bits.
struct Timeline {
    std::vector<double> values;
    std::vector<std::uint32_t> positions;
    std::uint32_t properties = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Values", self.values)("Positions", self.positions)("Properties", self.properties);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    // Values bitwise: a reply equals its copy, NaN runs included.
    friend bool operator==(const Timeline& a, const Timeline& b);
};

using ServerReply = BaseHierarchicTimeline::ServerReply<Timeline, ClientRequest>;

} // namespace Ctp::ReducedMetricTimeline

namespace serialization {

// Repeats values[i] counts[i] times, in order. std::invalid_argument
// "Requiring exactly one count per value!" when the lengths differ;
// std::length_error when the counts add up beyond maxTotal (a peer's counts
// decide the allocation, so the caller bounds it by what it asked for).
template <typename T>
std::vector<T> expandRuns(const std::vector<T>& values, const std::vector<std::uint32_t>& counts,
    std::uint64_t maxTotal = std::numeric_limits<std::uint32_t>::max())
{
    if (values.size() != counts.size())
        throw std::invalid_argument("Requiring exactly one count per value!");
    std::uint64_t total = 0;
    for (const std::uint32_t count : counts)
        total += count;
    if (total > maxTotal)
        throw std::length_error("Run lengths add up to more columns than requested!");
    std::vector<T> expanded;
    expanded.reserve(total);
    for (std::size_t i = 0; i < values.size(); ++i)
        expanded.insert(expanded.end(), counts[i], values[i]);
    return expanded;
}

// Brings values into run form in place: equal neighbours (operator==
// against the run's first element, so a NaN never joins a run) collapse
// into one element; returns the run lengths. std::invalid_argument "Index
// datatype of insufficient length for the given large values!" for more
// than 2^32 - 1 elements.
template <typename T> std::vector<std::uint32_t> compressRuns(std::vector<T>& values)
{
    std::vector<std::uint32_t> runs;
    if (values.empty())
        return runs;
    if (values.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::invalid_argument("Index datatype of insufficient length for the given large values!");
    std::size_t start = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i] == values[start])
            continue;
        runs.push_back(static_cast<std::uint32_t>(i - start));
        // The new run's first element moves to the slot of its run number,
        // which lies at or before i: nothing still needed is overwritten.
        if (runs.size() != i)
            values[runs.size()] = values[i];
        start = i;
    }
    runs.push_back(static_cast<std::uint32_t>(values.size() - start));
    values.resize(runs.size());
    values.shrink_to_fit();
    runs.shrink_to_fit();
    return runs;
}

} // namespace serialization

namespace Ctp::MetricTimeline {

// One pixel per column from a run-form row.
std::vector<Pixel> combineValueCounts(const std::vector<Pixel>& values, const std::vector<std::uint32_t>& counts);

} // namespace Ctp::MetricTimeline

namespace Ctp::ReducedMetricTimeline {

std::vector<double> expandValueCounts(const std::vector<double>& values, const std::vector<std::uint32_t>& counts);
std::vector<std::uint32_t> compressValueRuns(std::vector<double>& values);

} // namespace Ctp::ReducedMetricTimeline

// Their hooks are compiled once, in MetricMessages.cpp.
extern template struct Ctp::BaseHierarchicTimeline::ServerReply<Ctp::MetricTimeline::Timeline,
    Ctp::MetricTimeline::ClientRequest>;
extern template struct Ctp::BaseHierarchicTimeline::ServerReply<Ctp::ReducedMetricTimeline::Timeline,
    Ctp::ReducedMetricTimeline::ClientRequest>;
