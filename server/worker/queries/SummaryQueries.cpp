#include "worker/queries/SummaryQueries.h"

#include "rpc/RpcRegistry.h"
#include "worker/queries/GroupTimelines.h"
#include "worker/queries/SessionLookup.h"
#include "worker/statedb/QueryLimits.h"
#include "worker/statedb/StateSummary.h"
#include "worker/statedb/TdbState.h"
#include "worker/store/SessionInterface.h"

#include "utils/Intervals.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace Worker {

namespace {

constexpr std::uint32_t noValue = 0xffffffffu;

double busyTime(const std::vector<utils::Interval>& busy)
{
    double total = 0.0;
    for (const auto& [begin, end] : busy)
        total += end - begin;
    return total;
}

double idleTime(double window, const std::vector<utils::Interval>& busy)
{
    const double idle = window - busyTime(busy);
    return idle > 0.0 ? idle : 0.0;
}

struct GroupState {
    std::set<std::int32_t> members;
    std::vector<utils::Interval> busy;
};

double sumModeValue(Ctp::SumMode mode, const Ctp::StateStatistics& statistics)
{
    switch (mode) {
    case Ctp::SumMode::AccumulatedInclusiveTime:
        return statistics.inclusiveTime;
    case Ctp::SumMode::AccumulatedExclusiveTime:
        return statistics.exclusiveTime;
    case Ctp::SumMode::NumberOfInvocations:
        return static_cast<double>(statistics.invocations);
    case Ctp::SumMode::NumberOfHits:
        return static_cast<double>(statistics.hits);
    }
    throw std::invalid_argument("Unknown sum mode!");
}

// The request's locations narrowed to the own ones: the location table also
// knows other workers' locations.
Ctp::StateSummary::ClientRequest ownShare(const SessionInterface& session, Ctp::StateSummary::ClientRequest request)
{
    request.locations
        = CompressedSet<int>::intersection(CompressedSet<int>::fromValues(session.ownLocations()), request.locations);
    return request;
}

} // namespace

Stp::IdleSummary::WorkerReply computeIdleSummary(TdbState& database, const std::vector<std::int32_t>& locations,
    const IdleGrouping& grouping, const Ctp::IdleSummary::ClientRequest& request)
{
    QueryLimits::checkTimeWindow(request.startTime, request.stopTime);
    const double window = request.stopTime - request.startTime;
    std::map<std::int32_t, double> idlePerLocation;
    std::map<Ctp::IdleSummaryKey, GroupState> groups;
    for (const std::int32_t location : locations) {
        const auto pair = grouping.pairs.find(location);
        if (pair == grouping.pairs.end() || !request.locationSelection.contains(location))
            continue;
        const auto value = grouping.values.find(location);
        const Ctp::IdleSummaryKey key { pair->second.second, static_cast<std::uint32_t>(pair->second.first),
            value == grouping.values.end() ? noValue : static_cast<std::uint32_t>(value->second) };
        const std::vector<utils::Interval> busy = database.getIdleSummary(location, request);
        idlePerLocation.try_emplace(location, idleTime(window, busy));
        GroupState& group = groups[key];
        group.members.insert(location);
        group.busy = utils::uniteIntervals(group.busy, busy);
    }

    Stp::IdleSummary::WorkerReply reply;
    for (const auto& [location, idle] : idlePerLocation) {
        const Ctp::IdleSummaryKey key { location, noValue, noValue };
        reply.locationGroupGpuStreamIds.try_emplace(std::set<std::int32_t> { location }, key);
        reply.idleSummaries.try_emplace(key, Ctp::IdleTimes { idle, window });
    }
    for (const auto& [key, group] : groups) {
        reply.locationGroupGpuStreamIds.try_emplace(group.members, key);
        reply.idleSummaries.try_emplace(key, Ctp::IdleTimes { idleTime(window, group.busy), window });
    }
    // Streams of one device on one host: merged only where several share it.
    std::map<std::pair<std::int32_t, std::uint32_t>, std::vector<const GroupState*>> byDevice;
    for (const auto& [key, group] : groups)
        byDevice[{ key.first, key.second }].push_back(&group);
    for (const auto& [device, members] : byDevice) {
        if (members.size() < 2)
            continue;
        std::set<std::int32_t> locationsOfDevice;
        std::vector<utils::Interval> busy;
        for (const GroupState* group : members) {
            locationsOfDevice.insert(group->members.begin(), group->members.end());
            busy = utils::uniteIntervals(busy, group->busy);
        }
        // A stream without context value has this key already: the union
        // would be looked up under that stream's figures, so it is left out.
        const Ctp::IdleSummaryKey key { device.first, device.second, noValue };
        if (!reply.idleSummaries.try_emplace(key, Ctp::IdleTimes { idleTime(window, busy), window }).second)
            continue;
        reply.locationGroupGpuStreamIds.try_emplace(std::move(locationsOfDevice), key);
    }
    return reply;
}

