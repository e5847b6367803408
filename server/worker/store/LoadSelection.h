#pragma once

#include "utils/CompressedSet.h"

#include <cstdint>

// What one load keeps: the selected locations and the functions and counters
// filtered out. Set by the load before the reader starts; read by the filing
// of received records.
struct LoadSelection {
    CompressedSet<int> locations = CompressedSet<int>::full();
    CompressedSet<int> stateFilter;
    CompressedSet<int> counterFilter;

    bool selects(std::int32_t location) const { return locations.contains(location); }
    // A message is kept only when both its ends are selected.
    bool selectsMessage(std::int32_t origin, std::int32_t destination) const
    {
        return selects(origin) && selects(destination);
    }
    bool filtersCounter(std::int32_t counter) const { return counterFilter.contains(counter); }
};
