#pragma once

#include "query/StandardDataQuery.h"

#include "serialization/Command.h"
#include "serialization/IoStateTimelineMessages.h"

#include <cstdint>
#include <vector>

// Command 450: the I/O state of every pixel of a time window, one row per
// handle group (or location group). Records repeated in a row are thinned
// out before the receiver sees them.
class TimelineFileIOStatesQuery : public StandardDataQuery<Ctp::GET_IO_STATE_TIMELINE,
                                      Ctp::IoStateTimeline::ClientRequest, Ctp::IoStateTimeline::ServerReply, true> {
public:
    using StandardDataQuery::StandardDataQuery;

    // Checks every row against the requested width and thins it out.
    // Throws for a state that starts past the width (only the row's empty
    // end marker starts at the width), starts before
    // its predecessor, or names a flag set the reply does not hold (the
    // read then fails and the reply is delivered unsuccessful).
    static void completeReply(Ctp::IoStateTimeline::ServerReply& reply, std::uint64_t width);
    // Drops every record equal to the last one kept; the row's last record
    // always stays.
    static void thinOut(std::vector<Ctp::IoStateTimeline::State>& states);

    void postProcess(Ctp::IoStateTimeline::ServerReply& reply) override
    {
        completeReply(reply, request().timeline.timelineWidth);
    }
};
using TimelineFileIOStatesData = TimelineFileIOStatesQuery::Data;
using TimelineFileIOStatesReceiver = TimelineFileIOStatesQuery::Receiver;
