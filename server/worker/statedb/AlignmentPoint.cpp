#include "worker/statedb/AlignmentPoint.h"

#include "worker/statedb/EventBufferSearch.h"
#include "worker/statedb/StateDefinitions.h"

#include <unordered_set>

void callStackAt(const TdbStateStack::StateBuffer& buffer, double time, std::deque<std::uint64_t>& indices,
    std::deque<std::uint8_t>& flags, unsigned slot)
{
    indices.clear();
    flags.clear();
    if (buffer.empty())
        return;
    const std::uint64_t start = firstIndexAt(buffer, time);
    for (std::uint64_t frame = buffer[start].isEnter() ? start : buffer[start].index(); frame != TdbStateStack::noEvent;
         frame = TdbStateStack::parentFrame(buffer, frame)) {
        const bool visible = !buffer.at(frame).isHidden(slot);
        flags.push_front(visible ? 1 : 0);
        if (visible)
            indices.push_front(frame);
    }
}

std::vector<std::int32_t> functionIdsOf(const StateDefinitions& definitions, const TdbStateStack::StateBuffer& buffer,
    const std::deque<std::uint64_t>& indices)
{
    std::vector<std::int32_t> ids;
    ids.reserve(indices.size());
    for (const std::uint64_t index : indices)
        ids.push_back(definitions.functionId(static_cast<std::uint32_t>(buffer.at(index).index())));
    return ids;
}

AlignmentPoint getAlignmentPoint(TdbState& database, std::int32_t locationId, double time)
{
    auto* stack = dynamic_cast<TdbStateStack*>(&database);
    if (stack == nullptr) {
        // Only checks the location.
        database.checkedLocationIndex(locationId);
        return {};
    }
    const auto guard = database.lock();
    const TdbStateStack::SingleLocation* part = stack->stackLocation(locationId);
    if (part == nullptr)
        return {};
    const TdbStateStack::StateBuffer& buffer = part->events();
    const StateDefinitions& definitions = database.definitions();

    // Every open frame counts, whatever filter happens to hold a slot.
    std::deque<std::uint64_t> indices;
    std::deque<std::uint8_t> flags;
    callStackAt(buffer, time, indices, flags, TdbState::noFilterSlot);
    AlignmentPoint point;
    point.location = locationId;
    if (!indices.empty())
        indices.pop_front(); // the root frame
    std::unordered_set<std::uint64_t> functions;
    for (const std::uint64_t index : indices) {
        functions.insert(buffer[index].index());
        point.enterCounts.emplace(definitions.functionId(static_cast<std::uint32_t>(buffer[index].index())), 0);
    }
    for (std::uint64_t i = 0; i < buffer.size() && !(buffer[i].time > time); ++i) {
        const TdbStateStack::Event& event = buffer[i];
        if (!event.isEnter() || i == 0 || functions.count(event.index()) == 0)
            continue;
        ++point.enterCounts[definitions.functionId(static_cast<std::uint32_t>(event.index()))];
        point.lastEnterTime = event.time;
    }
    return point;
}
