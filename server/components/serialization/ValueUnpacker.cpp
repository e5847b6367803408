#include "serialization/ValueUnpacker.h"

#include "serialization/WireLimits.h"

#include <msgpack.hpp>

#include <cstdint>

namespace {

// A first pass over the value that builds nothing. msgpack-c's object builder
// allocates a container's elements as soon as it reads the header, so the
// counts are checked against the bytes that could hold them before any
// allocation: every element needs at least one byte, so all counts of one value
// together cannot exceed the bytes left.
class ShapeCheck : public msgpack::null_visitor {
public:
    explicit ShapeCheck(std::size_t bytesLeft)
        : m_budget(bytesLeft)
    {
    }

    bool start_array(std::uint32_t count)
    {
        enter();
        if (count > m_budget)
            throw msgpack::array_size_overflow("array size overflow");
        m_budget -= count;
        return true;
    }
    bool end_array()
    {
        --m_depth;
        return true;
    }
    bool start_map(std::uint32_t count)
    {
        enter();
        const std::uint64_t objects = std::uint64_t { count } * 2;
        if (objects > m_budget)
            throw msgpack::map_size_overflow("map size overflow");
        m_budget -= objects;
        return true;
    }
    bool end_map()
    {
        --m_depth;
        return true;
    }
    bool visit_str(const char*, std::uint32_t size)
    {
        m_emptyBlobs += size == 0;
        return true;
    }
    bool visit_bin(const char*, std::uint32_t size)
    {
        m_emptyBlobs += size == 0;
        return true;
    }
    void parse_error(std::size_t, std::size_t) { throw msgpack::parse_error("parse error"); }

    std::size_t emptyBlobs() const { return m_emptyBlobs; }
    void insufficient_bytes(std::size_t, std::size_t) { throw msgpack::insufficient_bytes("insufficient bytes"); }

private:
    void enter()
    {
        if (++m_depth > WireLimits::maxNestingDepth)
            throw msgpack::depth_size_overflow("depth size overflow");
    }

    std::uint64_t m_budget;
    std::size_t m_depth = 0;
    std::size_t m_emptyBlobs = 0;
};

// The unpacker leaves empty str and bin values with a null pointer, which
// msgpack-c's own comparison then hands to memcmp. Point them at an empty
// string instead. The depth is bounded by the shape check.
void fillEmptyPointers(msgpack::object& object)
{
    static const char empty[1] = {};
    switch (object.type) {
    case msgpack::type::STR:
        if (!object.via.str.ptr)
            object.via.str.ptr = empty;
        break;
    case msgpack::type::BIN:
        if (!object.via.bin.ptr)
            object.via.bin.ptr = empty;
        break;
    case msgpack::type::ARRAY:
        for (std::uint32_t i = 0; i < object.via.array.size; ++i)
            fillEmptyPointers(object.via.array.ptr[i]);
        break;
    case msgpack::type::MAP:
        for (std::uint32_t i = 0; i < object.via.map.size; ++i) {
            fillEmptyPointers(object.via.map.ptr[i].key);
            fillEmptyPointers(object.via.map.ptr[i].val);
        }
        break;
    default:
        break;
    }
}

} // namespace

msgpack::object unpackValue(msgpack::zone& zone, const char* data, std::size_t size, std::size_t& offset)
{
    if (offset >= size)
        throw msgpack::insufficient_bytes("insufficient bytes");

    const std::size_t left = size - offset;
    std::size_t checkOffset = offset;
    ShapeCheck check(left);
    if (!msgpack::parse(data, size, checkOffset, check))
        throw msgpack::parse_error("parse error");

    // The shape is known to be sound; these limits only back up the check.
    const msgpack::unpack_limit limit(left, left, left, left, left, WireLimits::maxNestingDepth);
    bool referenced = false;
    std::size_t unpackOffset = offset;
    msgpack::object object = msgpack::unpack(zone, data, size, unpackOffset, referenced, nullptr, nullptr, limit);
    offset = unpackOffset;
    if (check.emptyBlobs() > 0)
        fillEmptyPointers(object);
    return object;
}
