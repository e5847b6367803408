#include "worker/queries/IoSummaryQuery.h"

#include "worker/queries/GroupTimelines.h"
#include "worker/queries/IoStateTimelineQuery.h"
#include "worker/queries/QueryBuildingBlocks.h"
#include "worker/queries/SessionLookup.h"
#include "worker/statedb/LocationTable.h"
#include "worker/store/IoEventStore.h"
#include "worker/store/SessionInterface.h"
#include "worker/store/WorkerDefinitionTables.h"

#include "rpc/RpcRegistry.h"
#include "serialization/TimelineSegments.h"
#include "worker/statedb/QueryLimits.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace Worker {

namespace {

constexpr std::uint64_t unknownSize = ~std::uint64_t { 0 };

std::int32_t fileOf(const IoEventStore& store, std::int32_t handle)
{
    const IoEventStore::IoHandleInfo* info = store.findHandle(handle);
    if (info == nullptr || info->file < 0)
        return unknownIoFile;
    return info->file;
}

} // namespace

namespace {

// Calls visit(operation, file, bytes) for every operation of the location
// and paradigm that starts in [StartTime, StopTime] and passes the filter,
// in start order; bytes is NaN for an unknown size. Nothing for an inverted
// window, a location or paradigm outside the selections, or no records.
template <typename Visit>
void forEachOperation(const IoEventStore& store, const LocationTable& locations, std::int32_t location,
    std::int32_t paradigm, const Ctp::IoSummary::ClientRequest& request, Visit&& visit)
{
    const Ctp::IoFilter& filter = request.filter;
    if (request.startTime > request.stopTime || !filter.locationSelection.contains(location)
        || !filter.paradigmSelection.contains(paradigm))
        return;
    const IoEventStore::IoEventGroup* group = findIoRecord(store, locations, location);
    if (group == nullptr)
        return;
    const auto list = group->lists.find(paradigm);
    if (list == group->lists.end())
        return;

    const auto& operations = list->second;
    auto it = std::lower_bound(operations.begin(), operations.end(), request.startTime,
        [](const IoEventStore::IoEventRecord& r, double t) { return r.start < t; });
    if (it == operations.end())
        return;
    const CompiledIoFilter compiled = CompiledIoFilter::compile(filter, flagBitsOf(store));
    // A NaN bound fails every comparison: the walk ends at once.
    for (; it != operations.end() && it->start <= request.stopTime; ++it) {
        const IoEventStore::IoEventRecord& op = *it;
        if (!compiled.passesFlags(op.flags))
            continue;
        if (compiled.typeFilter.contains(op.operation) || compiled.handleFilter.contains(op.handle)
            || compiled.sizeFilter.contains(op.bytes))
            continue;
        const double bytes
            = op.bytes == unknownSize ? std::numeric_limits<double>::quiet_NaN() : static_cast<double>(op.bytes);
        visit(op, fileOf(store, op.handle), bytes);
    }
}

struct GroupedTables {
    Ctp::DataTransferSummary<std::uint64_t>* bySize;
    Ctp::DataTransferSummary<std::int32_t>* byType;
    Ctp::DataTransferSummary<std::int32_t>* byFile;
    Ctp::DataTransferSummary<std::int32_t>* byHandle;

    void add(const IoEventStore::IoEventRecord& op, std::int32_t file, double bytes) const
    {
        bySize->values[op.bytes].addSample(op.start, op.end, bytes);
        byType->values[op.operation].addSample(op.start, op.end, bytes);
        byFile->values[file].addSample(op.start, op.end, bytes);
        byHandle->values[op.handle].addSample(op.start, op.end, bytes);
    }
};

std::vector<std::int32_t> selectedParadigms(const SessionInterface& session, const Ctp::IoFilter& filter)
{
    std::vector<std::int32_t> paradigms;
    for (const auto& [id, paradigm] : session.definitionTables().io.paradigms()) {
        if (filter.paradigmSelection.contains(id))
            paradigms.push_back(id);
    }
    std::sort(paradigms.begin(), paradigms.end());
    return paradigms;
}

} // namespace

