#include "worker/statedb/LocationTable.h"

#include <string>

std::uint32_t LocationTable::indexOf(std::int32_t id)
{
    // Asked once per event: the look-up alone is inline.
    if (const std::optional<std::uint32_t> known = m_index.find(id))
        return *known;
    const std::uint32_t position = m_index.tryEmplace(id, static_cast<std::uint32_t>(m_entries.size())).first;
    m_ids.push_back(id);
    m_entries.push_back(LocationEntry { 0, 0, "Thread " + std::to_string(id), id, id });
    return position;
}

std::optional<std::uint32_t> LocationTable::find(std::int32_t id) const
{
    return m_index.find(id);
}

bool LocationTable::contains(std::int32_t id) const
{
    return m_index.contains(id);
}

std::size_t LocationTable::size() const
{
    return m_entries.size();
}

const LocationEntry& LocationTable::entry(std::uint32_t position) const
{
    return m_entries.at(position);
}

LocationEntry& LocationTable::entry(std::uint32_t position)
{
    return m_entries.at(position);
}

const std::vector<std::int32_t>& LocationTable::ids() const
{
    return m_ids;
}

void LocationTable::setRepresentative(std::int32_t location, std::int32_t representative)
{
    const std::uint32_t position = indexOf(location);
    indexOf(representative);
    m_entries[position].representative = representative;
}

void LocationTable::setGroupingPair(std::int32_t location, GroupingPair pair)
{
    indexOf(location);
    m_groupingPairs[location] = pair;
}

void LocationTable::setGroupingValue(std::int32_t location, std::int32_t value)
{
    indexOf(location);
    m_groupingValues[location] = value;
}

const std::unordered_map<std::int32_t, LocationTable::GroupingPair>& LocationTable::groupingPairs() const
{
    return m_groupingPairs;
}

const std::unordered_map<std::int32_t, std::int32_t>& LocationTable::groupingValues() const
{
    return m_groupingValues;
}
