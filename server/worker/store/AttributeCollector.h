#pragma once

#include "worker/statedb/AttributeDefinitions.h"
#include "worker/store/UniFmtTypes.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

// The attributes a store's events carried: every attribute id, and for the
// string-typed ones the string ids their values named. Stores derive from it
// to offer the same lookups.
class AttributeCollector {
public:
    std::unordered_set<std::int32_t>& attributeIds() { return m_attributeIds; }
    const std::unordered_set<std::int32_t>& attributeIds() const { return m_attributeIds; }
    // For string-typed attributes, the string ids their values named.
    std::unordered_map<std::int32_t, std::unordered_set<std::int32_t>>& stringAttributeValues()
    {
        return m_stringAttributeValues;
    }
    const std::unordered_map<std::int32_t, std::unordered_set<std::int32_t>>& stringAttributeValues() const
    {
        return m_stringAttributeValues;
    }
    // String-typed attribute values that were no 32-bit string id (not a
    // number, or out of range): the event is kept, the value not collected.
    std::uint64_t invalidStringValues() const { return m_invalidStringValues; }

protected:
    // Notes the attributes of one stored event.
    void collectAttributes(const UniFmtTypes::PropertyMap& attributes, const AttributeDefinitions& definitions);

private:
    std::unordered_set<std::int32_t> m_attributeIds;
    std::unordered_map<std::int32_t, std::unordered_set<std::int32_t>> m_stringAttributeValues;
    std::uint64_t m_invalidStringValues = 0;
};
