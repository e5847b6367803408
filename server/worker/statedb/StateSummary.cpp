#include "worker/statedb/StateSummary.h"

#include "worker/statedb/EventBufferSearch.h"
#include "worker/statedb/QueryLimits.h"
#include "worker/statedb/TdbStateStack.h"
#include "worker/statedb/TdbStateTree.h"
#include "worker/statedb/TreeEventWalker.h"
#include "worker/statedb/WorkerTraceData.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>

namespace {

using Summaries = std::unordered_map<std::int32_t, Ctp::StateStatistics>;
using SummaryRequest = Ctp::StateSummary::ClientRequest;
using SummaryReply = Ctp::StateSummary::ServerReply;

// The key that gets no exclusive time: no function, no attribute.
constexpr std::int32_t noKey = -1;

// An attribute value as a key: truncated toward zero; a value that no
// int32 holds is no key.
std::int32_t keyOfValue(double value)
{
    const double truncated = std::trunc(value);
    if (!(truncated >= static_cast<double>(std::numeric_limits<std::int32_t>::min())
            && truncated <= static_cast<double>(std::numeric_limits<std::int32_t>::max())))
        return noKey;
    return static_cast<std::int32_t>(truncated);
}

std::optional<double> attributeValue(const AttributeList* attributes, std::int32_t id)
{
    if (attributes == nullptr)
        return std::nullopt;
    const auto found = std::lower_bound(attributes->begin(), attributes->end(), id,
        [](const auto& entry, std::int32_t key) { return entry.first < key; });
    if (found == attributes->end() || found->first != id)
        return std::nullopt;
    return found->second;
}

void dropEmptyEntries(Summaries& summaries)
{
    std::erase_if(summaries, [](const auto& entry) { return entry.second == Ctp::StateStatistics {}; });
}

// Whether the request asks for anything: a finite window that is not
// inverted and does not end before 0.
bool windowHoldsTime(const SummaryRequest& request)
{
    QueryLimits::checkTimeWindow(request.startTime, request.stopTime);
    return !(request.stopTime < 0.0) && !(request.startTime > request.stopTime);
}

// The parts of the request's locations, each location through its
// representative; the client's selection is only asked about known ids.
template <typename LocationPart, typename Lookup>
std::vector<const LocationPart*> includedParts(const TdbState& database, const SummaryRequest& request, Lookup lookup)
{
    std::vector<const LocationPart*> parts;
    for (const std::int32_t id : database.trace().locations.ids()) {
        if (!request.locations.contains(id))
            continue;
        if (const LocationPart* part = lookup(id); part != nullptr && part->hasEvents())
            parts.push_back(part);
    }
    return parts;
}

// The walk both stack-form summaries share. keyOf gives the key of the
// frame entered at an index.
template <typename KeyOf>
void accumulateStateSummary(
    TdbStateStack& database, const SummaryRequest& request, unsigned slot, KeyOf keyOf, Summaries& summaries)
{
    using Buffer = TdbStateStack::StateBuffer;
    constexpr std::uint64_t noEvent = TdbStateStack::noEvent;
    const double start = request.startTime;
    const double stop = request.stopTime;
    const auto parts = includedParts<TdbStateStack::SingleLocation>(
        database, request, [&](std::int32_t id) { return database.stackLocation(id); });

    std::vector<std::int32_t> keys;
    std::unordered_map<std::int32_t, std::uint64_t> openCount;
    for (const TdbStateStack::SingleLocation* part : parts) {
        const Buffer& buffer = part->events();
        const auto key = [&](std::uint64_t enter) { return keyOf(*part, enter); };
        // The no-state frame (index 0) is no one's: it is never counted.
        const auto counts
            = [&](std::uint64_t frame) { return frame != noEvent && frame != 0 && !buffer.at(frame).isHidden(slot); };
        const auto closeFrame = [&](std::uint64_t enter, double until) {
            if (keys.empty())
                return;
            std::uint64_t& popped = openCount[keys.back()];
            if (popped > 0)
                --popped;
            keys.pop_back();
            const std::int32_t k = key(enter);
            if (openCount[k] == 0)
                summaries[k].inclusiveTime += until - std::max(buffer.at(enter).time, start);
        };
        keys.clear();
        openCount.clear();

        const std::uint64_t e0 = firstIndexAt(buffer, start);
        const std::uint64_t e1 = buffer.indexAt(stop);
        // The frames open around e0, outermost first; e0's own enter is
        // taken by the walk.
        std::vector<std::uint64_t> enclosing;
        for (std::uint64_t frame = buffer[e0].isEnter() ? TdbStateStack::parentFrame(buffer, e0) : buffer[e0].index();
             frame != noEvent; frame = TdbStateStack::parentFrame(buffer, frame)) {
            if (counts(frame))
                enclosing.push_back(frame);
        }
        for (auto it = enclosing.rbegin(); it != enclosing.rend(); ++it) {
            keys.push_back(key(*it));
            ++openCount[keys.back()];
        }

        for (std::uint64_t i = e0; i <= e1; ++i) {
            const TdbStateStack::Event& event = buffer[i];
            const double next = i == e1 ? stop : buffer[i + 1].time;
            const std::uint64_t current = TdbStateStack::currentFrame(buffer, i, slot);
            if (current != noEvent && current != 0) {
                const std::int32_t k = key(current);
                if (k != noKey)
                    summaries[k].exclusiveTime += std::max(next, start) - std::max(event.time, start);
            }
            if (event.isEnter()) {
                if (!counts(i))
                    continue;
                const std::int32_t k = key(i);
                keys.push_back(k);
                ++openCount[k];
                if (!(event.time < start))
                    summaries[k].invocations += 1;
                continue;
            }
            // A leave at e0 is in the frames taken above already: it
            // closed its frame at or before the window start.
            if (event.isHidden(slot) || i == 0 || i == e0)
                continue;
            // The frame left is the one current before the leave.
            const TdbStateStack::Event& before = buffer[i - 1];
            const std::uint64_t left = before.isEnter() ? i - 1 : before.index();
            if (left != 0 && left != noEvent)
                closeFrame(left, event.time);
        }
        for (std::uint64_t frame = buffer[e1].isEnter() ? e1 : buffer[e1].index(); frame != noEvent;
             frame = TdbStateStack::parentFrame(buffer, frame)) {
            if (counts(frame))
                closeFrame(frame, stop);
        }
    }
}

} // namespace

