// The per-group state and I/O timelines of a worker, and the helpers the
// timeline queries share.

#include "worker/queries/GroupTimelines.h"

#include "worker/queries/QueryBuildingBlocks.h"
#include "worker/queries/SessionLookup.h"
#include "worker/statedb/EventBufferSearch.h"
#include "worker/statedb/LocationTable.h"
#include "worker/statedb/QueryLimits.h"
#include "worker/statedb/TdbStateStack.h"
#include "worker/statedb/TdbStateTree.h"
#include "worker/store/IoEventStore.h"
#include "worker/store/SessionInterface.h"

#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"

#include <algorithm>
#include <string>

namespace Worker {

namespace TimelineLimits {

void checkRequest(const Ctp::BaseHierarchicTimeline::TimelineRequest& timeline, std::uint32_t segmentCount)
{
    QueryLimits::checkTimeWindow(timeline.startTime, timeline.stopTime);
    QueryLimits::checkTimelineWidth(timeline.timelineWidth);
    if (segmentCount > maxSegmentCount) {
        throw Ctp::Error(Ctp::Error::InvalidArgument,
            "Segment count " + std::to_string(segmentCount) + " exceeds the maximum of "
                + std::to_string(maxSegmentCount));
    }
    const std::size_t groups = timeline.locationGroups.size();
    if (groups > maxLocationGroups) {
        throw Ctp::Error(Ctp::Error::InvalidArgument,
            std::to_string(groups) + " location groups exceed the maximum of " + std::to_string(maxLocationGroups));
    }
    if (static_cast<std::uint64_t>(groups) * segmentCount > maxBurstCells) {
        throw Ctp::Error(Ctp::Error::InvalidArgument,
            "Location groups times segments exceed the maximum of " + std::to_string(maxBurstCells));
    }
}

} // namespace TimelineLimits

std::vector<std::int32_t> localLocations(const SessionInterface& session, const CompressedSet<int>& selection)
{
    // Own locations first: the client's selection may span every id and is
    // only ever intersected with them.
    std::vector<std::int32_t> own = session.ownLocations();
    const CompressedSet<int> local = CompressedSet<int>::fromValues(std::move(own));
    return CompressedSet<int>::intersection(local, selection).expand();
}

std::map<std::int32_t, std::set<std::int32_t>> locationsWithGroups(const SessionInterface& session,
    const CompressedSet<int>& selection, const std::unordered_map<std::int32_t, CompressedSet<int>>& locationGroups)
{
    std::map<std::int32_t, std::set<std::int32_t>> result;
    for (const std::int32_t location : localLocations(session, selection)) {
        std::set<std::int32_t> groups;
        for (const auto& [group, members] : locationGroups) {
            if (members.contains(location))
                groups.insert(group);
        }
        if (!groups.empty())
            result.emplace(location, std::move(groups));
    }
    return result;
}

namespace {

std::vector<std::int32_t> groupList(const std::set<std::int32_t>& groups)
{
    return std::vector<std::int32_t>(groups.begin(), groups.end());
}

// The tree form's level at an event: the nodes from its context up to the
// no-state context, those the slot's filter hides left out; the no-state
// context alone counts 1.
std::uint32_t treeLevel(const StateDefinitions& definitions, std::uint32_t context, unsigned slot)
{
    const CallingContextNode* node = &definitions.context(context);
    if (node->depth == 0)
        return 1;
    std::uint32_t level = 0;
    // Depths fall by one per parent step, so the climb ends at the root.
    while (node->depth > 0) {
        if (slot >= TdbState::filterSlotCount || (node->filterBits >> slot & 1u) == 0)
            ++level;
        node = &definitions.context(node->parentIndex);
    }
    return level;
}

} // namespace

std::vector<std::uint32_t> callLevelsAt(SessionInterface& session, std::int32_t location,
    const std::vector<double>& times, const std::vector<bool>& skip, std::uint32_t filterId)
{
    std::vector<std::uint32_t> levels;
    // The location's own part, looked up without adding a table entry.
    const std::optional<std::uint32_t> position = session.locationTable().find(location);
    TdbState& database = session.stateDatabase();
    const auto guard = database.lock();
    database.checkFunctionFilter(filterId);
    if (!position || *position >= database.locations().size() || !database.locations()[*position])
        return levels;
    TdbState::SingleLocation* part = database.locations()[*position].get();
    const unsigned slot
        = filterId == 0 ? TdbState::noFilterSlot : database.acquireFilterSlot(static_cast<std::int32_t>(filterId));
    const auto skipped = [&skip](std::size_t k) { return !skip.empty() && k < skip.size() && skip[k]; };

    levels.reserve(times.size());
    if (auto* stack = dynamic_cast<TdbStateStack::SingleLocation*>(part)) {
        const TdbStateStack::StateBuffer& buffer = stack->events();
        for (std::size_t k = 0; k < times.size(); ++k) {
            if (skipped(k)) {
                levels.push_back(0);
                continue;
            }
            const std::uint64_t e = firstIndexAt(buffer, times[k]);
            levels.push_back(static_cast<std::uint32_t>(callLevelAt(buffer, e, slot)));
        }
        return levels;
    }
    if (auto* tree = dynamic_cast<TdbStateTree::SingleLocation*>(part)) {
        const TdbStateTree::Events& events = tree->events();
        if (events.empty())
            return levels;
        const StateDefinitions& definitions = database.definitions();
        for (std::size_t k = 0; k < times.size(); ++k) {
            if (skipped(k)) {
                levels.push_back(0);
                continue;
            }
            const std::uint64_t e = firstIndexAt(events, times[k]);
            levels.push_back(treeLevel(definitions, events.at(e).context, slot));
        }
    }
    return levels;
}

// ---------------------------------------------------------- state timeline

Stp::StateTimeline::WorkerReply getStateTimeline(
    SessionInterface& session, const Ctp::StateTimeline::ClientRequest& request)
{
    TimelineLimits::checkRequest(request.timeline, 0);
    Stp::StateTimeline::WorkerReply reply;
    TdbState& database = session.stateDatabase();
    database.checkFunctionFilter(request.functionFilterId);
    const auto located = locationsWithGroups(session, serialization::fullSet<int>(), request.timeline.locationGroups);
    for (const auto& [location, groups] : located) {
        Stp::StateTimeline::WorkerReply part;
        addTimelineToGroups(part.timelines, groupList(groups), database.getStateTimeline(location, request));
        Stp::StateTimeline::merge(reply, part);
    }
    return reply;
}

// ------------------------------------------------------------ I/O timeline

namespace {

// The attributes of operation index of the paradigm; the first value of an
// id wins.
std::unordered_map<std::int32_t, double> attributesOf(
    const IoEventStore::IoEventGroup& group, std::int32_t paradigm, std::uint64_t index)
{
    std::unordered_map<std::int32_t, double> result;
    const auto table = group.attributeTables.find(paradigm);
    if (table == group.attributeTables.end())
        return result;
    if (const AttributeList* attributes = table->second.find(index)) {
        for (const auto& [id, value] : *attributes)
            result.try_emplace(id, value);
    }
    return result;
}

} // namespace

Ctp::IoTimeline::Timeline ioTimelineEventsOfLocation(const IoEventStore& store, const LocationTable& locations,
    std::int32_t location, std::int32_t paradigm, const Ctp::IoTimeline::ClientRequest& request)
{
    Ctp::IoTimeline::Timeline timeline;
    const auto& window = request.timeline;
    const Ctp::IoFilter& filter = request.ioFilter;
    if (window.startTime > window.stopTime || window.timelineWidth == 0 || !filter.locationSelection.contains(location)
        || !filter.paradigmSelection.contains(paradigm))
        return timeline;
    const IoEventStore::IoEventGroup* group = findIoRecord(store, locations, location);
    if (group == nullptr)
        return timeline;
    const auto list = group->lists.find(paradigm);
    if (list == group->lists.end())
        return timeline;

    const CompiledIoFilter compiled = CompiledIoFilter::compile(filter, flagBitsOf(store));
    const auto& operations = list->second;
    auto it = std::lower_bound(operations.begin(), operations.end(), window.startTime,
        [](const IoEventStore::IoEventRecord& r, double t) { return r.start < t; });
    for (; it != operations.end() && !(it->start > window.stopTime); ++it) {
        const IoEventStore::IoEventRecord& op = *it;
        if (!compiled.passesFlags(op.flags))
            continue;
        if (compiled.typeFilter.contains(op.operation) || compiled.handleFilter.contains(op.handle)
            || compiled.sizeFilter.contains(op.bytes))
            continue;
        const auto index = static_cast<std::uint64_t>(it - operations.begin());
        Ctp::IoTimeline::Io event;
        event.location = location;
        event.paradigm = paradigm;
        event.eventIndex = index;
        event.startTime = op.start;
        event.endTime = op.end;
        event.operation = op.operation;
        event.handle = op.handle;
        event.size = op.bytes;
        event.flags = flagIdsOf(store, op.flags);
        event.attributes = attributesOf(*group, paradigm, index);
        event.callLevel = 0;
        event.count = 1;
        timeline.add(request, event);
    }
    return timeline;
}

Ctp::IoDetails::ServerReply ioDetailsOfLocation(
    const IoEventStore& store, const LocationTable& locations, const Ctp::IoDetails::ClientRequest& request)
{
    Ctp::IoDetails::ServerReply reply;
    const IoEventStore::IoEventGroup* group = findIoRecord(store, locations, request.location);
    if (group == nullptr)
        return reply;
    const auto list = group->lists.find(request.paradigm);
    const auto index = static_cast<std::uint64_t>(request.eventIndex);
    // A negative index turns into a huge one here and is refused with the others.
    if (list == group->lists.end() || index >= list->second.size())
        return reply;
    const IoEventStore::IoEventRecord& op = list->second[index];
    reply.request = request;
    reply.startTime = op.start;
    reply.stopTime = op.end;
    reply.type = op.operation;
    reply.handle = op.handle;
    reply.size = op.bytes;
    reply.flags = flagIdsOf(store, op.flags);
    reply.attributes = attributesOf(*group, request.paradigm, index);
    reply.callLevel = 0;
    return reply;
}

Ctp::IoDetails::ServerReply getIoDetails(const SessionInterface& session, const Ctp::IoDetails::ClientRequest& request)
{
    // The own locations are those the owner rule gives this worker.
    const auto& own = session.ownLocations();
    if (std::find(own.begin(), own.end(), request.location) == own.end())
        return {};
    return ioDetailsOfLocation(session.ioEvents(), session.locationTable(), request);
}

Stp::IoTimeline::WorkerReply getIoTimeline(SessionInterface& session, const Ctp::IoTimeline::ClientRequest& request)
{
    TimelineLimits::checkRequest(request.timeline, request.segmentCount);
    Stp::IoTimeline::WorkerReply reply;
    std::vector<std::int32_t> paradigms;
    for (const auto& [id, paradigm] : session.definitionTables().io.paradigms()) {
        if (request.ioFilter.paradigmSelection.contains(id))
            paradigms.push_back(id);
    }
    std::sort(paradigms.begin(), paradigms.end());

    const auto located
        = locationsWithGroups(session, request.ioFilter.locationSelection, request.timeline.locationGroups);
    for (const auto& [location, groups] : located) {
        const std::vector<std::int32_t> groupIds = groupList(groups);
        for (const std::int32_t paradigm : paradigms) {
            Ctp::IoTimeline::Timeline timeline
                = ioTimelineEventsOfLocation(session.ioEvents(), session.locationTable(), location, paradigm, request);
            if (request.includeCallLevel && !timeline.events.empty()) {
                std::vector<double> times;
                std::vector<bool> skip;
                times.reserve(timeline.events.size());
                skip.reserve(timeline.events.size());
                for (const Ctp::IoTimeline::Io& event : timeline.events) {
                    times.push_back(event.startTime);
                    skip.push_back(event.count != 1);
                }
                const std::vector<std::uint32_t> levels
                    = callLevelsAt(session, location, times, skip, request.functionFilterId);
                for (std::size_t i = 0; i < timeline.events.size() && i < levels.size(); ++i)
                    timeline.events[i].callLevel = levels[i];
            }
            Stp::IoTimeline::WorkerReply part;
            addTimelineToGroups(part.timelines, groupIds, std::move(timeline));
            reply.merge(part);
        }
    }
    return reply;
}

// ------------------------------------------------------------ RPC binding

void registerTimelineFunctions(intercom::RpcRegistry& registry, SessionLookup& sessions)
{
    registry.registerFunction(
        getStateTimelineFunction, [&sessions](std::uint64_t id, Ctp::StateTimeline::ClientRequest request) {
            return getStateTimeline(*sessions.getSession(id), request);
        });
    registry.registerFunction(
        getIoTimelineFunction, [&sessions](std::uint64_t id, Ctp::IoTimeline::ClientRequest request) {
            return getIoTimeline(*sessions.getSession(id), request);
        });
    registry.registerFunction(
        getMessageTimelineFunction, [&sessions](std::uint64_t id, Ctp::MessageTimeline::ClientRequest request) {
            return getMessageTimeline(*sessions.getSession(id), request);
        });
    registry.registerFunction(
        getIoDetailsFunction, [&sessions](std::uint64_t id, Ctp::IoDetails::ClientRequest request) {
            return getIoDetails(*sessions.getSession(id), request);
        });
}

} // namespace Worker
