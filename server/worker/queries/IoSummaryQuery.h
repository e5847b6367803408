#pragma once

// The worker's half of the I/O summary (448) and the I/O summary timeline
// (452): the statistics of the I/O operations of its own locations that
// start in the window (or in each of its bins), grouped by size, type,
// file and handle.

#include "serialization/IoSummaryMessages.h"

#include <cstdint>

class IoEventStore;
class LocationTable;

namespace intercom {
class RpcRegistry;
}

namespace Worker {

class SessionInterface;
class SessionLookup;

inline constexpr const char* getIoSummaryFunction = "worker::session::getIoSummary";
inline constexpr const char* getIoSummaryTimelineFunction = "worker::session::getIoSummaryTimeline";

// Operations of a handle the store does not know (or without a file) are
// grouped under this file.
inline constexpr std::int32_t unknownIoFile = -2;

// The partial summary of one location and paradigm: empty for an inverted
// window, a location or paradigm outside the selections, or no records.
Stp::IoSummary::WorkerReply ioSummaryOfLocation(const IoEventStore& store, const LocationTable& locations,
    std::int32_t location, std::int32_t paradigm, const Ctp::IoSummary::ClientRequest& request);

// Every selected paradigm of the store over the own selected locations.
Stp::IoSummary::WorkerReply getIoSummary(const SessionInterface& session, const Ctp::IoSummary::ClientRequest& request);

// One table per bin in each series, "TimelineWidth" bins (none for width
// 0). An operation counts in the one bin its start falls into, by the
// segment rule the other timelines share (an inner edge belongs to the
// later bin), with its whole duration.
Stp::IoSummaryTimeline::WorkerReply ioSummaryTimelineOfLocation(const IoEventStore& store,
    const LocationTable& locations, std::int32_t location, std::int32_t paradigm,
    const Ctp::IoSummaryTimeline::ClientRequest& request);

// Ctp::Error (InvalidArgument) for a non-finite window or a width beyond
// the query limit, before anything is allocated.
Stp::IoSummaryTimeline::WorkerReply getIoSummaryTimeline(
    const SessionInterface& session, const Ctp::IoSummaryTimeline::ClientRequest& request);

// The I/O summary, its timeline and the I/O state timeline.
void registerIoAnalysisFunctions(intercom::RpcRegistry& registry, SessionLookup& sessions);

} // namespace Worker
