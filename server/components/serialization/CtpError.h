#pragma once

#include "serialization/ReturnCodeException.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace Ctp {

// The protocol's error: a type that the client understands and a text.
class Error : public ReturnCodeException
{
public:
    using Type = std::int32_t;

    // Types the state database raises.
    static constexpr Type Unspecified = 0;
    static constexpr Type TraceReadFailed = 4;
    static constexpr Type InvalidArgument = 7;

    Error(Type type, std::string message);
    Error(Type type, const char* message, std::size_t length);

    const char* what() const noexcept override;
    Type type() const noexcept;
    std::int32_t returnCode() const noexcept override;

private:
    std::string m_message;
    Type m_type;
};

} // namespace Ctp
