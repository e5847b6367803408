#pragma once

// What the boss refuses in a metric request before any worker is called:
// each refusal a Ctp::Error InvalidArgument, the client's one reply.

#include "serialization/MetricMessages.h"

#include <cstddef>
#include <cstdint>

namespace Boss::Analysis {

// Text of one metric expression: the workers parse it into a tree whose
// depth grows with the text.
inline constexpr std::size_t maxMetricExpressionLength = 64 * 1024;

// Non-finite or reversed windows, widths beyond the query limit, more rows
// times pixels than one reply may hold, overlong expressions.
void checkMetricTimelineRequest(const Ctp::MetricTimeline::ClientRequest& request);

// As above, and a reduction other than minimum, maximum, average or sum.
void checkReducedMetricTimelineRequest(const Ctp::ReducedMetricTimeline::ClientRequest& request);

// Non-finite or reversed windows and value ranges, more bins than
// the workers' limit, overlong expressions.
void checkMetricHistogramRequest(const Ctp::MetricHistogram::ClientRequest& request);

} // namespace Boss::Analysis
