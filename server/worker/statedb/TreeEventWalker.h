#pragma once

#include "worker/statedb/TdbStateTree.h"

#include <cstdint>
#include <vector>

class StateDefinitions;

struct WalkerFrame {
    std::uint32_t context = 0;
    // The event at which the walker opened the frame.
    std::uint64_t openedAt = 0;
};

struct FrameChange {
    WalkerFrame frame;
    bool opened = false;
};

// The frame lists a walker fills; owned by the caller and reused between
// locations.
struct WalkerFrames {
    // Open at the walker's position, outermost first; never the no-state context.
    std::vector<WalkerFrame> openFrames;
    // Opened and closed frames in order; the caller reads and clears it.
    std::vector<FrameChange> changes;
};

// Moves the innermost open frame into changes as closed.
void closeInnermost(WalkerFrames& frames);

// A cursor over one tree-form location's events that keeps the frames open
// at its position: the path from the tree's root to the event's context,
// without the contexts the filter slot hides, admitting only the events of
// its event mode.
class TreeEventWalker {
public:
    // Positions the walker at the window start; changes then holds the
    // frames already open there, as opened.
    void start(const TdbStateTree::Events& events, const StateDefinitions& definitions, std::int32_t eventMode,
        std::int32_t filterSlot, WalkerFrames& frames, double from, double to);
    // Moves to the first admitted event at or after the index.
    void seek(std::uint64_t index);
    // Makes the frames current at the event the open frames, logging the
    // changes. Does nothing beyond the last event.
    void moveTo(std::uint64_t n);

    // Inside the buffer and not later than the window end.
    bool isBeforeEnd(std::uint64_t index) const;
    // The first admitted index at or after the given one; the event count
    // when there is none. An index at or past the end comes back unchanged.
    std::uint64_t nextAdmitted(std::uint64_t index) const;

    std::uint64_t position() const;
    std::uint64_t nextPosition() const;
    std::int32_t eventMode() const;
    std::int32_t filterSlot() const;
    double from() const;
    double to() const;

private:
    bool hidden(std::uint32_t context) const;
    std::uint32_t depthOf(std::uint32_t context) const;
    // The ancestor of the context at the given (not deeper) depth.
    std::uint32_t ancestorAt(std::uint32_t context, std::uint32_t depth) const;
    void closeInnermostFrame();

    const TdbStateTree::Events* m_eventBuffer = nullptr;
    const StateDefinitions* m_definitions = nullptr;
    double m_from = 0.0;
    double m_to = 0.0;
    std::int32_t m_eventMode = 0;
    std::int32_t m_filterSlot = 8;
    WalkerFrames* m_frames = nullptr;
    std::uint64_t m_position = 0;
    std::uint64_t m_nextPosition = 0;
    std::vector<std::uint32_t> m_path;
};
