#include "serialization/SerializationException.h"

#include <string>

namespace {

std::string messageFor(SerializationException::Code code, const std::source_location& where)
{
    std::string text = SerializationException::codeText(code);
    text += " at ";
    text += where.file_name();
    text += ':';
    text += std::to_string(where.line());
    return text;
}

} // namespace

SerializationException::SerializationException(Code code, const std::source_location& where)
    : std::runtime_error(messageFor(code, where))
{
}

const char* SerializationException::codeText(Code code)
{
    switch (code) {
    case InternalError:
        return "Internal Error";
    case AccessError:
        return "Access Error";
    case DeserializationError:
        return "Deserialization Error";
    case SerializationError:
        return "Serialization Error";
    case IncompatibleVersion:
        return "Error due to incompatible API versions";
    }
    return "Internal Error";
}
