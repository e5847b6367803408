#pragma once

// The worker's half of aligning traces (512): the profile of a location at
// a time, or the time at which a location reaches a profile.

#include "serialization/WorkerFunctionMessages.h"

namespace intercom {
class RpcRegistry;
}

namespace Worker {

class SessionInterface;
class SessionLookup;

inline constexpr const char* alignTraceFunction = "worker::session::alignTrace";

// Registers alignTraceFunction, taking the session id and the request.
void registerAlignTraceFunction(intercom::RpcRegistry& registry, SessionLookup& sessions);

// Only the worker that owns the location answers with it; every other one
// answers the default reply (location -1). With an empty profile the reply
// is the location's profile at the stop time; otherwise it carries the time
// at which the location reaches the profile, and no profile. A location
// that the trace does not define is refused by the one worker that would
// own it (assigned: the ownership rule names this worker for the id), since
// a worker defines only the locations it owns
// (std::out_of_range "Non-existing location token specified!").
Ctp::AlignTrace::ServerReply alignTrace(
    SessionInterface& session, bool assigned, const Ctp::AlignTrace::ClientRequest& request);

} // namespace Worker
