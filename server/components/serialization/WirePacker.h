#pragma once

#include "serialization/ByteBuffer.h"

#include <msgpack/pack.hpp>

#include <cstring>
#include <vector>

// The output stream of every msgpack encoding that goes on the wire: appends
// to a byte vector.
class WireBuffer {
public:
    explicit WireBuffer(std::vector<char>& out)
        : m_out(out)
    {
    }

    void write(const char* data, std::size_t size) { appendBytes(m_out, data, size); }

private:
    std::vector<char>& m_out;
};

// The packer to use for wire values. Its pack_double and pack_float always
// write float 64 and float 32: msgpack-c's generic packer writes a float that
// holds a whole number as an integer, which peers would read with the wrong type.
using WirePacker = msgpack::packer<WireBuffer>;

namespace msgpack {
namespace v1 {

template <> inline packer<WireBuffer>& packer<WireBuffer>::pack_double(double d)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    char buf[9];
    buf[0] = static_cast<char>(0xcbu);
    _msgpack_store64(&buf[1], bits);
    append_buffer(buf, sizeof buf);
    return *this;
}

template <> inline packer<WireBuffer>& packer<WireBuffer>::pack_float(float d)
{
    std::uint32_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    char buf[5];
    buf[0] = static_cast<char>(0xcau);
    _msgpack_store32(&buf[1], bits);
    append_buffer(buf, sizeof buf);
    return *this;
}

} // namespace v1
} // namespace msgpack
