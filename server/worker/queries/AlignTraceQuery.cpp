#include "worker/queries/AlignTraceQuery.h"

#include "rpc/RpcRegistry.h"
#include "worker/session/SessionInterface.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/statedb/AlignmentPoint.h"
#include "worker/statedb/MatchingTime.h"

#include <algorithm>
#include <vector>

namespace Worker {

Ctp::AlignTrace::ServerReply alignTrace(
    SessionInterface& session, bool first, const Ctp::AlignTrace::ClientRequest& request)
{
    const std::vector<std::int32_t>& own = session.ownLocations();
    if (std::find(own.begin(), own.end(), request.location) == own.end()) {
        // Every known location has one owner; an unknown one none, so one
        // worker says so instead of all answering "not mine".
        if (first && !session.locationTable().contains(request.location))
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

void registerAlignTraceFunction(intercom::RpcRegistry& registry, SessionManager& manager)
{
    registry.registerFunction(alignTraceFunction, [&manager](std::uint64_t id, Ctp::AlignTrace::ClientRequest request) {
        Session* session = manager.getSession(id);
        return alignTrace(*session, session->isMaster(), request);
    });
}

} // namespace Worker