Stp::IoSummary::WorkerReply ioSummaryOfLocation(const IoEventStore& store, const LocationTable& locations,
    std::int32_t location, std::int32_t paradigm, const Ctp::IoSummary::ClientRequest& request)
{
    Stp::IoSummary::WorkerReply reply;
    const GroupedTables tables { &reply.groupedBySize, &reply.groupedByType, &reply.groupedByFile,
        &reply.groupedByHandle };
    forEachOperation(store, locations, location, paradigm, request,
        [&tables](
            const IoEventStore::IoEventRecord& op, std::int32_t file, double bytes) { tables.add(op, file, bytes); });
    return reply;
}

Stp::IoSummary::WorkerReply getIoSummary(const SessionInterface& session, const Ctp::IoSummary::ClientRequest& request)
{
    Stp::IoSummary::WorkerReply reply;
    const std::vector<std::int32_t> paradigms = selectedParadigms(session, request.filter);
    const std::vector<std::int32_t> locations = localLocations(session, request.filter.locationSelection);
    for (const std::int32_t paradigm : paradigms) {
        for (const std::int32_t location : locations)
            reply.merge(ioSummaryOfLocation(session.ioEvents(), session.locationTable(), location, paradigm, request));
    }
    return reply;
}

Stp::IoSummaryTimeline::WorkerReply ioSummaryTimelineOfLocation(const IoEventStore& store,
    const LocationTable& locations, std::int32_t location, std::int32_t paradigm,
    const Ctp::IoSummaryTimeline::ClientRequest& request)
{
    Stp::IoSummaryTimeline::WorkerReply reply;
    const std::uint32_t width = request.timelineWidth;
    if (width == 0)
        return reply;
    reply.bySize.resize(width);
    reply.byType.resize(width);
    reply.byFile.resize(width);
    reply.byHandle.resize(width);
    const Ctp::IoSummary::ClientRequest& summary = request.summaryRequest;
    forEachOperation(store, locations, location, paradigm, summary,
        [&](const IoEventStore::IoEventRecord& op, std::int32_t file, double bytes) {
            const std::uint32_t bin
                = serialization::segments::segmentIndex(summary.startTime, summary.stopTime, width, op.start);
            const GroupedTables tables { &reply.bySize[bin], &reply.byType[bin], &reply.byFile[bin],
                &reply.byHandle[bin] };
            tables.add(op, file, bytes);
        });
    return reply;
}

Stp::IoSummaryTimeline::WorkerReply getIoSummaryTimeline(
    const SessionInterface& session, const Ctp::IoSummaryTimeline::ClientRequest& request)
{
    const Ctp::IoSummary::ClientRequest& summary = request.summaryRequest;
    QueryLimits::checkTimeWindow(summary.startTime, summary.stopTime);
    QueryLimits::checkTimelineWidth(request.timelineWidth);
    Stp::IoSummaryTimeline::WorkerReply reply;
    const std::vector<std::int32_t> paradigms = selectedParadigms(session, summary.filter);
    const std::vector<std::int32_t> locations = localLocations(session, summary.filter.locationSelection);
    for (const std::int32_t paradigm : paradigms) {
        for (const std::int32_t location : locations)
            reply.merge(
                ioSummaryTimelineOfLocation(session.ioEvents(), session.locationTable(), location, paradigm, request));
    }
    return reply;
}

void registerIoAnalysisFunctions(intercom::RpcRegistry& registry, SessionLookup& sessions)
{
    registry.registerFunction(
        getIoSummaryFunction, [&sessions](std::uint64_t id, Ctp::IoSummary::ClientRequest request) {
            return getIoSummary(*sessions.getSession(id), request);
        });
    registry.registerFunction(
        getIoSummaryTimelineFunction, [&sessions](std::uint64_t id, Ctp::IoSummaryTimeline::ClientRequest request) {
            return getIoSummaryTimeline(*sessions.getSession(id), request);
        });
    registry.registerFunction(
        getIoStateTimelineFunction, [&sessions](std::uint64_t id, Ctp::IoStateTimeline::ClientRequest request) {
            return getIoStateTimeline(*sessions.getSession(id), request);
        });
}

} // namespace Worker
