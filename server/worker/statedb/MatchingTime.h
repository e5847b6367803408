#pragma once

#include <cstdint>
#include <unordered_map>

class TdbState;

// The time at which a location's enter counts of the profile's functions
// first equal the profile (function id to count), for aligning traces.
// Failing an exact match: the earliest enter after which the sum of the
// squared differences was smallest; -1.0 when no profiled function is ever
// entered; 0.0 for a location without state data and for the tree form.
// std::out_of_range "Non-existing location token specified!" for an unknown
// location, "unordered_map::at" for a function id the trace does not define.
double findMatchingTime(
    TdbState& database, std::int32_t locationId, const std::unordered_map<std::int32_t, std::uint64_t>& profile);
