#include "worker/store/EventAttributeTable.h"

void EventAttributeTable::add(std::uint64_t position, const std::unordered_map<std::int32_t, double>& attributes)
{
    if (attributes.empty())
        return;
    mergeAttributes(m_entries[position], attributes);
}

const AttributeList* EventAttributeTable::find(std::uint64_t position) const
{
    const auto found = m_entries.find(position);
    return found == m_entries.end() ? nullptr : &found->second;
}
