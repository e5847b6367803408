#include "worker/queries/AlignTraceQuery.h"

#include "rpc/RpcRegistry.h"
#include "worker/queries/SessionLookup.h"
#include "worker/statedb/AlignmentPoint.h"
#include "worker/statedb/MatchingTime.h"
#include "worker/store/SessionInterface.h"
#include "worker/store/UniFmt.h"

#include <algorithm>
#include <vector>

namespace Worker {

Ctp::AlignTrace::ServerReply alignTrace(
    SessionInterface& session, bool assigned, const Ctp::AlignTrace::ClientRequest& request)
{
    const std::vector<std::int32_t>& own = session.ownLocations();
    if (std::find(own.begin(), own.end(), request.location) == own.end()) {
        // Every known location has one owner; an unknown one none, so the
        // worker that would own it says so instead of all answering "not
        // mine". Any other worker's table lacks the locations it does not own.
        if (assigned && !session.locationTable().contains(request.location))
            session.stateDatabase().checkedLocationIndex(request.location);
        return {};
    }
    TdbState& database = session.stateDatabase();
    Ctp::AlignTrace::ServerReply reply;
    if (request.stateInvocations.empty()) {
        AlignmentPoint point = getAlignmentPoint(database, request.location, request.stopTime);
        reply.location = point.location;
        reply.stopTime = point.lastEnterTime;
        reply.stateInvocations = std::move(point.enterCounts);
        return reply;
    }
    reply.location = request.location;
    reply.stopTime = findMatchingTime(database, request.location, request.stateInvocations);
    return reply;
}

void registerAlignTraceFunction(intercom::RpcRegistry& registry, SessionLookup& sessions)
{
    registry.registerFunction(
        alignTraceFunction, [&sessions](std::uint64_t id, Ctp::AlignTrace::ClientRequest request) {
            SessionInterface* session = sessions.getSession(id);
            const UniFmt* format = session->traceFormat();
            const bool assigned
                = format ? format->workerOfLocation(request.location) == session->workerRank() : session->isMaster();
            return alignTrace(*session, assigned, request);
        });
}

} // namespace Worker
