#pragma once

#include "worker/statedb/TdbState.h"
#include "worker/statedb/TdbStateStack.h"

#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

// Where a time window starts: the first of the events at the last time at
// or before t, never stepping back below index 1.
std::uint64_t firstIndexAt(const TdbState::EventsInterface& events, double time);

// The call level of the frame current at event n of a stack-form buffer:
// the visible frames open after n, the no-state frame not counted (but a
// top-level frame and the no-state frame both yield 1). 0 for noEvent.
std::int32_t callLevelAt(const TdbStateStack::StateBuffer& buffer, std::uint64_t n, unsigned slot);

// Per call level, runs of (function id, value).
using LevelLists = std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>>;

// Appends the function of every call level of a tree-form call path
// (context indices, innermost first) to the level lists; levels that the
// path does not reach get -1.
void appendLevelEntries(const TdbState& database, std::int32_t value, bool innermostOnly,
    const std::deque<std::uint32_t>& path, std::uint32_t firstLevel, LevelLists& levels);
