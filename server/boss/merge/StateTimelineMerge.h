#pragma once

// The boss's half of the state timeline (353): the request checked before
// the workers are called, the pairwise fold of their replies and the client
// reply built from the merged one. A worker files one row per location under
// every requested group that holds the location, so a group whose locations
// live on several workers is combined here, segment by segment.

#include "serialization/TimelineRows.h"

namespace Boss::Merge {

// Refuses (Ctp::Error InvalidArgument) a non-finite window, a width above
// the query limit and too many groups, before anything is sized from them.
void checkRequest(const Ctp::StateTimeline::ClientRequest& request);

// Rows of groups new to target move in; rows of a shared group are combined
// so that every weight counts the locations showing the state.
void merge(Stp::StateTimeline::WorkerReply& target, Stp::StateTimeline::WorkerReply&& source);

// Per group the dominant state of every segment; an idle segment (only the
// no-state id -1, or no weights) shows -1. std::logic_error when a merged row
// does not rise strictly or reaches beyond the requested width.
Ctp::StateTimeline::ServerReply makeServerReply(
    const Stp::StateTimeline::WorkerReply& merged, Ctp::StateTimeline::ClientRequest request);

} // namespace Boss::Merge
