#pragma once

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

// Values collected per id for a reply, in the order they were met. An id
// may occur several times with different values: nothing is summed.
struct IdValueList {
    std::vector<std::pair<std::int32_t, double>> entries;
    // Set while no entry's id exceeds the id of the entry before it.
    bool idsNonIncreasing = true;

    friend bool operator==(const IdValueList&, const IdValueList&) = default;
};

// Appends each pair of the map (in its iteration order) unless the first
// entry of its id already holds an equal value. A NaN never equals, so it
// is always appended.
void addIdValuePairs(IdValueList& list, const std::unordered_map<std::int32_t, double>& values);
