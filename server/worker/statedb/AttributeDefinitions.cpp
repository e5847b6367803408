#include "worker/statedb/AttributeDefinitions.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

void AttributeDefinitions::define(std::int32_t id, std::int32_t valueType, std::string name, std::string description)
{
    Definition& definition = m_definitions[id];
    definition.valueType = valueType;
    definition.name = std::move(name);
    definition.description = std::move(description);
}

const AttributeDefinitions::Definition* AttributeDefinitions::find(std::int32_t id) const
{
    const auto found = m_definitions.find(id);
    return found == m_definitions.end() ? nullptr : &found->second;
}

bool AttributeDefinitions::isDefined(std::int32_t id) const
{
    return m_definitions.count(id) != 0;
}

bool AttributeDefinitions::hasValueType(std::int32_t id, std::int32_t valueType) const
{
    const Definition* definition = find(id);
    return definition != nullptr && definition->valueType == valueType;
}

std::uint32_t AttributeDefinitions::flags(std::int32_t id) const
{
    const Definition* definition = find(id);
    return definition == nullptr ? 0u : definition->flags;
}

void AttributeDefinitions::setFlags(std::int32_t id, std::uint32_t bits)
{
    if (const auto found = m_definitions.find(id); found != m_definitions.end())
        found->second.flags |= bits;
}

void AttributeDefinitions::addValueLists(
    const std::unordered_map<std::int32_t, std::unordered_set<std::int32_t>>& values)
{
    for (const auto& [id, set] : values) {
        std::vector<std::int32_t>& list = m_valueLists[id];
        list.insert(list.end(), set.begin(), set.end());
        std::sort(list.begin(), list.end());
        list.erase(std::unique(list.begin(), list.end()), list.end());
    }
}

const std::vector<std::int32_t>& AttributeDefinitions::valueList(std::int32_t id) const
{
    static const std::vector<std::int32_t> none;
    const auto found = m_valueLists.find(id);
    return found == m_valueLists.end() ? none : found->second;
}

std::optional<std::int32_t> AttributeDefinitions::collectableValue(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double truncated = std::trunc(value);
    if (truncated < static_cast<double>(std::numeric_limits<std::int32_t>::min())
        || truncated > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::nullopt;
    return static_cast<std::int32_t>(truncated);
}
