#include "worker/queries/CollectiveQueries.h"

#include "worker/queries/GroupTimelines.h"
#include "worker/queries/SessionLookup.h"
#include "worker/store/CollectiveOperationStore.h"
#include "worker/store/SessionInterface.h"

#include "rpc/RpcRegistry.h"
#include "serialization/TimelineSegments.h"

#include <algorithm>
#include <map>
#include <vector>

namespace Worker {

namespace {

using SequenceLists = std::map<std::int32_t, std::vector<location_t>>;

Stp::CollectiveOperationSelection toSelection(SequenceLists&& lists)
{
    Stp::CollectiveOperationSelection selection;
    for (auto& [communicator, sequences] : lists)
        selection.selection.emplace(communicator, CompressedSet<location_t>::fromValues(std::move(sequences)));
    return selection;
}

// Sequence indices are numbered from 0; an unnumbered operation has none.
bool numbered(const CollectiveOperationStore::Operation& operation)
{
    return operation.sequence >= 0;
}

} // namespace

Stp::CollectiveOperationSelection selectOperations(
    const CollectiveOperationStore& store, const Ctp::CollectiveOperationSummary::ClientRequest& request)
{
    if (!(request.startTime <= request.stopTime))
        return {};
    const Ctp::CollectiveFilter& filter = request.filter;
    SequenceLists lists;
    for (const auto& [location, entries] : store.locations()) {
        for (const CollectiveOperationStore::Operation& operation : entries.operations) {
            if (!numbered(operation) || operation.endTime <= request.startTime
                || operation.startTime > request.stopTime)
                continue;
            const auto& descriptor = entries.descriptors.at(operation.descriptor);
            if (filter.typeFilter.contains(descriptor.type)
                || filter.communicatorFilter.contains(descriptor.communicator))
                continue;
            lists[descriptor.communicator].push_back(static_cast<location_t>(operation.sequence));
        }
    }
    return toSelection(std::move(lists));
}

Stp::CollectiveOperationSummary::WorkerReply summarize(
    const CollectiveOperationStore& store, const Stp::CollectiveOperationSelection& selection)
{
    struct Sums {
        Ctp::CollectiveOperationSummary::StatisticsData statistics;
        SequenceLists operations;
    };
    std::map<std::int32_t, Sums> byCommunicator;
    std::map<std::int32_t, Sums> byType;
    for (const auto& [location, entries] : store.locations()) {
        for (const CollectiveOperationStore::Operation& operation : entries.operations) {
            const auto& descriptor = entries.descriptors.at(operation.descriptor);
            if (!numbered(operation)
                || !Stp::holds(selection, descriptor.communicator, static_cast<std::uint64_t>(operation.sequence)))
                continue;
            const double d = std::max(operation.endTime - operation.startTime, 0.0);
            for (Sums* sums : { &byCommunicator[descriptor.communicator], &byType[descriptor.type] }) {
                sums->statistics.durationSum += d;
                sums->statistics.sendSizeSum += static_cast<double>(descriptor.bytesSent);
                sums->statistics.receiveSizeSum += static_cast<double>(descriptor.bytesReceived);
                sums->operations[descriptor.communicator].push_back(static_cast<location_t>(operation.sequence));
            }
        }
    }
    const auto toTable = [](std::map<std::int32_t, Sums>&& sums) {
        Stp::CollectiveOperationSummary::GroupTable table;
        for (auto& [key, entry] : sums)
            table.groups.emplace(key,
                Stp::CollectiveOperationSummary::GroupData {
                    entry.statistics, toSelection(std::move(entry.operations)) });
        return table;
    };
    Stp::CollectiveOperationSummary::WorkerReply reply;
    reply.groupedByCommunicator = toTable(std::move(byCommunicator));
    reply.groupedByType = toTable(std::move(byType));
    return reply;
}

Ctp::CollectiveOperationDetails::ServerReply getCollectiveOperationDetails(
    const SessionInterface& session, const Ctp::CollectiveOperationDetails::ClientRequest& request)
{
    Ctp::CollectiveOperationDetails::ServerReply reply;
    const CollectiveOperationStore& store = session.collectiveOperations();
    for (const std::int32_t location : localLocations(session, CompressedSet<int>::full())) {
        const CollectiveOperationStore::LocationOperations* entries = store.find(location);
        if (entries == nullptr)
            continue;
        const auto found = std::find_if(entries->operations.begin(), entries->operations.end(),
            [&](const CollectiveOperationStore::Operation& operation) {
                return numbered(operation) && static_cast<std::uint64_t>(operation.sequence) == request.sequenceIndex
                    && entries->descriptors.at(operation.descriptor).communicator == request.communicator;
            });
        if (found == entries->operations.end())
            continue;
        const auto& descriptor = entries->descriptors.at(found->descriptor);
        reply.addParticipant({ descriptor.type, descriptor.root, found->startTime, found->endTime, descriptor.bytesSent,
            descriptor.bytesReceived, descriptor.flags });
        if (location == request.location) {
            reply.selectedParticipant
                = { location, { descriptor.bytesSent, found->startTime, descriptor.sourceCodeLocation },
                      { descriptor.bytesReceived, found->endTime, descriptor.sourceCodeLocation } };
        }
    }
    return reply;
}

void collectiveTimelineOfLocation(const CollectiveOperationStore& store, std::int32_t location,
    const Stp::CollectiveOperationTimeline::BossRequest& request,
    std::vector<Ctp::CollectiveOperationTimeline::Operation>& operations,
    std::vector<Ctp::CollectiveOperationTimeline::Burst>& bursts)
{
    const Ctp::CollectiveOperationTimeline::ClientRequest& client = request.clientRequest;
    const double start = client.timeline.startTime;
    const double stop = client.timeline.stopTime;
    const std::uint32_t n = client.segmentCount;
    const CollectiveOperationStore::LocationOperations* entries = store.find(location);
    if (entries == nullptr || !(start <= stop) || client.timeline.timelineWidth == 0 || n == 0)
        return;
    const auto segmentOf = [&](double t) { return serialization::segments::segmentIndexChecked(start, stop, n, t); };
    const auto passes = [&](const UniFmtTypes::CollectiveDescriptor& d) {
        return !client.filter.typeFilter.contains(d.type) && !client.filter.communicatorFilter.contains(d.communicator);
    };

    std::vector<std::uint64_t> density(n, 0);
    for (const CollectiveOperationStore::Operation& operation : entries->operations) {
        if (!passes(entries->descriptors.at(operation.descriptor)))
            continue;
        for (const double t : { operation.startTime, operation.endTime }) {
            if (const auto segment = segmentOf(t))
                ++density[*segment];
        }
    }

    bursts.assign(n, {});
    const auto sparse = [&](double t) {
        const auto segment = segmentOf(t);
        return segment && density[*segment] <= client.maxOperationsPerSegment;
    };
    for (const CollectiveOperationStore::Operation& operation : entries->operations) {
        const auto& descriptor = entries->descriptors.at(operation.descriptor);
        if (!passes(descriptor))
            continue;
        const auto sequence = static_cast<std::uint64_t>(operation.sequence);
        const bool selected = request.operationSelection.value && numbered(operation)
            && Stp::holds(*request.operationSelection.value, descriptor.communicator, sequence);
        if (selected || sparse(operation.startTime) || sparse(operation.endTime)) {
            operations.push_back(
                { descriptor.communicator, sequence, descriptor.type, operation.startTime, operation.endTime });
            continue;
        }
        for (const double t : { operation.startTime, operation.endTime }) {
            if (const auto segment = segmentOf(t))
                bursts[*segment].add(descriptor.communicator, descriptor.type, descriptor.flags);
        }
    }
}

Ctp::CollectiveOperationTimeline::ServerReply getCollectiveOperationTimeline(
    const SessionInterface& session, const Stp::CollectiveOperationTimeline::BossRequest& request)
{
    const auto& client = request.clientRequest;
    TimelineLimits::checkRequest(client.timeline, client.segmentCount);
    Ctp::CollectiveOperationTimeline::ServerReply reply;
    for (const auto& [location, groups] :
        locationsWithGroups(session, CompressedSet<int>::full(), client.timeline.locationGroups)) {
        Ctp::CollectiveOperationTimeline::ServerReply part;
        std::vector<Ctp::CollectiveOperationTimeline::Operation> operations;
        std::vector<Ctp::CollectiveOperationTimeline::Burst> bursts;
        collectiveTimelineOfLocation(session.collectiveOperations(), location, request, operations, bursts);
        for (const std::int32_t group : groups) {
            part.timelines.emplace(group, operations);
            part.burstTimelines.emplace(group, bursts);
        }
        reply.merge(part);
    }
    return reply;
}

void registerCollectiveQueryFunctions(intercom::RpcRegistry& registry, SessionLookup& sessions)
{
    registry.registerFunction(getCollectiveOperationSelectionFunction,
        [&sessions](std::uint64_t id, Ctp::CollectiveOperationSummary::ClientRequest request) {
            return selectOperations(sessions.getSession(id)->collectiveOperations(), request);
        });
    registry.registerFunction(getCollectiveOperationSummaryFunction,
        [&sessions](std::uint64_t id, Stp::CollectiveOperationSelection selection) {
            return summarize(sessions.getSession(id)->collectiveOperations(), selection);
        });
    registry.registerFunction(getCollectiveOperationDetailsFunction,
        [&sessions](std::uint64_t id, Ctp::CollectiveOperationDetails::ClientRequest request) {
            return getCollectiveOperationDetails(*sessions.getSession(id), request);
        });
    registry.registerFunction(getCollectiveOperationTimelineFunction,
        [&sessions](std::uint64_t id, Stp::CollectiveOperationTimeline::BossRequest request) {
            return getCollectiveOperationTimeline(*sessions.getSession(id), request);
        });
}

} // namespace Worker
