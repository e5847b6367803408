#pragma once

#include <cstdint>
#include <string>
#include <tuple>

namespace intercom {

// Identifies one call: on the caller its pending call, on the callee its
// execution state. Ordered by call id, then by name.
struct CallKey {
    std::string functionName;
    std::uint64_t callId = 0;

    friend bool operator<(const CallKey& a, const CallKey& b)
    {
        return std::tie(a.callId, a.functionName) < std::tie(b.callId, b.functionName);
    }
    friend bool operator==(const CallKey& a, const CallKey& b) = default;
};

} // namespace intercom
