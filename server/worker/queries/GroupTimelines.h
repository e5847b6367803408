#pragma once

// The worker's half of the per-group timeline commands: the state timeline
// (353), the message timeline (385) and the I/O timeline (449). Each
// computes the timeline of every own location once and files it under every
// requested group that holds the location; the boss merges the workers'
// replies. Also the helpers these queries share: the own locations of a
// selection, call levels at times and the I/O timeline of one location.

#include "serialization/TimelineRows.h"
#include "utils/CompressedSet.h"

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <vector>

class IoEventStore;
class LocationTable;
class MessageStore;

namespace intercom {
class RpcRegistry;
}

namespace Worker {

class MessageTypeTable;
class SessionInterface;
class SessionLookup;

inline constexpr const char* getStateTimelineFunction = "worker::session::getStateTimeline";
inline constexpr const char* getIoTimelineFunction = "worker::session::getIoTimeline";
inline constexpr const char* getMessageTimelineFunction = "worker::session::getMessageTimeline";
inline constexpr const char* getIoDetailsFunction = "worker::session::getIoDetails";

// Registers the three timeline functions and the I/O details, each taking the session id and
// the client's request.
void registerTimelineFunctions(intercom::RpcRegistry& registry, SessionLookup& sessions);

// Bounds on the sizes a timeline request may ask for; beyond them the
// request is refused with Ctp::Error (InvalidArgument) before anything is
// allocated.
namespace TimelineLimits {
inline constexpr std::uint32_t maxSegmentCount = 65'536;
inline constexpr std::size_t maxLocationGroups = 65'536;
// Rows times segments: the bursts a reply may hold.
inline constexpr std::uint64_t maxBurstCells = std::uint64_t { 1 } << 24;

// Finite times, width and segment count within bounds, at most
// maxLocationGroups rows and maxBurstCells bursts in all.
void checkRequest(const Ctp::BaseHierarchicTimeline::TimelineRequest& timeline, std::uint32_t segmentCount);
} // namespace TimelineLimits

// The ids of the session's own locations that the selection holds,
// ascending. The selection is intersected, never expanded.
std::vector<std::int32_t> localLocations(const SessionInterface& session, const CompressedSet<int>& selection);

// Each own location of the selection with the requested groups that hold it
// (locations without such a group are left out), in ascending location id.
std::map<std::int32_t, std::set<std::int32_t>> locationsWithGroups(const SessionInterface& session,
    const CompressedSet<int>& selection, const std::unordered_map<std::int32_t, CompressedSet<int>>& locationGroups);

// Stores the timeline under every group id, copied for all but the last.
// std::invalid_argument when the reply holds one of the groups already.
template <typename Table, typename Row>
void addTimelineToGroups(Table& table, const std::vector<std::int32_t>& groups, Row row)
{
    for (std::size_t k = 0; k < groups.size(); ++k) {
        if (table.count(groups[k]) != 0)
            throw std::invalid_argument("A timeline for one of the groups already exists!");
        if (k + 1 == groups.size())
            table.emplace(groups[k], std::move(row));
        else
            table.emplace(groups[k], row);
    }
}

// The call level of the location at each time under the function filter
// (0: none): the visible frames open then, the no-state frame counting as
// 1. A time whose skip bit is set gets 0. Empty when the location has no
// state data on this worker.
std::vector<std::uint32_t> callLevelsAt(SessionInterface& session, std::int32_t location,
    const std::vector<double>& times, const std::vector<bool>& skip, std::uint32_t filterId);

// The I/O operations of one location and paradigm in the request's window
// that pass its filter, kept singly while sparse and folded into bursts.
Ctp::IoTimeline::Timeline ioTimelineEventsOfLocation(const IoEventStore& store, const LocationTable& locations,
    std::int32_t location, std::int32_t paradigm, const Ctp::IoTimeline::ClientRequest& request);

// One I/O operation of a location, by paradigm and position; the default
// reply when there is none.
Ctp::IoDetails::ServerReply ioDetailsOfLocation(
    const IoEventStore& store, const LocationTable& locations, const Ctp::IoDetails::ClientRequest& request);
// Answered with data only by the worker that owns the location.
Ctp::IoDetails::ServerReply getIoDetails(const SessionInterface& session, const Ctp::IoDetails::ClientRequest& request);

// The messages one sending location sent in the request's window, per
// requested group, with their bursts. Sets burstsOnly once a segment is
// too dense; from then on no message is built.
Stp::MessageTimeline::WorkerReply buildLocationMessageTimeline(const MessageStore& store, const MessageTypeTable& types,
    std::int32_t location, const Ctp::MessageTimeline::ClientRequest& request, bool& burstsOnly);

// The three worker answers.
Stp::StateTimeline::WorkerReply getStateTimeline(
    SessionInterface& session, const Ctp::StateTimeline::ClientRequest& request);
Stp::IoTimeline::WorkerReply getIoTimeline(SessionInterface& session, const Ctp::IoTimeline::ClientRequest& request);
Stp::MessageTimeline::WorkerReply getMessageTimeline(
    SessionInterface& session, const Ctp::MessageTimeline::ClientRequest& request);

} // namespace Worker
