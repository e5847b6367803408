#pragma once

// The worker's half of the summary commands: the idle summary (355), the
// per-location state summary that the boss clusters (356) and the summary
// timeline (357). Each answers for the session's own locations in the
// request's selection; the echoed request stays at its defaults for the
// boss to fill.

#include "serialization/StateMessages.h"

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

class TdbState;

namespace intercom {
class RpcRegistry;
}

namespace Worker {

class SessionInterface;
class SessionLookup;

inline constexpr const char* getIdleSummaryFunction = "worker::session::getIdleSummary";
inline constexpr const char* getLocationStateSummaryFunction = "worker::session::getLocationStateSummary";
inline constexpr const char* getSummaryTimelineFunction = "worker::session::getSummaryTimeline";

// Registers the three functions above, each taking the session id and the
// client's request.
void registerSummaryQueryFunctions(intercom::RpcRegistry& registry, SessionLookup& sessions);

// Which locations form a GPU stream: per location a pair (device, host
// node) and optionally a context value. A location without a pair is no
// GPU stream and stays out of the idle summary.
struct IdleGrouping {
    std::unordered_map<std::int32_t, std::pair<std::int32_t, std::int32_t>> pairs;
    std::unordered_map<std::int32_t, std::int32_t> values;
};

// The idle summary of the given locations (taken in this order, the
// selection applied here): per location, per stream (group key) and per
// device that several streams share, the idle time of the window.
Stp::IdleSummary::WorkerReply computeIdleSummary(TdbState& database, const std::vector<std::int32_t>& locations,
    const IdleGrouping& grouping, const Ctp::IdleSummary::ClientRequest& request);

// The session's own locations with the given grouping.
Stp::IdleSummary::WorkerReply getIdleSummary(
    SessionInterface& session, const IdleGrouping& grouping, const Ctp::IdleSummary::ClientRequest& request);

// One cluster per own location of the selection, ascending, holding that
// location's value per state in the request's sum mode.
// std::invalid_argument "Unknown sum mode!" for a mode outside 0 to 3 as
// soon as a location has a state.
Ctp::LocationStateSummary::ServerReply getLocationStateSummary(
    SessionInterface& session, const Ctp::LocationStateSummary::ClientRequest& request);

// One summary table per bin of the request's width over its window, for
// the own locations. Ctp::Error (InvalidArgument) for a width beyond the
// query limit or a window that is not finite.
Ctp::SummaryTimeline::ServerReply getSummaryTimeline(
    SessionInterface& session, const Ctp::SummaryTimeline::ClientRequest& request);

} // namespace Worker
