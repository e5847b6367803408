#include "serialization/Frame.h"

#include "serialization/SerializationException.h"
#include "serialization/UniParListC.h"

#include <algorithm>
#include <exception>
#include <limits>

namespace Frame {

std::size_t write(std::vector<char>& out, const UniParListC& list, std::size_t maxLength)
{
    const std::size_t limit = std::min<std::size_t>(maxLength, std::numeric_limits<std::int32_t>::max());
    const std::size_t before = out.size();
    UniParListC::writeHeader(out, 0); // the length is patched in below
    try {
        list.serialize(out);
    } catch (...) {
        out.resize(before);
        throw;
    }
    const std::size_t length = out.size() - before;
    if (length > limit) {
        out.resize(before);
        throw SerializationException(SerializationException::SerializationError);
    }
    const auto bits = static_cast<std::uint32_t>(length);
    for (std::size_t i = 0; i < 4; ++i)
        out[before + 1 + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return length;
}

std::vector<char> encode(const UniParListC& list, std::size_t maxLength)
{
    std::vector<char> out;
    write(out, list, maxLength);
    return out;
}

std::size_t readLength(const char* header, std::size_t maxLength)
{
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bits |= std::uint32_t { static_cast<unsigned char>(header[1 + i]) } << (8 * i);
    const auto length = static_cast<std::int32_t>(bits);
    if (length < static_cast<std::int32_t>(headerSize) || static_cast<std::size_t>(length) > maxLength)
        throw SerializationException(SerializationException::DeserializationError);
    return static_cast<std::size_t>(length);
}

UniParListC decodeBody(const std::vector<char>& body)
{
    try {
        return UniParListC(body, 0);
    } catch (const SerializationException&) {
        throw;
    } catch (const std::exception&) {
        std::throw_with_nested(SerializationException(SerializationException::DeserializationError));
    }
}

} // namespace Frame