Stp::IdleSummary::WorkerReply getIdleSummary(
    SessionInterface& session, const IdleGrouping& grouping, const Ctp::IdleSummary::ClientRequest& request)
{
    session.stateDatabase().checkFunctionFilter(request.functionFilterId);
    return computeIdleSummary(session.stateDatabase(), session.ownLocations(), grouping, request);
}

Ctp::LocationStateSummary::ServerReply getLocationStateSummary(
    SessionInterface& session, const Ctp::LocationStateSummary::ClientRequest& request)
{
    Ctp::StateSummary::ClientRequest single = request.stateSummaryRequest;
    TdbState& database = session.stateDatabase();
    database.checkFunctionFilter(single.functionFilterId);
    Ctp::LocationStateSummary::ServerReply reply;
    for (const std::int32_t location : localLocations(session, request.stateSummaryRequest.locations)) {
        single.locations = CompressedSet<int>::fromValues({ location });
        const Ctp::StateSummary::ServerReply summary = ::getStateSummary(database, single);
        Ctp::LocationStateSummary::Cluster cluster;
        cluster.locations = single.locations;
        for (const auto& [key, entry] : summary.summaries) {
            const double value = sumModeValue(request.sumMode, entry);
            Ctp::ValueStatistics& statistics = cluster.stateSummary[key];
            statistics.minimum = std::min(statistics.minimum, value);
            statistics.maximum = std::max(statistics.maximum, value);
            statistics.sum += value;
            ++statistics.count;
        }
        reply.clusters.push_back(std::move(cluster));
    }
    return reply;
}

Ctp::SummaryTimeline::ServerReply getSummaryTimeline(
    SessionInterface& session, const Ctp::SummaryTimeline::ClientRequest& request)
{
    Ctp::SummaryTimeline::ServerReply reply;
    session.stateDatabase().checkFunctionFilter(request.stateSummaryRequest.functionFilterId);
    const std::uint32_t width = request.timelineWidth;
    if (width == 0)
        return reply;
    QueryLimits::checkTimelineWidth(width);
    const double start = request.stateSummaryRequest.startTime;
    const double stop = request.stateSummaryRequest.stopTime;
    QueryLimits::checkTimeWindow(start, stop);
    const double span = stop - start;

    Ctp::StateSummary::ClientRequest bin = ownShare(session, request.stateSummaryRequest);
    TdbState& database = session.stateDatabase();
    reply.timeline.reserve(width);
    for (std::uint32_t k = 1; k <= width; ++k) {
        // Product, division, then the start: neighbouring bins share their
        // boundary exactly.
        bin.startTime = start + (static_cast<double>(k - 1) * span) / width;
        bin.stopTime = start + (static_cast<double>(k) * span) / width;
        reply.timeline.push_back(std::move(::getStateSummary(database, bin).summaries));
    }
    return reply;
}

void registerSummaryQueryFunctions(intercom::RpcRegistry& registry, SessionLookup& sessions)
{
    registry.registerFunction(
        getIdleSummaryFunction, [&sessions](std::uint64_t id, Ctp::IdleSummary::ClientRequest request) {
            // The streams the trace reader recognised, as it recorded them
            // in the location table.
            SessionInterface& session = *sessions.getSession(id);
            const LocationTable& table = session.locationTable();
            return getIdleSummary(session, IdleGrouping { table.groupingPairs(), table.groupingValues() }, request);
        });
    registry.registerFunction(getLocationStateSummaryFunction,
        [&sessions](std::uint64_t id, Ctp::LocationStateSummary::ClientRequest request) {
            return getLocationStateSummary(*sessions.getSession(id), request);
        });
    registry.registerFunction(
        getSummaryTimelineFunction, [&sessions](std::uint64_t id, Ctp::SummaryTimeline::ClientRequest request) {
            return getSummaryTimeline(*sessions.getSession(id), request);
        });
}

} // namespace Worker
