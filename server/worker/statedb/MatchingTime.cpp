#include "worker/statedb/MatchingTime.h"

#include "worker/statedb/StateDefinitions.h"
#include "worker/statedb/TdbStateStack.h"

#include <limits>
#include <vector>

double findMatchingTime(
    TdbState& database, std::int32_t locationId, const std::unordered_map<std::int32_t, std::uint64_t>& profile)
{
    auto* stack = dynamic_cast<TdbStateStack*>(&database);
    if (stack == nullptr) {
        database.checkedLocationIndex(locationId);
        return 0.0;
    }
    const auto guard = database.lock();
    const TdbStateStack::SingleLocation* part = stack->stackLocation(locationId);
    if (part == nullptr)
        return 0.0;
    const StateDefinitions& definitions = database.definitions();

    // Per function index: where its target and running count are kept.
    struct Entry {
        std::uint64_t target = 0;
        std::uint64_t current = 0;
    };
    std::vector<Entry> entries;
    std::vector<std::int64_t> slotOf(definitions.functionCount(), -1);
    double distance = 0.0;
    std::size_t matching = 0;
    for (const auto& [functionId, target] : profile) {
        const std::uint32_t index = definitions.functionIndex(functionId);
        slotOf.at(index) = static_cast<std::int64_t>(entries.size());
        entries.push_back({ target, 0 });
        distance += static_cast<double>(target) * static_cast<double>(target);
        if (target == 0)
            ++matching;
    }

    // The distance is kept up to date per enter, never recomputed.
    double bestDistance = std::numeric_limits<double>::max();
    double bestTime = -1.0;
    const TdbStateStack::StateBuffer& buffer = part->events();
    // Event 0 is the no-state frame of every location, no one's enter.
    for (std::uint64_t i = 1; i < buffer.size(); ++i) {
        const TdbStateStack::Event& event = buffer[i];
        if (!event.isEnter() || event.index() >= slotOf.size() || slotOf[event.index()] < 0)
            continue;
        Entry& entry = entries[static_cast<std::size_t>(slotOf[event.index()])];
        const double difference = static_cast<double>(entry.current) - static_cast<double>(entry.target);
        distance += 2.0 * difference + 1.0;
        if (entry.current == entry.target)
            --matching;
        ++entry.current;
        if (entry.current == entry.target)
            ++matching;
        if (matching == entries.size())
            return event.time;
        if (distance < bestDistance) {
            bestDistance = distance;
            bestTime = event.time;
        }
    }
    return bestTime;
}