CustomGrouping::CustomGrouping(const SummaryRequest& request)
{
    std::vector<std::pair<std::int32_t, const CompressedSet<int>*>> groups;
    for (const auto& [group, members] : request.grouping) {
        if (!request.groupFilter.contains(group))
            groups.emplace_back(group, &members);
    }
    std::sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [group, members] : groups) {
        for (const auto& range : members->ranges())
            claim(range.first, range.last, group);
    }
}

void CustomGrouping::claim(std::int64_t first, std::int64_t last, std::int32_t group)
{
    std::int64_t cursor = first;
    if (auto after = m_index.upper_bound(static_cast<std::int32_t>(first)); after != m_index.begin()) {
        const auto& [held, entry] = *std::prev(after);
        if (entry.first >= first)
            cursor = std::int64_t { entry.first } + 1;
    }
    while (cursor <= last) {
        const auto next = m_index.lower_bound(static_cast<std::int32_t>(cursor));
        const bool beyond = next == m_index.end() || next->first > last;
        const std::int64_t gapEnd = beyond ? last : std::int64_t { next->first } - 1;
        if (gapEnd >= cursor)
            m_index.emplace(static_cast<std::int32_t>(cursor), std::pair { static_cast<std::int32_t>(gapEnd), group });
        if (beyond)
            break;
        cursor = std::int64_t { next->second.first } + 1;
    }
}

