#include "worker/statedb/TdbStateStack.h"

#include "worker/statedb/WorkerTraceData.h"

#include <algorithm>
#include <optional>
#include <string>

// ---- Event ---------------------------------------------------------------

TdbStateStack::Event TdbStateStack::Event::enter(double time, std::uint64_t functionIndex)
{
    return Event { time, (functionIndex & indexMask) | enterBit };
}

TdbStateStack::Event TdbStateStack::Event::leave(double time, std::uint64_t parentIndex)
{
    return Event { time, parentIndex & indexMask };
}

void TdbStateStack::Event::setHidden(unsigned slot, bool hidden)
{
    const std::uint64_t bit = std::uint64_t { 1 } << (filterShift + slot);
    word = hidden ? (word | bit) : (word & ~bit);
}

// ---- StateBuffer ---------------------------------------------------------

double TdbStateStack::StateBuffer::timeAt(std::uint64_t n) const
{
    return at(n).time;
}

std::uint64_t TdbStateStack::StateBuffer::indexAt(double time) const
{
    const auto later
        = std::upper_bound(begin(), end(), time, [](double t, const Event& event) { return t < event.time; });
    const auto index = static_cast<std::uint64_t>(later - begin());
    return index == 0 ? 0 : index - 1;
}

// ---- SingleLocation ------------------------------------------------------

TdbStateStack::SingleLocation::SingleLocation(std::uint32_t noStateFunction, const EventAllocator& allocator)
    : BufferedLocation(Event::enter(0.0, noStateFunction), allocator)
    , m_skipFlags { 0 }
{
}

std::vector<std::uint8_t>& TdbStateStack::SingleLocation::skipFlags()
{
    return m_skipFlags;
}

// ---- TdbStateStack -------------------------------------------------------

TdbStateStack::TdbStateStack(StateDefinitions& definitions, WorkerTraceData& trace)
    : TdbState(definitions, trace)
    // The node size of the standard library's deques: 512 bytes.
    , m_eventBlocks(std::make_shared<EventBlockPool>(512))
{
}

TdbStateStack::~TdbStateStack() = default;

std::unique_ptr<TdbState::SingleLocation> TdbStateStack::createSingleLocation() const
{
    return std::make_unique<SingleLocation>(m_definitions->noStateFunction(), EventAllocator(m_eventBlocks));
}

TdbStateStack::SingleLocation& TdbStateStack::recordingPart(std::int32_t locationId)
{
    // Every part of this database was made by createSingleLocation.
    return static_cast<SingleLocation&>(findOrCreateLocation(locationId));
}

TdbStateStack::SingleLocation* TdbStateStack::stackLocation(std::int32_t locationId) const
{
    return static_cast<SingleLocation*>(checkedLocationIndex(locationId));
}

std::uint64_t TdbStateStack::addEnterEvent(const StateEventRecord& record)
{
    std::optional<std::uint32_t> function = m_definitions->findFunctionIndex(record.state);
    if (!function) {
        std::string name = "Function ";
        name += std::to_string(record.state);
        m_definitions->defineFunction(
            record.state, FunctionDefinition { std::move(name), "", StateDefinitions::defaultGroupId, -1 });
        function = m_definitions->functionIndex(record.state);
    }
    SingleLocation& part = recordingPart(record.location);
    if (m_definitions->isExcluded(record.state)) {
        part.skipFlags().push_back(1);
        return notRecorded;
    }
    part.skipFlags().push_back(0);
    noteAttributes(record.attributes);
    double time = raiseToTraceStart(record.time);
    StateBuffer& events = part.events();
    time = raiseTo(time, events.back().time);
    events.push_back(Event::enter(time, *function));
    const std::uint64_t index = events.size() - 1;
    part.openFrames().push_back(index);
    part.storeAttributes(index, record.attributes);
    if (record.detail != -1)
        part.storeAttribute(index, -3, static_cast<double>(record.detail));
    ++m_eventCount;
    return index;
}

std::uint64_t TdbStateStack::addLeaveEvent(const StateEventRecord& record)
{
    SingleLocation& part = recordingPart(record.location);
    std::vector<std::uint8_t>& skipFlags = part.skipFlags();
    // The initial frame's flag is never popped.
    if (skipFlags.size() > 1) {
        const std::uint8_t skipped = skipFlags.back();
        skipFlags.pop_back();
        if (skipped != 0)
            return notRecorded;
    }
    std::vector<std::uint64_t>& open = part.openFrames();
    // Nothing above the initial frame: a leave without an enter changes nothing.
    if (open.size() <= 1)
        return notRecorded;

    noteAttributes(record.attributes);
    ++m_eventCount;
    double time = raiseToTraceStart(record.time);
    const std::uint64_t closed = open.back();
    open.pop_back();
    StateBuffer& events = part.events();
    time = raiseTo(time, events.back().time);
    events.push_back(Event::leave(time, open.back()));
    part.storeAttributes(closed, record.attributes);
    return closed;
}

void TdbStateStack::finalize(double endTime)
{
    const auto guard = lock();
    TdbState::finalize(endTime);
    for (const auto& entry : m_locations) {
        auto* part = dynamic_cast<SingleLocation*>(entry.get());
        if (part == nullptr)
            continue;
        StateBuffer& events = part->events();
        std::vector<std::uint64_t>& open = part->openFrames();
        const double time = closingTime(endTime, events.back().time);
        while (open.size() > 1) {
            open.pop_back();
            events.push_back(Event::leave(time, open.back()));
            ++m_eventCount;
        }
        // The no-state frame stays open to the end of the buffer.
        open.clear();
    }
}

std::uint64_t TdbStateStack::parentFrame(const StateBuffer& buffer, std::uint64_t n)
{
    const Event& event = buffer.at(n);
    if (!event.isEnter())
        return event.index();
    if (n == 0)
        return noEvent;
    const Event& before = buffer[n - 1];
    return before.isEnter() ? n - 1 : before.index();
}

std::uint64_t TdbStateStack::currentFrame(const StateBuffer& buffer, std::uint64_t n, unsigned slot)
{
    const Event& event = buffer.at(n);
    std::uint64_t frame = event.isEnter() ? n : event.index();
    if (slot >= filterSlotCount)
        return frame;
    // Each step moves to an earlier enter, so the climb ends.
    while (frame != noEvent) {
        const Event& enter = buffer.at(frame);
        if (!enter.isHidden(slot))
            return frame;
        frame = parentFrame(buffer, frame);
    }
    return noEvent;
}

bool TdbStateStack::canEvaluate(const TdbState::Condition& head) const
{
    return dynamic_cast<const Condition*>(&head) != nullptr;
}

void TdbStateStack::clearFilterSlot(unsigned slot)
{
    for (const auto& entry : m_locations) {
        auto* part = dynamic_cast<SingleLocation*>(entry.get());
        if (part == nullptr)
            continue;
        for (Event& event : part->events())
            event.setHidden(slot, false);
    }
}
