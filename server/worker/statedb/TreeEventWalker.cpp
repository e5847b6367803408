#include "worker/statedb/TreeEventWalker.h"

#include "worker/statedb/EventBufferSearch.h"
#include "worker/statedb/StateDefinitions.h"

#include <algorithm>
#include <stdexcept>

void closeInnermost(WalkerFrames& frames)
{
    if (frames.openFrames.empty())
        return;
    frames.changes.push_back(FrameChange { frames.openFrames.back(), false });
    frames.openFrames.pop_back();
}

void TreeEventWalker::start(const TdbStateTree::Events& events, const StateDefinitions& definitions,
    std::int32_t eventMode, std::int32_t filterSlot, WalkerFrames& frames, double from, double to)
{
    m_eventBuffer = &events;
    m_definitions = &definitions;
    m_eventMode = eventMode;
    m_filterSlot = filterSlot;
    m_frames = &frames;
    m_from = from;
    m_to = to;
    m_position = 0;
    m_nextPosition = 0;
    m_frames->openFrames.clear();

    seek(firstIndexAt(events, m_from));

    m_frames->changes.clear();
    for (const WalkerFrame& frame : m_frames->openFrames)
        m_frames->changes.push_back(FrameChange { frame, true });
}

void TreeEventWalker::seek(std::uint64_t index)
{
    const TdbStateTree::Events& events = *m_eventBuffer;
    if (events.empty())
        return;
    std::uint64_t before = std::min<std::uint64_t>(index, events.size() - 1);
    while (before > 0 && !TdbStateTree::admits(m_eventMode, events[before].kind))
        --before;
    moveTo(before);

    m_position = nextAdmitted(index);
    m_nextPosition = m_position < events.size() ? nextAdmitted(m_position + 1) : events.size();
    if (isBeforeEnd(m_position))
        moveTo(m_position);
}

void TreeEventWalker::moveTo(std::uint64_t n)
{
    const TdbStateTree::Events& events = *m_eventBuffer;
    if (n >= events.size())
        return;
    std::vector<WalkerFrame>& open = m_frames->openFrames;
    const TdbStateTree::Event& event = events[n];
    const std::uint32_t target = event.context;
    const std::uint32_t depth = depthOf(target);

    // Frames deeper than the event's context.
    while (!open.empty() && depthOf(open.back().context) > depth)
        closeInnermostFrame();

    // Close up to the common ancestor.
    std::uint32_t common = 0;
    while (!open.empty()) {
        const std::uint32_t innermost = open.back().context;
        const std::uint32_t innermostDepth = depthOf(innermost);
        if (ancestorAt(target, innermostDepth) == innermost) {
            common = innermostDepth;
            break;
        }
        closeInnermostFrame();
    }

    // Open the path below it, outermost first, leaving hidden contexts out.
    m_path.clear();
    for (std::uint32_t context = target; depthOf(context) > common;
         context = m_definitions->context(context).parentIndex)
        m_path.push_back(context);
    for (auto it = m_path.rbegin(); it != m_path.rend(); ++it) {
        if (hidden(*it))
            continue;
        open.push_back(WalkerFrame { *it, n });
        m_frames->changes.push_back(FrameChange { open.back(), true });
    }

    if (event.kind == TdbStateTree::leaveKind && !open.empty() && !hidden(target))
        closeInnermostFrame();
}

bool TreeEventWalker::isBeforeEnd(std::uint64_t index) const
{
    return index < m_eventBuffer->size() && !((*m_eventBuffer)[index].time > m_to);
}

std::uint64_t TreeEventWalker::nextAdmitted(std::uint64_t index) const
{
    const TdbStateTree::Events& events = *m_eventBuffer;
    if (index >= events.size())
        return index;
    for (std::uint64_t i = index; i < events.size(); ++i) {
        if (TdbStateTree::admits(m_eventMode, events[i].kind))
            return i;
    }
    return events.size();
}

std::uint64_t TreeEventWalker::position() const
{
    return m_position;
}

std::uint64_t TreeEventWalker::nextPosition() const
{
    return m_nextPosition;
}

std::int32_t TreeEventWalker::eventMode() const
{
    return m_eventMode;
}

std::int32_t TreeEventWalker::filterSlot() const
{
    return m_filterSlot;
}

double TreeEventWalker::from() const
{
    return m_from;
}

double TreeEventWalker::to() const
{
    return m_to;
}

bool TreeEventWalker::hidden(std::uint32_t context) const
{
    return m_filterSlot >= 0 && m_filterSlot < 8
        && (m_definitions->context(context).filterBits >> m_filterSlot & 1u) != 0;
}

std::uint32_t TreeEventWalker::depthOf(std::uint32_t context) const
{
    return m_definitions->context(context).depth;
}

std::uint32_t TreeEventWalker::ancestorAt(std::uint32_t context, std::uint32_t depth) const
{
    // Depths fall by one per parent step once the definitions are final.
    while (depthOf(context) > depth)
        context = m_definitions->context(context).parentIndex;
    return context;
}

void TreeEventWalker::closeInnermostFrame()
{
    closeInnermost(*m_frames);
}