std::optional<std::int32_t> CustomGrouping::groupOf(std::int32_t id) const
{
    auto after = m_index.upper_bound(id);
    if (after == m_index.begin())
        return std::nullopt;
    const auto& [first, entry] = *std::prev(after);
    if (id > entry.first)
        return std::nullopt;
    return entry.second;
}

SummaryReply getRawStateSummary(TdbState& database, const SummaryRequest& request)
{
    if (auto* tree = dynamic_cast<TdbStateTree*>(&database))
        return getRawStateSummary(*tree, request);
    if (auto* stack = dynamic_cast<TdbStateStack*>(&database))
        return getRawStateSummary(*stack, request);
    throw std::logic_error("Unknown state database form");
}

SummaryReply getRawStateSummary(TdbStateStack& database, const SummaryRequest& request)
{
    if (!windowHoldsTime(request))
        return {};
    if (request.groupBy == Ctp::StateSummary::GroupBy::AttributeValue)
        return getRawStateSummaryByAttribute(database, request);
    const auto guard = database.lock();
    const unsigned slot = database.acquireFilterSlot(static_cast<std::int32_t>(request.functionFilterId));
    const StateDefinitions& definitions = database.definitions();

    // The output key of every function index: its id, or with a custom
    // grouping its group (0 for a function in no group).
    const CustomGrouping grouping(request);
    std::vector<std::int32_t> keyTable(definitions.functionCount());
    for (std::uint32_t index = 0; index < keyTable.size(); ++index) {
        const std::int32_t id = definitions.functionId(index);
        keyTable[index] = grouping.isEmpty() ? id : grouping.groupOf(id).value_or(0);
    }
    const std::uint32_t noState = definitions.noStateFunction();
    const auto keyOf = [&](const TdbStateStack::SingleLocation& part, std::uint64_t enter) {
        const auto function = static_cast<std::uint32_t>(part.events()[enter].index());
        return function == noState ? noKey : keyTable.at(function);
    };

    SummaryReply reply;
    accumulateStateSummary(database, request, slot, keyOf, reply.summaries);
    dropEmptyEntries(reply.summaries);
    return reply;
}

SummaryReply getRawStateSummaryByAttribute(TdbStateStack& database, const SummaryRequest& request)
{
    if (!windowHoldsTime(request))
        return {};
    const auto guard = database.lock();
    const unsigned slot = database.acquireFilterSlot(static_cast<std::int32_t>(request.functionFilterId));
    const CustomGrouping grouping(request);
    const auto keyOf = [&](const TdbStateStack::SingleLocation& part, std::uint64_t enter) {
        const std::optional<double> value = attributeValue(part.attributesOf(enter), request.attribute);
        if (!value)
            return noKey;
        const std::int32_t key = keyOfValue(*value);
        if (grouping.isEmpty())
            return key;
        return grouping.groupOf(key).value_or(noKey);
    };

    SummaryReply reply;
    accumulateStateSummary(database, request, slot, keyOf, reply.summaries);
    dropEmptyEntries(reply.summaries);
    return reply;
}

