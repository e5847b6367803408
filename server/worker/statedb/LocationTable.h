#pragma once

#include "utils/DenseIdIndex.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// One location of the trace as this worker knows it.
struct LocationEntry {
    std::int32_t type = 0;
    std::uint8_t groupFlag = 0;
    std::string name;
    std::int32_t parent = 0;
    // The location whose state data answer for this one (itself by default).
    std::int32_t representative = 0;
};

// The trace's locations in order of first use; a location's position is its
// index into the state databases' per-location parts and never changes.
class LocationTable {
public:
    // Position of the id; an unknown id is appended with a generated name.
    std::uint32_t indexOf(std::int32_t id);

    // Position of the id, without adding it.
    std::optional<std::uint32_t> find(std::int32_t id) const;
    bool contains(std::int32_t id) const;

    std::size_t size() const;
    const LocationEntry& entry(std::uint32_t position) const;
    LocationEntry& entry(std::uint32_t position);
    const std::vector<std::int32_t>& ids() const;

    // Both ids get an entry if they have none yet.
    void setRepresentative(std::int32_t location, std::int32_t representative);

    // The grouping of accelerator streams that the idle summary reports: per
    // stream a pair (device, host node) and a value (its context). Only the
    // streams a reader recognised have a pair; the location gets an entry if
    // it has none yet.
    using GroupingPair = std::pair<std::int32_t, std::int32_t>;
    void setGroupingPair(std::int32_t location, GroupingPair pair);
    void setGroupingValue(std::int32_t location, std::int32_t value);
    const std::unordered_map<std::int32_t, GroupingPair>& groupingPairs() const;
    const std::unordered_map<std::int32_t, std::int32_t>& groupingValues() const;

private:
    std::vector<LocationEntry> m_entries;
    DenseIdIndex m_index;
    std::vector<std::int32_t> m_ids;
    std::unordered_map<std::int32_t, GroupingPair> m_groupingPairs;
    std::unordered_map<std::int32_t, std::int32_t> m_groupingValues;
};
