#pragma once

// The boss's half of the I/O timeline (449) and the I/O details (451): the
// timeline request checked before the workers are called, the pairwise fold
// of the workers' replies and the client replies built from the merged ones.

#include "serialization/TimelineRows.h"

namespace Boss::Merge {

// Refuses (Ctp::Error InvalidArgument) a non-finite window, a width or
// segment count above the query limits and too many groups.
void checkRequest(const Ctp::IoTimeline::ClientRequest& request);

// Rows of groups new to target move in; rows of a shared group join their
// events and merge their bursts segment by segment (std::logic_error when
// the two burst lists differ in length).
void merge(Stp::IoTimeline::WorkerReply& target, Stp::IoTimeline::WorkerReply&& source);

// The client reply: every row's events sorted by start time (ties by
// location, paradigm and index, so that the order does not depend on the
// workers' order) and thinned where the bursts stand for them, the client's
// request in place of the echoed one. Checks the request first;
// std::logic_error for a burst list whose length is not the segment count,
// or a burst that counts fewer operations than its events.
Ctp::IoTimeline::ServerReply makeServerReply(
    Stp::IoTimeline::WorkerReply&& merged, const Ctp::IoTimeline::ClientRequest& request);

// Only the owner of the location answers with the operation; the others
// send the default reply. A reply with data replaces one without.
void merge(Ctp::IoDetails::ServerReply& target, Ctp::IoDetails::ServerReply&& source);

// The merged reply under the client's request.
Ctp::IoDetails::ServerReply makeServerReply(
    Ctp::IoDetails::ServerReply&& merged, const Ctp::IoDetails::ClientRequest& request);

} // namespace Boss::Merge
