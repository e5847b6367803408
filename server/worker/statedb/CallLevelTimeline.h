#pragma once

#include "serialization/StateMessages.h"
#include "worker/statedb/EventBufferSearch.h"
#include "worker/statedb/TdbStateTree.h"

#include <cstdint>
#include <deque>
#include <vector>

class TdbState;
class TdbStateStack;
class StateDefinitions;

// The calling contexts open at event n of a tree-form location, innermost
// first (cleared first), without those the slot's filter hides. Returns how
// many of its levels were already open before the event. An event beyond
// the buffer leaves the path empty and returns 0.
std::uint32_t contextPathAt(const StateDefinitions& definitions, const TdbStateTree::Events& events, std::uint64_t n,
    std::deque<std::uint32_t>& path, unsigned slot);

// Appends one pixel of the stack form to the level runs: level k shows
// functionIds[k], levels beyond the path -1. A level's run is extended
// rather than repeated; a new level starts with (-1, 0).
void appendStackLevelRuns(std::int32_t pixel, const std::vector<std::int32_t>& functionIds, LevelLists& levels);

// Which function occupies each call level of the location in each pixel
// column of the window: per level, runs of (function, first pixel), -1
// where the level is empty; level 0 is the no-state frame. The tree form
// also lists the pixels that hold a sample.
//
// Empty for a location without a part or events, a width of 0, and a
// window that holds no time. std::out_of_range for an unknown location;
// Ctp::Error for a window that is not finite or too many pixels.
Ctp::CallLevelTimeline::Timeline getCallLevelTimeline(
    TdbState& database, std::int32_t locationId, const Ctp::CallLevelTimeline::ClientRequest& request);
Ctp::CallLevelTimeline::Timeline getCallLevelTimeline(
    TdbStateStack& database, std::int32_t locationId, const Ctp::CallLevelTimeline::ClientRequest& request);
Ctp::CallLevelTimeline::Timeline getCallLevelTimeline(
    TdbStateTree& database, std::int32_t locationId, const Ctp::CallLevelTimeline::ClientRequest& request);
