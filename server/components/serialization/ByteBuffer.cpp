#include "serialization/ByteBuffer.h"

#include <ostream>
#include <stdexcept>

void appendBytes(std::vector<char>& buffer, const void* data, std::size_t size)
{
    if (size == 0)
        return;
    const std::size_t oldSize = buffer.size();
    if (size > buffer.max_size() - oldSize)
        throw std::length_error("vector::reserve");
    const std::size_t newSize = oldSize + size;
    if (newSize > buffer.capacity())
        buffer.reserve(newSize > buffer.max_size() / 2 ? newSize : 2 * newSize);
    const char* bytes = static_cast<const char*>(data);
    buffer.insert(buffer.end(), bytes, bytes + size);
}

void printBytes(std::ostream& out, const std::vector<char>& buffer)
{
    out << "[" << std::hex;
    for (char byte : buffer)
        out << static_cast<unsigned>(static_cast<unsigned char>(byte)) << ", ";
    out << "]\n" << std::dec;
}
