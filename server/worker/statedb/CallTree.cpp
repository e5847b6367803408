#include "worker/statedb/CallTree.h"

#include "worker/statedb/CallTreeBuildNode.h"
#include "worker/statedb/EventBufferSearch.h"
#include "worker/statedb/QueryLimits.h"
#include "worker/statedb/TdbStateStack.h"
#include "worker/statedb/TdbStateTree.h"
#include "worker/statedb/TreeEventWalker.h"

#include <algorithm>
#include <stdexcept>

namespace {

using QueryLimits::clipToWindow;

// The working stack of a build: the nodes of the open visible frames,
// the root at the bottom.
class CallPath {
public:
    explicit CallPath(CallTreeBuildNode& root)
        : m_nodes { &root }
    {
    }

    bool hasFrames() const { return m_nodes.size() > 1; }
    std::size_t size() const { return m_nodes.size(); }
    CallTreeBuildNode& innermost() const { return *m_nodes.back(); }

    CallTreeBuildNode& enter(std::int32_t function, std::uint64_t event)
    {
        CallTreeBuildNode& node = innermost().child(function, static_cast<std::int32_t>(m_nodes.size()), event);
        m_nodes.push_back(&node);
        return node;
    }

    CallTreeBuildNode& leave()
    {
        if (!hasFrames())
            throw std::logic_error("Got leave for empty stack!");
        CallTreeBuildNode& node = innermost();
        m_nodes.pop_back();
        return node;
    }

private:
    std::vector<CallTreeBuildNode*> m_nodes;
};

bool windowIsEmpty(double start, double stop)
{
    QueryLimits::checkTimeWindow(start, stop);
    return start > stop;
}

} // namespace

std::vector<CallTreeRecord> getCallTree(
    TdbState& database, std::int32_t locationId, const Ctp::CallTree::ClientRequest& request)
{
    if (auto* tree = dynamic_cast<TdbStateTree*>(&database))
        return getCallTree(*tree, locationId, request);
    if (auto* stack = dynamic_cast<TdbStateStack*>(&database))
        return getCallTree(*stack, locationId, request);
    throw std::logic_error("Unknown state database form");
}

std::vector<CallTreeRecord> getCallTree(
    TdbStateStack& database, std::int32_t locationId, const Ctp::CallTree::ClientRequest& request)
{
    using Event = TdbStateStack::Event;
    const double start = request.startTime;
    const double stop = request.stopTime;
    const bool empty = windowIsEmpty(start, stop);
    const auto guard = database.lock();
    const TdbStateStack::SingleLocation* part = database.stackLocation(locationId);
    if (part == nullptr || !part->hasEvents() || empty)
        return {};
    const unsigned slot = database.acquireFilterSlot(static_cast<std::int32_t>(request.functionFilterId));
    const StateDefinitions& definitions = database.definitions();
    const TdbStateStack::StateBuffer& buffer = part->events();
    const auto functionOf = [&](std::uint64_t enter) {
        return definitions.functionId(static_cast<std::uint32_t>(buffer.at(enter).index()));
    };
    const auto timeAfter = [&](std::uint64_t i) {
        // The last event stands in for the one after it.
        return buffer.at(i + 1 < buffer.size() ? i + 1 : i).time;
    };

    CallTreeBuildNode root;
    CallPath path(root);
    // Enter index of every node on the path but the root.
    std::vector<std::uint64_t> lastEnters;

    // The visible frames open right after the first event of the window,
    // outermost first; the no-state frame is the root.
    const std::uint64_t s = firstIndexAt(buffer, start);
    std::vector<std::uint64_t> open;
    for (std::uint64_t frame = buffer.at(s).isEnter() ? s : buffer.at(s).index();
         frame != TdbStateStack::noEvent && frame != 0; frame = TdbStateStack::parentFrame(buffer, frame)) {
        if (!buffer.at(frame).isHidden(slot))
            open.push_back(frame);
    }
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
        CallTreeBuildNode& node = path.enter(functionOf(*it), *it);
        if (!(buffer[*it].time < start))
            node.callCount += 1;
        lastEnters.push_back(*it);
    }
    if (path.hasFrames())
        path.innermost().exclusiveTime += std::min(std::max(timeAfter(s), start), stop) - start;

    for (std::uint64_t i = s + 1; i < buffer.size() && !(buffer[i].time > stop); ++i) {
        const Event& event = buffer[i];
        const double slice = std::min(timeAfter(i), stop) - event.time;
        if (event.isHidden(slot)) {
            // A hidden frame's time belongs to its nearest visible caller.
            if (path.hasFrames())
                path.innermost().exclusiveTime += slice;
            continue;
        }
        if (event.isEnter()) {
            CallTreeBuildNode& node = path.enter(functionOf(i), i);
            node.callCount += 1;
            node.exclusiveTime += slice;
            lastEnters.push_back(i);
            continue;
        }
        // Every visible frame open at the window start is on the path; a
        // leave beyond them has nothing to close.
        if (!path.hasFrames())
            continue;
        CallTreeBuildNode& node = path.leave();
        node.inclusiveTime
            += clipToWindow(event.time, start, stop) - clipToWindow(buffer[lastEnters.back()].time, start, stop);
        lastEnters.pop_back();
        if (path.hasFrames())
            path.innermost().exclusiveTime += slice;
    }
    while (path.hasFrames()) {
        CallTreeBuildNode& node = path.leave();
        node.inclusiveTime += stop - clipToWindow(buffer[lastEnters.back()].time, start, stop);
        lastEnters.pop_back();
    }
    return flattenCallTree(root);
}

