#include "worker/statedb/EventBufferSearch.h"

#include <stdexcept>

std::uint64_t firstIndexAt(const TdbState::EventsInterface& events, double time)
{
    std::uint64_t i = events.indexAt(time);
    while (i > 1 && events.timeAt(i - 1) == time)
        --i;
    return i;
}

std::int32_t callLevelAt(const TdbStateStack::StateBuffer& buffer, std::uint64_t n, unsigned slot)
{
    if (n == TdbStateStack::noEvent || n == TdbState::notRecorded)
        return 0;
    const auto counts = [slot](const TdbStateStack::Event& enter) { return !enter.isHidden(slot); };
    std::int64_t frames = 0;
    std::uint64_t i = n;
    while (true) {
        const TdbStateStack::Event& event = buffer.at(i);
        std::uint64_t enter = i;
        if (!event.isEnter()) {
            // Jump over the completed calls to the frame current after the leave.
            enter = event.index();
            if (enter >= i)
                throw std::out_of_range("A leave event names no earlier enter");
        }
        if (counts(buffer.at(enter)))
            ++frames;
        if (enter == 0)
            break;
        i = enter - 1;
    }
    return static_cast<std::int32_t>(frames >= 2 ? frames - 1 : frames);
}

void appendLevelEntries(const TdbState& database, std::int32_t value, bool innermostOnly,
    const std::deque<std::uint32_t>& path, std::uint32_t firstLevel, LevelLists& levels)
{
    const StateDefinitions& definitions = database.definitions();
    const std::uint64_t pathLength = path.size();
    if (levels.size() < pathLength + 1)
        levels.resize(pathLength + 1);
    const std::uint64_t from = innermostOnly ? 0 : std::uint64_t { firstLevel } + 1;
    for (std::uint64_t level = from; level < levels.size(); ++level) {
        std::int32_t function = -1;
        if (level != 0 && level <= pathLength && (!innermostOnly || level == pathLength))
            function = definitions.context(path[pathLength - level]).functionId;
        auto& list = levels[level];
        if (innermostOnly && level == pathLength && level == firstLevel && !list.empty()
            && list.back().first == function)
            continue;
        list.emplace_back(function, value);
    }
}
