#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace utils {

// Sets, for every flag value, the bit that the table assigns to it. Throws
// std::invalid_argument for a value without an entry or with a bit position
// beyond 31; no partial mask is returned.
inline std::uint32_t encodeFlags(const std::vector<int>& flags, const std::unordered_map<int, std::uint8_t>& table)
{
    std::uint32_t mask = 0;
    for (const int flag : flags) {
        const auto entry = table.find(flag);
        if (entry == table.end())
            throw std::invalid_argument("Cannot encode the given flag " + std::to_string(flag) + " to a bit mask!");
        if (entry->second >= 32)
            throw std::invalid_argument("The bit position " + std::to_string(entry->second) + " of flag "
                + std::to_string(flag) + " does not fit a 32-bit mask!");
        mask |= std::uint32_t { 1 } << entry->second;
    }
    return mask;
}

// Name under which the trace readers know encodeFlags.
inline std::uint32_t encodeFlagBits(const std::vector<int>& flags, const std::unordered_map<int, std::uint8_t>& table)
{
    return encodeFlags(flags, table);
}

} // namespace utils