SummaryReply getRawStateSummary(TdbStateTree& database, const SummaryRequest& request)
{
    using GroupBy = Ctp::StateSummary::GroupBy;
    switch (request.groupBy) {
    case GroupBy::Function:
    case GroupBy::FunctionGroup:
    case GroupBy::Other:
    case GroupBy::AttributeValue:
        break;
    case GroupBy::CallPath:
        throw std::invalid_argument("Group by call path is not yet supported!");
    default:
        throw std::invalid_argument("Invalid group-by value!");
    }
    if (!windowHoldsTime(request))
        return {};
    const auto guard = database.lock();
    const unsigned slot = database.acquireFilterSlot(static_cast<std::int32_t>(request.functionFilterId));
    const StateDefinitions& definitions = database.definitions();
    const CustomGrouping grouping(request);
    const bool byAttribute = request.groupBy == GroupBy::AttributeValue;

    std::vector<std::int32_t> nodeKeys(definitions.contextCount());
    for (std::uint32_t index = 0; index < nodeKeys.size(); ++index) {
        const CallingContextNode& node = definitions.context(index);
        std::int32_t key = node.functionId;
        if (request.groupBy == GroupBy::Other)
            key = node.sourceCodeLocation;
        else if (byAttribute)
            key = keyOfValue(attributeValue(definitions.contextProperties(index), request.attribute).value_or(-1.0));
        if (!grouping.isEmpty())
            key = grouping.groupOf(key).value_or(noKey);
        nodeKeys[index] = key;
    }
    const auto hidden = [&](std::uint32_t context) {
        return slot < TdbState::filterSlotCount && (definitions.context(context).filterBits >> slot & 1u) != 0;
    };

    const double start = request.startTime;
    const double stop = request.stopTime;
    const std::int32_t eventMode = request.eventMode;
    SummaryReply reply;
    Summaries& summaries = reply.summaries;
    const auto parts = includedParts<TdbStateTree::SingleLocation>(
        database, request, [&](std::int32_t id) { return database.treeLocation(id); });
    std::unordered_map<std::int32_t, std::uint64_t> openCount;
    WalkerFrames frames;
    TreeEventWalker walker;
    for (const TdbStateTree::SingleLocation* part : parts) {
        const TdbStateTree::Events& events = part->events();
        openCount.clear();
        const auto close = [&](const WalkerFrame& frame, double until) {
            const std::int32_t key = nodeKeys.at(frame.context);
            std::uint64_t& count = openCount[key];
            if (count == 0)
                throw std::logic_error("It should not be possible to exit a call node that was never entered!");
            if (--count == 0) {
                const double time = until - std::max(events.at(frame.openedAt).time, start);
                if (time > 0.0)
                    summaries[key].inclusiveTime += time;
            }
        };

        walker.start(events, definitions, eventMode, static_cast<std::int32_t>(slot), frames, start, stop);
        std::uint64_t p = walker.position();
        std::uint64_t next = walker.nextPosition();
        while (walker.isBeforeEnd(p)) {
            const TdbStateTree::Event& event = events[p];
            for (const FrameChange& change : frames.changes) {
                if (change.opened)
                    ++openCount[nodeKeys.at(change.frame.context)];
                else
                    close(change.frame, event.time);
            }
            frames.changes.clear();

            if (!frames.openFrames.empty()) {
                std::int32_t key = nodeKeys.at(frames.openFrames.back().context);
                if (byAttribute) {
                    if (const auto own = attributeValue(part->attributesOf(p), request.attribute))
                        key = keyOfValue(*own);
                }
                Ctp::StateStatistics& entry = summaries[key];
                if (!(event.time < start)) {
                    if (event.kind == TdbStateTree::enterKind && eventMode != 2 && !hidden(event.context))
                        entry.invocations += 1;
                    if (event.kind == 1 && eventMode != 1)
                        entry.hits += 1;
                }
                // The stretch from the window start to the first event
                // inside it belongs to the frame open there too.
                const double until = walker.isBeforeEnd(next) ? std::min(events[next].time, stop) : stop;
                entry.exclusiveTime += until - std::max(event.time, start);
            }

            p = next;
            next = walker.nextAdmitted(p + 1 < events.size() ? p + 1 : events.size());
            if (walker.isBeforeEnd(p))
                walker.moveTo(p);
        }
        for (auto it = frames.openFrames.rbegin(); it != frames.openFrames.rend(); ++it)
            close(*it, stop);
    }
    dropEmptyEntries(summaries);
    return reply;
}

SummaryReply getStateSummary(TdbState& database, const SummaryRequest& request)
{
    SummaryReply reply = getRawStateSummary(database, request);
    using GroupBy = Ctp::StateSummary::GroupBy;
    const bool byFunction = request.groupBy == GroupBy::Function || request.groupBy == GroupBy::FunctionGroup;
    std::erase_if(reply.summaries, [&](const auto& entry) {
        return (byFunction && request.stateFilter.contains(entry.first)) || request.groupFilter.contains(entry.first);
    });
    return reply;
}
