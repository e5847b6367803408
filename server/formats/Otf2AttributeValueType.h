#pragma once

#include <cstdint>

// The value kinds of the trace store's attributes.
namespace AttributeValueType {
enum : std::int32_t {
    Integer = 0,
    Address = 1,
    Floating = 2,
    Function = 3,
    Location = 4,
    Group = 5,
    String = 7,
};
} // namespace AttributeValueType

// The kind of an OTF2 value type; false (kind 0) for a type whose values
// the trace store cannot keep.
bool toAttributeValueType(std::uint8_t type, std::int32_t& kind);
