#pragma once

#include "query/StandardDataQuery.h"

#include "serialization/MetricMessages.h"
#include "serialization/MetricTimelineMessages.h"

// Command 481: the metric timelines of a time window. A timeline may come
// in run form (distinct pixels and their repeat counts); it is expanded to
// one pixel per column before the receiver sees it.
class MetricTimelineQuery : public StandardDataQuery<Ctp::GET_METRIC_TIMELINE, Ctp::MetricTimeline::ClientRequest,
                                Ctp::MetricTimeline::ServerReply, true> {
public:
    using StandardDataQuery::StandardDataQuery;

    // Expands every run-form timeline in place; a second call changes
    // nothing. Throws when a timeline's counts do not give exactly the
    // requested width (the read then fails and the reply is unsuccessful).
    static void completeReply(Ctp::MetricTimeline::ServerReply& reply, std::uint64_t width);

    void postProcess(Ctp::MetricTimeline::ServerReply& reply) override
    {
        completeReply(reply, request().timeline.timelineWidth);
    }
};
using MetricTimelineData = MetricTimelineQuery::Data;