std::vector<CallTreeRecord> getCallTree(
    TdbStateTree& database, std::int32_t locationId, const Ctp::CallTree::ClientRequest& request)
{
    const double start = request.startTime;
    const double stop = request.stopTime;
    const bool empty = windowIsEmpty(start, stop);
    const auto guard = database.lock();
    const TdbStateTree::SingleLocation* part = database.treeLocation(locationId);
    if (part == nullptr || !part->hasEvents() || empty)
        return {};
    const unsigned slot = database.acquireFilterSlot(static_cast<std::int32_t>(request.functionFilterId));
    const StateDefinitions& definitions = database.definitions();
    const TdbStateTree::Events& events = part->events();
    const auto hidden = [&](std::uint32_t context) {
        return slot < TdbState::filterSlotCount && (definitions.context(context).filterBits >> slot & 1u) != 0;
    };
    const auto openedTime
        = [&](const WalkerFrame& frame) { return clipToWindow(events.at(frame.openedAt).time, start, stop); };

    CallTreeBuildNode root;
    CallPath path(root);
    WalkerFrames frames;
    TreeEventWalker walker;
    walker.start(events, definitions, request.eventMode, static_cast<std::int32_t>(slot), frames, start, stop);

    std::uint64_t p = walker.position();
    std::uint64_t next = walker.nextPosition();
    while (walker.isBeforeEnd(p)) {
        const double time = events[p].time;
        for (const FrameChange& change : frames.changes) {
            if (change.opened) {
                const std::int32_t function = definitions.context(change.frame.context).functionId;
                path.enter(function, change.frame.openedAt);
            } else {
                path.leave().inclusiveTime += clipToWindow(time, start, stop) - openedTime(change.frame);
            }
        }
        frames.changes.clear();

        if (path.hasFrames()) {
            CallTreeBuildNode& node = path.innermost();
            const TdbStateTree::Event& event = events[p];
            const double t1 = walker.isBeforeEnd(next) ? events[next].time : stop;
            node.exclusiveTime += t1 - std::max(time, start);
            if (event.kind == 1)
                node.sampleCount += 1;
            // The enter of a hidden frame is no call of its visible caller.
            if (!(time < start) && event.kind == TdbStateTree::enterKind && !hidden(event.context))
                node.callCount += 1;
        }

        p = next;
        next = walker.nextAdmitted(p + 1 < events.size() ? p + 1 : events.size());
        if (walker.isBeforeEnd(p))
            walker.moveTo(p);
    }
    if (path.size() <= frames.openFrames.size())
        throw std::logic_error(
            "It seems that more call frames are left over than possible! And, NO_STATE should never be left.");
    for (auto it = frames.openFrames.rbegin(); it != frames.openFrames.rend(); ++it)
        path.leave().inclusiveTime += stop - openedTime(*it);
    return flattenCallTree(root);
}
