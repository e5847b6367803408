#include "worker/statedb/TdbStateTree.h"

#include "worker/statedb/WorkerTraceData.h"

#include <algorithm>
#include <utility>
#include <vector>

bool TdbStateTree::admits(std::int32_t eventMode, std::uint8_t kind)
{
    switch (eventMode) {
    case 0:
        return true;
    case 1:
        return kind != 1;
    case 2:
        return kind == 0 || kind == 1;
    default:
        return false;
    }
}

// ---- Events --------------------------------------------------------------

double TdbStateTree::Events::timeAt(std::uint64_t n) const
{
    return at(n).time;
}

std::uint64_t TdbStateTree::Events::indexAt(double time) const
{
    const auto later
        = std::upper_bound(begin(), end(), time, [](double t, const Event& event) { return t < event.time; });
    const auto index = static_cast<std::uint64_t>(later - begin());
    return index == 0 ? 0 : index - 1;
}

std::uint64_t TdbStateTree::Events::lastAdmittedAtOrBefore(std::uint64_t i, std::int32_t eventMode) const
{
    if (i == notRecorded || (eventMode != 1 && eventMode != 2) || i >= size())
        return i;
    for (std::uint64_t j = i + 1; j-- > 0;) {
        if (admits(eventMode, (*this)[j].kind))
            return j;
    }
    return i;
}

// ---- SingleLocation ------------------------------------------------------

TdbStateTree::SingleLocation::SingleLocation(std::uint32_t noStateContext)
    : BufferedLocation(Event { 0.0, noStateContext, enterKind, 0 })
{
}

// ---- TdbStateTree --------------------------------------------------------

TdbStateTree::TdbStateTree(StateDefinitions& definitions, WorkerTraceData& trace)
    : TdbState(definitions, trace)
{
}

TdbStateTree::~TdbStateTree() = default;

std::unique_ptr<TdbState::SingleLocation> TdbStateTree::createSingleLocation() const
{
    return std::make_unique<SingleLocation>(m_definitions->noStateContext());
}

TdbStateTree::SingleLocation& TdbStateTree::recordingPart(std::int32_t locationId)
{
    // Every part of this database was made by createSingleLocation.
    return static_cast<SingleLocation&>(findOrCreateLocation(locationId));
}

TdbStateTree::SingleLocation* TdbStateTree::treeLocation(std::int32_t locationId) const
{
    return static_cast<SingleLocation*>(checkedLocationIndex(locationId));
}

std::uint64_t TdbStateTree::addStateEvent(StateEventRecord& record)
{
    ++m_eventCount;
    noteAttributes(record.attributes);
    record.time = raiseToTraceStart(record.time);
    const std::uint32_t context = m_definitions->contextIndex(record.state);
    SingleLocation& part = recordingPart(record.location);
    Events& events = part.events();
    record.time = raiseTo(record.time, events.back().time);
    const auto kind = static_cast<std::uint8_t>(record.detail & 0xFF);
    events.push_back(Event { record.time, context, kind, 0 });
    const std::uint64_t index = events.size() - 1;

    std::vector<std::uint64_t>& open = part.openFrames();
    if (kind == enterKind) {
        open.push_back(index);
    } else if (kind == leaveKind && !open.empty()) {
        const std::uint64_t closed = open.back();
        open.pop_back();
        part.storeAttributes(closed, record.attributes);
        return closed;
    }
    // Other kinds, and a leave after the no-state frame was left, keep
    // their attributes on their own index.
    part.storeAttributes(index, record.attributes);
    return index;
}

void TdbStateTree::finalize(double endTime)
{
    const auto guard = lock();
    TdbState::finalize(endTime);
    for (const auto& entry : m_locations) {
        auto* part = dynamic_cast<SingleLocation*>(entry.get());
        if (part == nullptr)
            continue;
        Events& events = part->events();
        // Level deltas, with the frames still open at the end.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> working; // (depth, context)
        std::uint32_t current = 0;
        for (Event& event : events) {
            const CallingContextNode& node = m_definitions->context(event.context);
            const std::uint32_t depth = node.depth;
            if (node.functionId == -1) {
                event.levelDelta = static_cast<std::uint16_t>(depth);
                working.clear();
                continue;
            }
            switch (event.kind) {
            case enterKind:
                event.levelDelta = static_cast<std::uint16_t>(working.empty() ? depth : depth - working.back().first);
                working.emplace_back(depth, event.context);
                current = depth;
                break;
            case leaveKind:
                event.levelDelta = 0;
                if (!working.empty())
                    working.pop_back();
                current = working.empty() ? 0 : working.back().first;
                break;
            case 0:
            case 1:
                event.levelDelta = static_cast<std::uint16_t>(depth >= current ? depth - current : 0);
                break;
            default:
                event.levelDelta = 0;
                break;
            }
        }
        // An empty location gets no closing events: it would look as if it
        // had some.
        if (events.size() <= 1)
            continue;
        const double time = closingTime(endTime, events.back().time);
        for (auto open = working.rbegin(); open != working.rend(); ++open)
            events.push_back(Event { time, open->second, leaveKind, 0 });
        events.push_back(Event { time, m_definitions->noStateContext(), leaveKind, 0 });
    }
}

template <typename Test> bool TdbStateTree::anyRecordedEvent(Test test) const
{
    for (const auto& entry : m_locations) {
        const auto* part = dynamic_cast<const SingleLocation*>(entry.get());
        if (part == nullptr)
            continue;
        const Events& events = part->events();
        for (std::uint64_t i = 1; i < events.size(); ++i) {
            if (test(events[i]))
                return true;
        }
    }
    return false;
}

std::unordered_map<std::int32_t, double> TdbStateTree::eventAttributeValues(
    const TdbStateTree& database, const SingleLocation& part, std::uint64_t index)
{
    const std::uint32_t node = part.events().at(index).context;
    // try_emplace keeps the first value of an id: the event's own values
    // come first, so they win over the node's.
    std::unordered_map<std::int32_t, double> values;
    if (const EventAttributes* own = part.attributesOf(index)) {
        for (const auto& [id, value] : *own)
            values.try_emplace(id, value);
    }
    if (const AttributeList* ofNode = database.definitions().contextProperties(node)) {
        for (const auto& [id, value] : *ofNode)
            values.try_emplace(id, value);
    }
    return values;
}

bool TdbStateTree::hasInstrumentedEvents() const
{
    const std::uint32_t noState = m_definitions->noStateContext();
    // The closing leave of the no-state context is written by finalize, not read.
    return anyRecordedEvent([noState](const Event& event) {
        return event.kind == enterKind || (event.kind == leaveKind && event.context != noState);
    });
}

bool TdbStateTree::hasSampleEvents() const
{
    return anyRecordedEvent([](const Event& event) { return event.kind == 0 || event.kind == 1; });
}

bool TdbStateTree::canEvaluate(const TdbState::Condition& head) const
{
    return dynamic_cast<const Condition*>(&head) != nullptr;
}

void TdbStateTree::clearFilterSlot(unsigned slot)
{
    const auto mask = static_cast<std::uint8_t>(~(1u << slot));
    for (std::size_t i = 0; i < m_definitions->contextCount(); ++i)
        m_definitions->context(static_cast<std::uint32_t>(i)).filterBits &= mask;
}
