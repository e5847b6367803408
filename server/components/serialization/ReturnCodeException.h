#pragma once

#include <cstdint>
#include <exception>

// An exception that carries a numeric return code next to its text, so that
// it can be answered as an error reply with that code.
class ReturnCodeException : public std::exception {
public:
    ~ReturnCodeException() override = default;

    virtual std::int32_t returnCode() const noexcept = 0;
};
