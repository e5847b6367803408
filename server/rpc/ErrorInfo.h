#pragma once

#include <cstdint>
#include <string>

namespace intercom {

// An exception as it crosses the RPC: its type, its code and its text.
struct ErrorInfo {
    // typeid(T).hash_code() of the exception's dynamic type; 0 when unknown.
    std::uint64_t typeHash = 0;
    std::int64_t errorCode = 0;
    // The exception's text. Never empty on the wire, where an empty one
    // stands for a success; where it was raised goes to the callee's log.
    std::string description;
};

} // namespace intercom
