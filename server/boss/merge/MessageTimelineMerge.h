#pragma once

// The boss's half of the message timeline (385): the request checked before
// the workers are called, the pairwise fold of their replies and the client
// reply. The workers send their replies with bursts already built; a time on
// a segment edge is placed by serialization/TimelineSegments.h on both sides.

#include "serialization/TimelineRows.h"

namespace Boss::Merge {

// Refuses (Ctp::Error InvalidArgument) a non-finite window, a width or
// segment count above the query limits and too many groups, so that no
// burst list is sized from an unchecked number.
void checkRequest(const Ctp::MessageTimeline::ClientRequest& request);

// Messages of both replies joined per group, unless one of them carries
// bursts only; burst lists merged segment by segment.
void merge(Stp::MessageTimeline::WorkerReply& target, Stp::MessageTimeline::WorkerReply&& source);

// The client reply (the same members as the worker reply): bursts built
// where missing, the messages dropped above "MaxMessageCount", the client's
// request in place of the echoed one. The messages of a group are ordered by
// send time and sender, so the reply does not depend on the order in which
// the workers answered. Checks the request first; std::invalid_argument for
// a message outside the window.
Stp::MessageTimeline::WorkerReply makeServerReply(
    Stp::MessageTimeline::WorkerReply&& merged, const Ctp::MessageTimeline::ClientRequest& request);

} // namespace Boss::Merge
