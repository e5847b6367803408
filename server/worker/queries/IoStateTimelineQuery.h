#pragma once

// The worker's half of the I/O state timeline (450): per row the I/O
// states of its own locations over the pixels of the window, with the flag
// sets the states refer to.

#include "serialization/IoStateTimelineMessages.h"

#include <cstdint>
#include <vector>

class IoEventStore;
class LocationTable;

namespace Worker {

class SessionInterface;

inline constexpr const char* getIoStateTimelineFunction = "worker::session::getIoStateTimeline";

// Rows times pixels a request may span; beyond it the request is refused.
inline constexpr std::uint64_t maxIoStateCells = std::uint64_t { 1 } << 26;

// Ctp::Error (InvalidArgument) for a non-finite window, a width, row count
// or rows times width beyond the limits.
void checkIoStateTimelineRequest(const Ctp::IoStateTimeline::ClientRequest& request);

// The states of one location: with handle groups in the request, in every
// handle group holding the operation's handle; otherwise in every row of
// rows. Empty for an inverted window, width 0, a location outside the
// selection or without I/O records.
Stp::IoStateTimeline::WorkerReply ioStateTimelineOfLocation(const IoEventStore& store, const LocationTable& locations,
    std::int32_t location, const std::vector<std::int32_t>& rows, const Ctp::IoStateTimeline::ClientRequest& request);

Stp::IoStateTimeline::WorkerReply getIoStateTimeline(
    const SessionInterface& session, const Ctp::IoStateTimeline::ClientRequest& request);

} // namespace Worker
