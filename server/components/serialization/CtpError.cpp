#include "serialization/CtpError.h"

#include <string>
#include <utility>

namespace Ctp {

Error::Error(Type type)
    : m_message("Ctp::Error " + std::to_string(type))
    , m_type(type)
{
}

Error::Error(Type type, std::string message)
    : m_message(std::move(message))
    , m_type(type)
{
}

Error::Error(Type type, const char* message, std::size_t length)
    : m_message(message, length)
    , m_type(type)
{
}

const char* Error::what() const noexcept
{
    return m_message.c_str();
}

Error::Type Error::type() const noexcept
{
    return m_type;
}

std::int32_t Error::returnCode() const noexcept
{
    return m_type;
}

} // namespace Ctp
