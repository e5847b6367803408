#pragma once

#include "worker/store/SessionInterface.h"

#include "serialization/TraceContext.h"

#include <cstdint>
#include <map>

namespace Worker {

// The trace context as this worker knows it: the definition tables copied,
// the collective keys and event counts of its stores, its marker events as
// an ordered set without duplicates, "Communicators" from the location
// groups of kind 2. "StartTime" and "StopTime" are -1.0 (the callers set
// them), "TraceID" 0 and "MessageTagNames" empty.
Stp::TraceContext buildTraceContext(const SessionInterface& session);

// A fingerprint of the first event times of every location of the context,
// taken from the state database form in use (0 for a location with fewer
// than two events of its own). std::out_of_range "Non-existing location
// token specified!" for a location the session does not know.
std::map<std::int32_t, std::int32_t> locationFingerprints(
    const SessionInterface& session, const Ctp::Context::LocationContext& locations);

} // namespace Worker
