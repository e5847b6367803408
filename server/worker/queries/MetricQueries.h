#pragma once

// The worker's half of the metric histogram (480) and the metric timeline
// (481): the metric expression is prepared once, built into a signal tree
// per own location and read out over the window; the boss adds up the
// workers' bins and merges their rows.

#include "serialization/MetricHistogramMessages.h"
#include "serialization/MetricTimelineMessages.h"

#include <cstdint>

namespace intercom {
class RpcRegistry;
}

namespace Worker {

class SessionInterface;
class SessionLookup;

inline constexpr const char* getMetricHistogramFunction = "worker::session::getMetricHistogram";
inline constexpr const char* getMetricTimelineFunction = "worker::session::getMetricTimeline";

namespace MetricLimits {
// Bins of a histogram.
inline constexpr std::uint32_t maxBinCount = std::uint32_t { 1 } << 20;
// Rows times pixels of one timeline reply before run-length folding.
inline constexpr std::uint64_t maxTimelineCells = std::uint64_t { 1 } << 22;
} // namespace MetricLimits

// The counts of the values of every own selected location's signal between
// "StartTime" and "StopTime". Ctp::Error 7 for a bin count of 0 or above
// MetricLimits::maxBinCount and for times that are not finite;
// std::invalid_argument "Invalid histogram range specified!" for a value
// range that is empty, inverted or not finite; the expression's errors as
// the parser raises them.
Stp::MetricHistogram::WorkerReply computeMetricHistogram(
    SessionInterface& session, const Ctp::MetricHistogram::ClientRequest& request);

// One row per requested location group that holds own locations of the
// selection: the timelines of those locations merged pixel by pixel, then
// folded into runs of equal pixels whose lengths add up to the width.
// Ctp::Error 7 for a window that is not finite, too wide, or too many
// rows times pixels.
Stp::MetricTimeline::WorkerReply computeMetricTimeline(
    SessionInterface& session, const Stp::MetricTimeline::BossRequest& request);

void registerMetricFunctions(intercom::RpcRegistry& registry, SessionLookup& sessions);

} // namespace Worker
