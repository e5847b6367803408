#include "worker/queries/StateQueries.h"

#include "rpc/RpcRegistry.h"
#include "worker/queries/CallTreeMerge.h"
#include "worker/queries/GroupTimelines.h"
#include "worker/queries/SessionLookup.h"
#include "worker/statedb/CallLevelTimeline.h"
#include "worker/statedb/CallTree.h"
#include "worker/statedb/StateDetails.h"
#include "worker/statedb/StateSummary.h"
#include "worker/store/SessionInterface.h"

#include <algorithm>
#include <vector>

namespace Worker {

Stp::CallTree::WorkerReply getCallTree(SessionInterface& session, const Ctp::CallTree::ClientRequest& request)
{
    CallTreeMerge merge;
    TdbState& database = session.stateDatabase();
    database.checkFunctionFilter(request.functionFilterId);
    for (const std::int32_t location : localLocations(session, request.locations))
        merge.add(::getCallTree(database, location, request));
    Stp::CallTree::WorkerReply reply;
    reply.callTree = merge.records();
    return reply;
}

Ctp::StateSummary::ServerReply getStateSummary(
    SessionInterface& session, const Ctp::StateSummary::ClientRequest& request)
{
    session.stateDatabase().checkFunctionFilter(request.functionFilterId);
    // Only the own locations: the location table also knows other workers'.
    Ctp::StateSummary::ClientRequest own = request;
    own.locations
        = CompressedSet<int>::intersection(CompressedSet<int>::fromValues(session.ownLocations()), request.locations);
    Ctp::StateSummary::ServerReply reply = ::getStateSummary(session.stateDatabase(), own);
    reply.request = Ctp::StateSummary::ClientRequest {};
    return reply;
}

Ctp::StateDetails::ServerReply getStateDetails(
    SessionInterface& session, const Ctp::StateDetails::ClientRequest& request)
{
    session.stateDatabase().checkFunctionFilter(request.functionFilterId);
    const std::vector<std::int32_t>& own = session.ownLocations();
    if (std::find(own.begin(), own.end(), request.location) == own.end()) {
        Ctp::StateDetails::ServerReply reply;
        reply.request = request;
        reply.request.location = -1;
        reply.request.state = -1;
        reply.request.callLevel = -1;
        return reply;
    }
    return ::getStateDetails(session.stateDatabase(), request.location, request);
}

CallLevelTimelineReply getCallLevelTimeline(
    SessionInterface& session, const Ctp::CallLevelTimeline::ClientRequest& request)
{
    CallLevelTimelineReply reply;
    TdbState& database = session.stateDatabase();
    database.checkFunctionFilter(request.functionFilterId);
    for (const std::int32_t location : localLocations(session, request.timeline.locations))
        reply.timelines.emplace(location, ::getCallLevelTimeline(database, location, request));
    return reply;
}

void registerStateQueryFunctions(intercom::RpcRegistry& registry, SessionLookup& sessions)
{
    registry.registerFunction(getCallTreeFunction, [&sessions](std::uint64_t id, Ctp::CallTree::ClientRequest request) {
        return getCallTree(*sessions.getSession(id), request);
    });
    registry.registerFunction(
        getStateSummaryFunction, [&sessions](std::uint64_t id, Ctp::StateSummary::ClientRequest request) {
            return getStateSummary(*sessions.getSession(id), request);
        });
    registry.registerFunction(
        getStateDetailsFunction, [&sessions](std::uint64_t id, Ctp::StateDetails::ClientRequest request) {
            return getStateDetails(*sessions.getSession(id), request);
        });
    registry.registerFunction(
        getCallLevelTimelineFunction, [&sessions](std::uint64_t id, Ctp::CallLevelTimeline::ClientRequest request) {
            return getCallLevelTimeline(*sessions.getSession(id), request);
        });
}

} // namespace Worker
