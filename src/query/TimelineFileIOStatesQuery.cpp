#include "query/TimelineFileIOStatesQuery.h"

#include <stdexcept>
#include <string>

namespace {

using Ctp::IoStateTimeline::State;

void checkRow(const std::vector<State>& states, std::size_t flagSets, std::uint64_t width, std::int32_t row)
{
    const std::string where = " in row " + std::to_string(row);
    std::uint64_t previous = 0;
    for (const State& state : states) {
        // A row ends with an empty state at the width.
        if (state.start > width || (state.start == width && !state.isEmpty()))
            throw std::out_of_range(
                "An I/O state starts at pixel " + std::to_string(state.start) + " of " + std::to_string(width) + where);
        if (state.start < previous)
            throw std::invalid_argument("I/O states out of order" + where);
        if (state.flags != State::noFlags && state.flags != State::mixedFlags && state.flags >= flagSets)
            throw std::out_of_range("An I/O state names flag set " + std::to_string(state.flags) + " of "
                + std::to_string(flagSets) + where);
        previous = state.start;
    }
}

} // namespace

void TimelineFileIOStatesQuery::completeReply(Ctp::IoStateTimeline::ServerReply& reply, std::uint64_t width)
{
    for (auto& [row, timeline] : reply.timelines) {
        checkRow(timeline.states, reply.flags.size(), width, row);
        thinOut(timeline.states);
    }
}

void TimelineFileIOStatesQuery::thinOut(std::vector<State>& states)
{
    const std::size_t count = states.size();
    std::size_t kept = count == 0 ? 0 : 1;
    for (std::size_t i = 1; i < count; ++i) {
        if (i + 1 < count && states[i] == states[kept - 1])
            continue;
        if (kept != i)
            states[kept] = std::move(states[i]);
        ++kept;
    }
    states.resize(kept);
}
