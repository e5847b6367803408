#pragma once

#include <cstdint>
#include <string>

namespace intercom {

// An exception as it crosses the RPC: its type, its code and its text.
struct ErrorInfo {
    // typeid(T).hash_code() of the exception's dynamic type; 0 when unknown.
    std::uint64_t typeHash = 0;
    std::int64_t errorCode = 0;
    // The exception's text; on the wire also where it was raised.
    std::string description;
};

} // namespace intercom
