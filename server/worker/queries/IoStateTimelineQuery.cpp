#include "worker/queries/IoStateTimelineQuery.h"

#include "worker/queries/GroupTimelines.h"
#include "worker/queries/QueryBuildingBlocks.h"
#include "worker/statedb/LocationTable.h"
#include "worker/store/IoEventStore.h"
#include "worker/store/SessionInterface.h"

#include "serialization/CtpError.h"
#include "serialization/StateIntervalList.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>

namespace Worker {

namespace {

using Ctp::IoStateTimeline::State;

// The pixel of a time, limited to 0 .. width - 1; NaN (a window of no
// length) gives 0.
std::uint32_t pixelOf(double time, double start, double pixelWidth, std::uint32_t width)
{
    const double position = std::floor((time - start) / pixelWidth);
    if (!(position > 0.0))
        return 0;
    if (position >= static_cast<double>(width - 1))
        return width - 1;
    return static_cast<std::uint32_t>(position);
}

struct Row {
    std::vector<State> states;
    std::uint32_t end = 0;
};

// Empty states before the first and after the last, and one at the width.
void closeRow(Row& row, std::uint32_t width)
{
    if (row.end < width)
        row.states.push_back(State::empty(row.end));
    if (!row.states.empty() && row.states.front().start != 0)
        row.states.insert(row.states.begin(), State::empty(0));
    row.states.push_back(State::empty(width));
}

} // namespace

void checkIoStateTimelineRequest(const Ctp::IoStateTimeline::ClientRequest& request)
{
    TimelineLimits::checkRequest(request.timeline, 0);
    const std::size_t handleGroups = request.handleGroups.size();
    if (handleGroups > TimelineLimits::maxLocationGroups) {
        throw Ctp::Error(Ctp::Error::InvalidArgument,
            std::to_string(handleGroups) + " handle groups exceed the maximum of "
                + std::to_string(TimelineLimits::maxLocationGroups));
    }
    const std::uint64_t rows = std::max(handleGroups, request.timeline.locationGroups.size());
    if (rows * request.timeline.timelineWidth > maxIoStateCells) {
        throw Ctp::Error(
            Ctp::Error::InvalidArgument, "Rows times pixels exceed the maximum of " + std::to_string(maxIoStateCells));
    }
}

Stp::IoStateTimeline::WorkerReply ioStateTimelineOfLocation(const IoEventStore& store, const LocationTable& locations,
    std::int32_t location, const std::vector<std::int32_t>& rows, const Ctp::IoStateTimeline::ClientRequest& request)
{
    Stp::IoStateTimeline::WorkerReply reply;
    const auto& window = request.timeline;
    const Ctp::IoFilter& filter = request.filter;
    const std::uint32_t width = window.timelineWidth;
    if (window.stopTime < window.startTime || width == 0 || !filter.locationSelection.contains(location))
        return reply;
    const IoEventStore::IoEventGroup* group = findIoRecord(store, locations, location);
    if (group == nullptr)
        return reply;
    const CompiledIoFilter compiled = CompiledIoFilter::compile(filter, flagBitsOf(store));
    const double pixelWidth = (window.stopTime - window.startTime) / static_cast<double>(width);
    const bool byHandle = !request.handleGroups.empty();
    // Handle to its rows, looked up once per handle.
    std::map<std::int32_t, std::vector<std::int32_t>> handleRows;

    std::vector<std::int32_t> paradigms;
    for (const auto& [paradigm, list] : group->lists) {
        if (filter.paradigmSelection.contains(paradigm))
            paradigms.push_back(paradigm);
    }
    std::sort(paradigms.begin(), paradigms.end());
    for (const std::int32_t paradigm : paradigms) {
        const auto& operations = group->lists.at(paradigm);
        std::map<std::int32_t, Row> partial;
        for (std::size_t index = 0; index < operations.size(); ++index) {
            const IoEventStore::IoEventRecord& op = operations[index];
            if (op.start > window.stopTime)
                break;
            if (op.end < window.startTime)
                continue;
            if (!compiled.passesFlags(op.flags) || compiled.typeFilter.contains(op.operation)
                || compiled.handleFilter.contains(op.handle) || compiled.sizeFilter.contains(op.bytes))
                continue;
            const std::vector<std::int32_t>* opRows = &rows;
            if (byHandle) {
                auto found = handleRows.find(op.handle);
                if (found == handleRows.end()) {
                    std::vector<std::int32_t> holding;
                    for (const auto& [id, handles] : request.handleGroups) {
                        if (handles.contains(op.handle))
                            holding.push_back(id);
                    }
                    std::sort(holding.begin(), holding.end());
                    found = handleRows.emplace(op.handle, std::move(holding)).first;
                }
                opRows = &found->second;
            }
            if (opRows->empty())
                continue;
            const std::uint32_t first = pixelOf(op.start, window.startTime, pixelWidth, width);
            const std::uint32_t last = std::max(first, pixelOf(op.end, window.startTime, pixelWidth, width));
            State state;
            state.start = first;
            state.location = location;
            state.paradigm = paradigm;
            state.index = index;
            state.handle = op.handle;
            state.type = op.operation;
            // Each flag set lists its ids in ascending order.
            std::vector<std::int32_t> ids = flagIdsOf(store, op.flags);
            std::sort(ids.begin(), ids.end());
            state.flags = reply.flagIndex(op.flags, ids);
            for (const std::int32_t id : *opRows) {
                Row& row = partial[id];
                // An operation may reach back over earlier states of the
                // row: insert, not append.
                row.end = serialization::insertState(&row.states, row.end, state, last + 1);
            }
        }
        for (auto& [id, row] : partial) {
            closeRow(row, width);
            Ctp::IoStateTimeline::Timeline timeline;
            timeline.states = std::move(row.states);
            reply.reply.timelines[id].merge(std::move(timeline));
        }
    }
    return reply;
}

Stp::IoStateTimeline::WorkerReply getIoStateTimeline(
    const SessionInterface& session, const Ctp::IoStateTimeline::ClientRequest& request)
{
    checkIoStateTimelineRequest(request);
    Stp::IoStateTimeline::WorkerReply reply;
    if (request.handleGroups.empty() && request.timeline.locationGroups.empty())
        return reply;
    if (!request.handleGroups.empty()) {
        for (const std::int32_t location : localLocations(session, request.filter.locationSelection))
            reply.merge(ioStateTimelineOfLocation(session.ioEvents(), session.locationTable(), location, {}, request));
        return reply;
    }
    const auto located
        = locationsWithGroups(session, request.filter.locationSelection, request.timeline.locationGroups);
    for (const auto& [location, groups] : located) {
        const std::vector<std::int32_t> rows(groups.begin(), groups.end());
        reply.merge(ioStateTimelineOfLocation(session.ioEvents(), session.locationTable(), location, rows, request));
    }
    return reply;
}

} // namespace Worker
