// The state timeline of one location, in both database forms.

#include "worker/statedb/QueryLimits.h"
#include "worker/statedb/TdbStateStack.h"
#include "worker/statedb/TdbStateTree.h"

#include <algorithm>
#include <cstdint>

namespace {

// The last event at or before the time among events [from, to) of a
// time-ordered buffer; from when none is. Sample times only grow along a
// row, so each search gallops forward from where the previous one ended:
// the steps stay near the events already read, whose memory is at hand.
template <typename Buffer>
std::uint64_t lastAtOrBefore(const Buffer& events, std::uint64_t from, std::uint64_t to, double time)
{
    // Invariant: events[low] is at or before the time (or low == from),
    // events[high] is after it (or high == to).
    std::uint64_t low = from;
    std::uint64_t step = 1;
    std::uint64_t high = from + 1;
    while (high < to && !(time < events[high].time)) {
        low = high;
        step *= 2;
        high = to - low > step ? low + step : to;
    }
    const auto begin = events.begin() + static_cast<std::ptrdiff_t>(low);
    const auto later = std::upper_bound(begin, events.begin() + static_cast<std::ptrdiff_t>(high), time,
        [](double t, const auto& event) { return t < event.time; });
    const auto found = static_cast<std::uint64_t>(later - events.begin());
    return found == from ? from : found - 1;
}

// The window's pixel count after the checks every form makes; 0 when the
// row is empty.
std::uint32_t checkedPixelCount(const Ctp::StateTimeline::ClientRequest& request)
{
    const auto& window = request.timeline;
    QueryLimits::checkTimeWindow(window.startTime, window.stopTime);
    QueryLimits::checkTimelineWidth(window.timelineWidth);
    return window.timelineWidth;
}

} // namespace

Stp::StateTimeline::StateList TdbStateStack::getStateTimeline(
    std::int32_t locationId, const Ctp::StateTimeline::ClientRequest& request)
{
    const std::uint32_t n = checkedPixelCount(request);
    const double start = request.timeline.startTime;
    const double stop = request.timeline.stopTime;
    const auto guard = lock();
    if (start > stop)
        return {};
    const SingleLocation* part = stackLocation(locationId);
    if (part == nullptr)
        return {};
    const unsigned slot = acquireFilterSlot(static_cast<std::int32_t>(request.functionFilterId));
    if (n == 0)
        return {};

    const StateBuffer& buffer = part->events();
    // Only the events up to the window's end are searched.
    const std::uint64_t end = buffer.indexAt(stop) + 1;
    std::uint64_t e = buffer.indexAt(start);
    Stp::StateTimeline::StateList row;
    for (std::uint32_t k = 0; k < n; ++k) {
        e = lastAtOrBefore(buffer, e, end, pixelTime(start, stop, k, n));
        // The no-state frame is never hidden, so a frame is always found.
        const std::uint64_t frame = currentFrame(buffer, e, slot);
        const std::int32_t state = frame == noEvent
            ? StateDefinitions::noStateId
            : m_definitions->functionId(static_cast<std::uint32_t>(buffer.at(frame).index()));
        appendTimelineState(row, k, state, k + 1 == n);
    }
    return row;
}

Stp::StateTimeline::StateList TdbStateTree::getStateTimeline(
    std::int32_t locationId, const Ctp::StateTimeline::ClientRequest& request)
{
    const std::uint32_t n = checkedPixelCount(request);
    const double start = request.timeline.startTime;
    const double stop = request.timeline.stopTime;
    const auto guard = lock();
    if (start > stop)
        return {};
    const SingleLocation* part = treeLocation(locationId);
    if (part == nullptr || part->events().empty())
        return {};
    const unsigned slot = acquireFilterSlot(static_cast<std::int32_t>(request.functionFilterId));
    if (n == 0)
        return {};

    const Events& events = part->events();
    const std::int32_t eventMode = request.eventMode;
    const StateDefinitions& definitions = *m_definitions;
    const auto hidden = [&](std::uint32_t context) {
        return slot < filterSlotCount && (definitions.context(context).filterBits >> slot & 1u) != 0;
    };
    // The function of the innermost frame a tree walker would hold open
    // after moving to event p: the path from the root to p's context
    // without the hidden contexts, and without p's context itself when p
    // leaves it. Found by climbing from p's context, not by keeping the
    // whole path up to date from pixel to pixel.
    const auto stateAt = [&](std::uint64_t p) {
        const Event& event = events[p];
        std::uint32_t context = event.context;
        if (event.kind == leaveKind && definitions.context(context).depth > 0)
            context = definitions.context(context).parentIndex;
        // Depths fall by one per parent step, so the climb ends at the root.
        while (definitions.context(context).depth > 0 && hidden(context))
            context = definitions.context(context).parentIndex;
        const CallingContextNode& node = definitions.context(context);
        return node.depth == 0 ? StateDefinitions::noStateId : node.functionId;
    };

    const std::uint64_t end = events.indexAt(stop) + 1;
    const std::uint64_t count = events.size();
    std::uint64_t e = events.indexAt(start);
    // No event the mode admits lies in [e, scanned): the search for the
    // first admitted event at or after e resumes there, so the events of
    // the window are looked at once, not once per pixel.
    std::uint64_t scanned = e;
    Stp::StateTimeline::StateList row;
    for (std::uint32_t k = 0; k < n; ++k) {
        e = lastAtOrBefore(events, e, end, pixelTime(start, stop, k, n));
        const double pixelEnd = pixelTime(start, stop, std::uint64_t { k } + 1, n);
        std::uint64_t p = std::max(scanned, e);
        while (p < count && !admits(eventMode, events[p].kind) && !(events[p].time > pixelEnd))
            ++p;
        scanned = p;

        std::int32_t state = StateDefinitions::noStateId;
        if (p < count && admits(eventMode, events[p].kind) && !(events[p].time > pixelEnd))
            state = stateAt(p);
        appendTimelineState(row, k, state, k + 1 == n);
    }
    return row;
}
