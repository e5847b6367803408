#pragma once

#include <cstddef>
#include <iosfwd>
#include <vector>

// Appends size bytes. When the buffer must grow it reserves twice the new
// size, so that writing many small pieces costs amortised constant time.
void appendBytes(std::vector<char>& buffer, const void* data, std::size_t size);

// Grows the buffer by size zero bytes, lets reader(char* at, size_t size) fill
// them and returns the reader's result: the number of bytes read, or a
// negative number when the read failed. The buffer keeps only the bytes that
// were read; after a failed read (or an exception from the reader) it has its
// old size again.
template <typename Reader> long appendRead(std::vector<char>& buffer, Reader&& reader, std::size_t size)
{
    const std::size_t oldSize = buffer.size();
    buffer.resize(oldSize + size);
    long result = 0;
    try {
        result = reader(buffer.data() + oldSize, size);
    } catch (...) {
        buffer.resize(oldSize);
        throw;
    }
    if (result < 0)
        buffer.resize(oldSize);
    else if (static_cast<std::size_t>(result) < size)
        buffer.resize(oldSize + static_cast<std::size_t>(result));
    return result;
}

// Writes "[" then every byte as unsigned hex followed by ", ", then "]\n";
// the stream is left in decimal mode.
void printBytes(std::ostream& out, const std::vector<char>& buffer);
