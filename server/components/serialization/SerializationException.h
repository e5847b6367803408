#pragma once

#include <source_location>
#include <stdexcept>

// The error of the serialisation layer. The code is only part of the text:
// "<code text> at <source file>:<line>".
class SerializationException : public std::runtime_error {
public:
    enum Code {
        InternalError = 0,
        AccessError = 1,
        DeserializationError = 2,
        SerializationError = 3,
        IncompatibleVersion = 4,
    };

    explicit SerializationException(Code code, const std::source_location& where = std::source_location::current());

    // The text of a code; codes outside the table read as "Internal Error".
    static const char* codeText(Code code);
};
