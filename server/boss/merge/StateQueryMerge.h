#pragma once

// The boss's half of the state summary (352), the state details (354), the
// call-level timeline (358) and the call tree (359): each request checked
// before the workers are called, the pairwise fold of the workers' replies
// and the client reply built from the merged one.

#include "serialization/StateMessages.h"
#include "worker/queries/CallTreeMerge.h"
#include "worker/queries/StateQueries.h"
#include "worker/statedb/CallTreeRecord.h"

#include <memory>

namespace Boss::Merge {

// ------------------------------------------------------------ state summary

// Refuses (Ctp::Error InvalidArgument) a non-finite or reversed window, and
// a "GroupBy" outside 0 to 4 (std::invalid_argument "Invalid group-by
// value!", as the workers would raise it).
void checkRequest(const Ctp::StateSummary::ClientRequest& request);

// Adds the figures of every key; keys new to target are taken over.
void merge(Ctp::StateSummary::ServerReply& target, Ctp::StateSummary::ServerReply&& source);

Ctp::StateSummary::ServerReply makeServerReply(
    Ctp::StateSummary::ServerReply&& merged, const Ctp::StateSummary::ClientRequest& request);

// ------------------------------------------------------------ state details

// Refuses a non-finite time stamp. Unknown locations, states and call levels
// go to the workers as they are.
void checkRequest(const Ctp::StateDetails::ClientRequest& request);

// Only the owner of the location finds the state; the others answer with
// location -1. The first reply with a location is kept.
void merge(Ctp::StateDetails::ServerReply& target, Ctp::StateDetails::ServerReply&& source);

Ctp::StateDetails::ServerReply makeServerReply(
    Ctp::StateDetails::ServerReply&& merged, const Ctp::StateDetails::ClientRequest& request);

// ------------------------------------------------------- call-level timeline

// Refuses a non-finite or reversed window and a width above the query limit.
void checkRequest(const Ctp::CallLevelTimeline::ClientRequest& request);

// Unites the workers' per-location timelines; a location answered twice is
// a std::logic_error.
void merge(Worker::CallLevelTimelineReply& target, Worker::CallLevelTimelineReply&& source);

Ctp::CallLevelTimeline::ServerReply makeServerReply(
    Worker::CallLevelTimelineReply&& merged, const Ctp::CallLevelTimeline::ClientRequest& request);

// ---------------------------------------------------------------- call tree

// A worker's call tree as the boss decodes it, and the fold's accumulator:
// the lists of the workers merged into one tree as they arrive. The tree
// is made on the first merge.
struct CallTreeShare : Stp::CallTree::WorkerReply {
    std::unique_ptr<CallTreeMerge> tree;
};

// Refuses a non-finite or reversed window.
void checkRequest(const Ctp::CallTree::ClientRequest& request);

// Merges source's list into target's tree, node by node along the paths of
// states; the root counts the locations of both. std::invalid_argument when
// two records met at one node differ in depth or state.
void merge(CallTreeShare& target, CallTreeShare&& source);

// The merged tree in pre-order (the boss's root first, siblings in ascending
// state) under the client's request. A path that fewer locations than the
// root counts have shows 0 as its minimum number of invocations.
Stp::CallTree::WorkerReply makeServerReply(CallTreeShare&& merged, const Ctp::CallTree::ClientRequest& request);

} // namespace Boss::Merge
