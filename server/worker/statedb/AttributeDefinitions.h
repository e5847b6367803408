#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The trace's attribute definitions as the state database uses them: value
// types, flags and the distinct values of integer-valued attributes.
class AttributeDefinitions {
public:
    // Attributes of this value type have their distinct values collected.
    static constexpr std::int32_t collectedValueType = 7;
    // Flag bit: the attribute occurs on states.
    static constexpr std::uint32_t onStatesFlag = 1u;

    struct Definition {
        std::int32_t valueType = 0;
        std::uint32_t flags = 0;
        std::string name;
        std::string description;
    };

    // A redefinition replaces type, name and description but keeps the flags.
    void define(std::int32_t id, std::int32_t valueType, std::string name, std::string description);

    const Definition* find(std::int32_t id) const;
    bool isDefined(std::int32_t id) const;
    bool hasValueType(std::int32_t id, std::int32_t valueType) const;
    std::uint32_t flags(std::int32_t id) const;
    // Does nothing for an undefined id.
    void setFlags(std::int32_t id, std::uint32_t bits);

    // Takes over collected values; each attribute keeps one sorted list.
    void addValueLists(const std::unordered_map<std::int32_t, std::unordered_set<std::int32_t>>& values);
    const std::vector<std::int32_t>& valueList(std::int32_t id) const;

    // A value truncated toward zero to 32 bits, or none when it is not a
    // number or lies outside the 32-bit range.
    static std::optional<std::int32_t> collectableValue(double value);

private:
    std::unordered_map<std::int32_t, Definition> m_definitions;
    std::unordered_map<std::int32_t, std::vector<std::int32_t>> m_valueLists;
};
