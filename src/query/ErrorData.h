#pragma once

#include <cstdint>
#include <string>

// The error part of a reply: the server's error type (Ctp::Error::Type; 0 for
// none) and its message text in UTF-8.
struct ErrorData {
    std::int32_t type = 0;
    std::string message;
};
