#pragma once

// The worker's half of the state-analysis commands that look at whole call
// paths and profiles: the call tree (359), the state summary (352), the
// state details (354) and the call-level timeline (358).
// Each answers for the session's own locations in the request's selection;
// a worker that owns none answers an empty share. The echoed request stays
// at its defaults for the boss to fill.

#include "serialization/StateMessages.h"
#include "worker/statedb/CallTreeRecord.h"

namespace intercom {
class RpcRegistry;
}

namespace Worker {

class SessionInterface;
class SessionLookup;

inline constexpr const char* getCallTreeFunction = "worker::session::getCallTree";
inline constexpr const char* getStateSummaryFunction = "worker::session::getStateSummary";
inline constexpr const char* getStateDetailsFunction = "worker::session::getStateDetails";
inline constexpr const char* getCallLevelTimelineFunction = "worker::session::getCallLevelTimeline";

using CallLevelTimelineReply
    = Stp::BaseTimeline::WorkerReply<Ctp::CallLevelTimeline::Timeline, Ctp::CallLevelTimeline::ClientRequest>;

// Registers the four functions above, each taking the session id and the
// client's request.
void registerStateQueryFunctions(intercom::RpcRegistry& registry, SessionLookup& sessions);

// The merged call tree of the own locations; its root record has empty
// ranges and counts the locations that had a tree.
Stp::CallTree::WorkerReply getCallTree(SessionInterface& session, const Ctp::CallTree::ClientRequest& request);

// The summary of the own locations, less the filtered keys.
Ctp::StateSummary::ServerReply getStateSummary(
    SessionInterface& session, const Ctp::StateSummary::ClientRequest& request);

// Answered with data only by the worker that owns the location; every
// other worker answers the default reply, whose request has location,
// state and call level -1.
Ctp::StateDetails::ServerReply getStateDetails(
    SessionInterface& session, const Ctp::StateDetails::ClientRequest& request);

// One timeline per own location of the selection.
CallLevelTimelineReply getCallLevelTimeline(
    SessionInterface& session, const Ctp::CallLevelTimeline::ClientRequest& request);

} // namespace Worker
