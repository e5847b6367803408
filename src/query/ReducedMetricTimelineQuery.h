#pragma once

#include "query/StandardDataQuery.h"

#include "serialization/Command.h"
#include "serialization/MetricMessages.h"

#include <cstdint>

// Command 482: one figure (minimum, maximum, average or sum) per pixel of a
// metric's timelines. A timeline may come as runs (values and their repeat
// counts); it is expanded to one value per column before the receiver sees
// it. NaN is the server's value of a pixel without samples and is kept.
class ReducedMetricTimelineQuery
    : public StandardDataQuery<Ctp::GET_REDUCED_METRIC_TIMELINE, Ctp::ReducedMetricTimeline::ClientRequest,
          Ctp::ReducedMetricTimeline::ServerReply, true> {
public:
    using StandardDataQuery::StandardDataQuery;

    // Expands every run-form timeline in place; a second call changes
    // nothing. Throws when a timeline does not give exactly one value per
    // requested column (the read then fails and the reply is delivered
    // unsuccessful).
    static void completeReply(Ctp::ReducedMetricTimeline::ServerReply& reply, std::uint64_t width);

    void postProcess(Ctp::ReducedMetricTimeline::ServerReply& reply) override
    {
        completeReply(reply, request().metricTimeline.timeline.timelineWidth);
    }
};
using ReducedMetricTimelineData = ReducedMetricTimelineQuery::Data;
using ReducedMetricTimelineReceiver = ReducedMetricTimelineQuery::Receiver;
