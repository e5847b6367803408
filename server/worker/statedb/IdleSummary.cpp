// The busy intervals of one location behind the idle summary, in both
// database forms.
//
// A call that is open across the whole window keeps the location busy for
// all of it: the frames open at the window start are taken as entered
// there, whether or not they end inside the window.

#include "worker/statedb/EventBufferSearch.h"
#include "worker/statedb/QueryLimits.h"
#include "worker/statedb/TdbStateStack.h"
#include "worker/statedb/TdbStateTree.h"
#include "worker/statedb/TreeEventWalker.h"

#include <algorithm>
#include <vector>

namespace {

using QueryLimits::clipToWindow;

} // namespace

std::vector<utils::Interval> TdbStateStack::getIdleSummary(
    std::int32_t locationId, const Ctp::IdleSummary::ClientRequest& request)
{
    const double start = request.startTime;
    const double stop = request.stopTime;
    QueryLimits::checkTimeWindow(start, stop);
    const auto guard = lock();
    const SingleLocation* part = stackLocation(locationId);
    if (part == nullptr)
        return {};
    const unsigned slot = acquireFilterSlot(static_cast<std::int32_t>(request.functionFilterId));
    // An inverted window holds no time.
    if (start > stop)
        return {};

    const StateBuffer& buffer = part->events();
    const std::uint64_t b = firstIndexAt(buffer, start);
    const std::uint64_t e = buffer.indexAt(stop);

    // (start, enter index) of the visible frames open at the event being
    // walked, innermost last.
    struct Open {
        double start;
        std::uint64_t enter;
    };
    std::vector<Open> open;
    if (b > 0) {
        std::vector<std::uint64_t> enclosing;
        for (std::uint64_t frame = currentFrame(buffer, b - 1, slot); frame != noEvent;) {
            enclosing.push_back(frame);
            const std::uint64_t parent = parentFrame(buffer, frame);
            frame = parent == noEvent ? noEvent : currentFrame(buffer, parent, slot);
        }
        for (auto frame = enclosing.rbegin(); frame != enclosing.rend(); ++frame)
            open.push_back(Open { clipToWindow(buffer[*frame].time, start, stop), *frame });
    }

    std::vector<utils::Interval> busy;
    for (std::uint64_t i = b; i <= e; ++i) {
        const Event& event = buffer[i];
        if (event.isHidden(slot))
            continue;
        const double time = clipToWindow(event.time, start, stop);
        if (event.isEnter()) {
            open.push_back(Open { time, i });
            continue;
        }
        // Every visible frame open before the walk was seeded, so a leave
        // always finds its frame; an empty stack would mean a broken buffer.
        if (open.empty())
            continue;
        const Open frame = open.back();
        open.pop_back();
        if (frame.enter != 0)
            addBusyInterval(busy, frame.start, time);
    }
    while (!open.empty()) {
        const Open frame = open.back();
        open.pop_back();
        if (frame.enter != 0)
            addBusyInterval(busy, frame.start, stop);
    }
    return busy;
}

std::vector<utils::Interval> TdbStateTree::getIdleSummary(
    std::int32_t locationId, const Ctp::IdleSummary::ClientRequest& request)
{
    const double start = request.startTime;
    const double stop = request.stopTime;
    QueryLimits::checkTimeWindow(start, stop);
    const auto guard = lock();
    const SingleLocation* part = treeLocation(locationId);
    if (part == nullptr || part->events().empty())
        return {};
    const unsigned slot = acquireFilterSlot(static_cast<std::int32_t>(request.functionFilterId));
    const std::int32_t eventMode = request.eventMode;
    // An inverted window holds no time; a mode that admits no event finds
    // no call.
    if (start > stop || (eventMode != 0 && eventMode != 1 && eventMode != 2))
        return {};

    const Events& events = part->events();
    WalkerFrames frames;
    TreeEventWalker walker;
    walker.start(events, *m_definitions, eventMode, static_cast<std::int32_t>(slot), frames, start, stop);
    // The walker may have moved on to an event inside the window; go back
    // to the frames of the last admitted event at the window start, so that
    // what that move closed is seen below.
    std::uint64_t before = firstIndexAt(events, start);
    while (before > 0 && !admits(eventMode, events[before].kind))
        --before;
    walker.moveTo(before);
    frames.changes.clear();

    const auto openedAt
        = [&](const WalkerFrame& frame) { return clipToWindow(events[frame.openedAt].time, start, stop); };
    std::vector<utils::Interval> busy;
    for (std::uint64_t n = before + 1; n < events.size() && !(events[n].time > stop); ++n) {
        if (!admits(eventMode, events[n].kind))
            continue;
        walker.moveTo(n);
        for (const FrameChange& change : frames.changes) {
            if (!change.opened)
                addBusyInterval(busy, openedAt(change.frame), clipToWindow(events[n].time, start, stop));
        }
        frames.changes.clear();
    }
    // The outermost open frame covers every frame inside it.
    if (!frames.openFrames.empty())
        addBusyInterval(busy, openedAt(frames.openFrames.front()), stop);
    return busy;
}
