#pragma once

#include "worker/statedb/StateDefinitions.h"

#include <cstddef>
#include <cstdint>
#include <unordered_map>

// Attributes of records kept in a list, under the record's position in that
// list. Only records that carry attributes have an entry. When the list is
// reordered, the entries are moved with it (the owner of the list re-keys
// entries()).
class EventAttributeTable {
public:
    using Entries = std::unordered_map<std::uint64_t, AttributeList>;

    // Adds the attributes under position; where the position has them
    // already, a value of the same id is replaced and new ids are merged in.
    void add(std::uint64_t position, const std::unordered_map<std::int32_t, double>& attributes);

    // Nullptr when the record at position carries no attributes.
    const AttributeList* find(std::uint64_t position) const;

    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const Entries& entries() const { return m_entries; }
    Entries& entries() { return m_entries; }

private:
    Entries m_entries;
};
