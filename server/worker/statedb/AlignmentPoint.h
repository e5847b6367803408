#pragma once

#include "worker/statedb/TdbStateStack.h"

#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

class TdbState;
class StateDefinitions;

// The frames open right after the first event at a time (the first of
// several at exactly that time), outermost first, the root frame first:
// the visible frames' enter indices and, per open frame, whether it is
// visible under the slot. Both lists are replaced.
void callStackAt(const TdbStateStack::StateBuffer& buffer, double time, std::deque<std::uint64_t>& indices,
    std::deque<std::uint8_t>& flags, unsigned slot);

// The function id of each enter index.
std::vector<std::int32_t> functionIdsOf(const StateDefinitions& definitions, const TdbStateStack::StateBuffer& buffer,
    const std::deque<std::uint64_t>& indices);

// Where a location stands at a time, for aligning traces: how often each
// function of its call stack then had been entered up to that time, and
// when the last of those enters was.
struct AlignmentPoint {
    // -1 when the location has no state data here.
    std::int32_t location = -1;
    // 0.0 when no enter was counted.
    double lastEnterTime = 0.0;
    std::unordered_map<std::int32_t, std::uint64_t> enterCounts;

    friend bool operator==(const AlignmentPoint&, const AlignmentPoint&) = default;
};

// The stack form's alignment point; the tree form has none (location -1).
// std::out_of_range for an unknown location.
AlignmentPoint getAlignmentPoint(TdbState& database, std::int32_t locationId, double time);
