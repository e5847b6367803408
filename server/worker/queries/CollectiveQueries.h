#pragma once

// The worker's half of the collective operation summary (416) and details
// (418). The summary runs in two rounds: every worker selects the
// operations of its locations that pass the window and the filters, the
// boss unites the selections, and every worker then sums up all its
// participants of the united selection, so that an operation whose
// participants live on several workers is counted alike everywhere.

#include "serialization/CollectiveMessages.h"

#include <vector>

class CollectiveOperationStore;

namespace intercom {
class RpcRegistry;
}

namespace Worker {

class SessionInterface;
class SessionLookup;

inline constexpr const char* getCollectiveOperationSelectionFunction
    = "worker::session::getCollectiveOperationSelection";
inline constexpr const char* getCollectiveOperationSummaryFunction = "worker::session::getCollectiveOperationSummary";
inline constexpr const char* getCollectiveOperationDetailsFunction = "worker::session::getCollectiveOperationDetails";
inline constexpr const char* getCollectiveOperationTimelineFunction = "worker::session::getCollectiveOperationTimeline";

void registerCollectiveQueryFunctions(intercom::RpcRegistry& registry, SessionLookup& sessions);

// The operations overlapping the window (an end at the start is out, a
// start at the stop is in) whose type and communicator pass the filter;
// empty for an inverted or NaN window.
Stp::CollectiveOperationSelection selectOperations(
    const CollectiveOperationStore& store, const Ctp::CollectiveOperationSummary::ClientRequest& request);

// Every participant of the selected operations, per communicator and per
// type; a negative duration counts 0. "Count" stays 0.
Stp::CollectiveOperationSummary::WorkerReply summarize(
    const CollectiveOperationStore& store, const Stp::CollectiveOperationSelection& selection);

// The participants of one operation that the session's own locations hold;
// the empty reply when there is none.
Ctp::CollectiveOperationDetails::ServerReply getCollectiveOperationDetails(
    const SessionInterface& session, const Ctp::CollectiveOperationDetails::ClientRequest& request);

// One location's row: the operations drawn by themselves (selected by the
// boss, or in a segment no denser than "MaxOperationsPerSegment") and per
// segment the ends of the others. Empty for an empty or inverted window, a
// width or segment count of 0.
void collectiveTimelineOfLocation(const CollectiveOperationStore& store, std::int32_t location,
    const Stp::CollectiveOperationTimeline::BossRequest& request,
    std::vector<Ctp::CollectiveOperationTimeline::Operation>& operations,
    std::vector<Ctp::CollectiveOperationTimeline::Burst>& bursts);

// Every own location's row filed under each requested group that holds it.
// Ctp::Error (InvalidArgument) for sizes beyond the timeline limits.
Ctp::CollectiveOperationTimeline::ServerReply getCollectiveOperationTimeline(
    const SessionInterface& session, const Stp::CollectiveOperationTimeline::BossRequest& request);

} // namespace Worker
