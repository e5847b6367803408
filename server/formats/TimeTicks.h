#pragma once

#include <cstdint>
#include <limits>

namespace formats {

// Raw ticks from a time in ticks: negative and NaN give 0, overflow saturates.
inline std::uint64_t toTicks(double value)
{
    if (!(value > 0.0))
        return 0;
    if (value >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

} // namespace formats
