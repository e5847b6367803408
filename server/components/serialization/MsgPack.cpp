#include "serialization/MsgPack.h"

#include "serialization/ValueUnpacker.h"
#include "serialization/ZonePool.h"

#include <msgpack.hpp>

#include <cstring>
#include <limits>
#include <sstream>
#include <utility>

namespace {

constexpr std::size_t maxContainerSize = std::numeric_limits<std::uint32_t>::max();

void checkContainerSize(std::size_t size)
{
    if (size > maxContainerSize)
        throw msgpack::container_size_overflow("container size overflow");
}

} // namespace

MsgPack::MsgPack() = default;

MsgPack::MsgPack(const std::vector<char>& in, std::size_t& pos)
{
    deserialize(in, pos);
}

MsgPack::MsgPack(const MsgPack& other)
    : UniParInterface()
{
    assign(other);
}

MsgPack::MsgPack(const UniParInterface& other)
{
    assign(other);
}

MsgPack::MsgPack(MsgPack&& other) noexcept
{
    m_zone = std::move(other.m_zone);
    m_native = std::move(other.m_native);
    m_object = other.m_object;
    other.m_object = msgpack::object();
}

MsgPack& MsgPack::operator=(const MsgPack& other)
{
    assign(other);
    return *this;
}

MsgPack& MsgPack::operator=(const UniParInterface& other)
{
    assign(other);
    return *this;
}

MsgPack& MsgPack::operator=(MsgPack&& other) noexcept
{
    if (this != &other) {
        std::swap(m_zone, other.m_zone);
        m_native = std::move(other.m_native);
        m_object = other.m_object;
        other.m_object = msgpack::object();
    }
    return *this;
}

MsgPack::~MsgPack()
{
    if (m_zone)
        ZonePool::instance().giveBack(std::move(m_zone));
}

const MsgPack& MsgPack::asMsgPack(const UniParInterface& other)
{
    return dynamic_cast<const MsgPack&>(other);
}

bool MsgPack::equals(const UniParInterface& other) const
{
    const MsgPack& that = asMsgPack(other);
    if (object().type != that.object().type)
        return false;
    return m_object == that.m_object;
}

void MsgPack::packObject(std::vector<char>& out) const
{
    if (m_native) {
        m_native->encode(out);
        return;
    }
    WireBuffer buffer(out);
    WirePacker packer(buffer);
    packer.pack(m_object);
}

std::size_t MsgPack::serialize(std::vector<char>& out) const
{
    const std::size_t before = out.size();
    packObject(out);
    return out.size() - before;
}

std::size_t MsgPack::deserialize(const std::vector<char>& in, std::size_t& pos)
{
    m_native.reset();
    msgpack::zone& zone = acquireZone();
    const std::size_t start = pos;
    m_object = unpackValue(zone, in.data(), in.size(), pos);
    return pos - start;
}

std::string MsgPack::toString() const
{
    std::ostringstream text;
    text << object();
    return text.str();
}

void MsgPack::assign(const UniParInterface& other)
{
    const MsgPack& that = asMsgPack(other);
    if (&that == this)
        return;
    if (that.m_native) {
        // Decoded from its encoding: the original stays as it is.
        m_native.reset();
        decode(*that.m_native);
    } else if (!that.m_zone) {
        m_native.reset();
        m_object = that.m_object; // nil or a scalar: nothing to copy
    } else {
        copyObject(that.m_object);
    }
}

void MsgPack::assignMove(UniParInterface&& other)
{
    MsgPack& that = dynamic_cast<MsgPack&>(other);
    if (&that == this)
        return;
    std::swap(m_zone, that.m_zone);
    m_native = std::move(that.m_native);
    m_object = that.m_object;
    that.m_object = msgpack::object();
}

void MsgPack::setInt(int value)
{
    m_native.reset();
    if (value >= 0) {
        m_object.type = msgpack::type::POSITIVE_INTEGER;
        m_object.via.u64 = static_cast<std::uint64_t>(value);
    } else {
        m_object.type = msgpack::type::NEGATIVE_INTEGER;
        m_object.via.i64 = value;
    }
}

void MsgPack::setUnsigned(std::uint64_t value)
{
    m_native.reset();
    m_object.type = msgpack::type::POSITIVE_INTEGER;
    m_object.via.u64 = value;
}

void MsgPack::setDouble(double value)
{
    m_native.reset();
    m_object.type = msgpack::type::FLOAT64;
    m_object.via.f64 = value;
}

void MsgPack::setString(const std::string& value)
{
    checkContainerSize(value.size());
    m_native.reset();
    msgpack::zone& zone = acquireZone();
    char* bytes = static_cast<char*>(zone.allocate_align(value.size(), MSGPACK_ZONE_ALIGNOF(char)));
    std::memcpy(bytes, value.data(), value.size());
    m_object.type = msgpack::type::STR;
    m_object.via.str.size = static_cast<std::uint32_t>(value.size());
    m_object.via.str.ptr = bytes;
}

void MsgPack::setBinary(const std::vector<char>& value)
{
    checkContainerSize(value.size());
    m_native.reset();
    msgpack::zone& zone = acquireZone();
    char* bytes = static_cast<char*>(zone.allocate_align(value.size(), MSGPACK_ZONE_ALIGNOF(char)));
    if (!value.empty())
        std::memcpy(bytes, value.data(), value.size());
    m_object.type = msgpack::type::BIN;
    m_object.via.bin.size = static_cast<std::uint32_t>(value.size());
    m_object.via.bin.ptr = bytes;
}

void MsgPack::setIntArray(const std::vector<int>& value)
{
    checkContainerSize(value.size());
    m_native.reset();
    msgpack::zone& zone = acquireZone();
    msgpack::object* elements = nullptr;
    if (!value.empty()) {
        elements = static_cast<msgpack::object*>(
            zone.allocate_align(value.size() * sizeof(msgpack::object), MSGPACK_ZONE_ALIGNOF(msgpack::object)));
        for (std::size_t i = 0; i < value.size(); ++i) {
            const int element = value[i];
            if (element >= 0) {
                elements[i].type = msgpack::type::POSITIVE_INTEGER;
                elements[i].via.u64 = static_cast<std::uint64_t>(element);
            } else {
                elements[i].type = msgpack::type::NEGATIVE_INTEGER;
                elements[i].via.i64 = element;
            }
        }
    }
    m_object.type = msgpack::type::ARRAY;
    m_object.via.array.size = static_cast<std::uint32_t>(value.size());
    m_object.via.array.ptr = elements;
}

msgpack::zone& MsgPack::acquireZone()
{
    if (!m_zone)
        m_zone = ZonePool::instance().take();
    return *m_zone;
}

void MsgPack::copyObject(const msgpack::object& object)
{
    msgpack::zone& zone = acquireZone();
    m_object = msgpack::object(object, zone);
    m_native.reset();
}

void MsgPack::setEncoded(const char* data, std::size_t size)
{
    msgpack::zone& zone = acquireZone();
    std::size_t offset = 0;
    const msgpack::object object = unpackValue(zone, data, size, offset);
    if (offset != size)
        throw msgpack::parse_error("parse error");
    m_native.reset();
    m_object = object;
}

void MsgPack::setNative(std::unique_ptr<NativeValue> native)
{
    m_native = std::move(native);
    m_object = msgpack::object();
}

void MsgPack::decodeNative() const
{
    decode(*m_native);
    m_native.reset();
}

void MsgPack::decode(const NativeValue& native) const
{
    std::vector<char> bytes;
    native.encode(bytes);
    if (!m_zone)
        m_zone = ZonePool::instance().take();
    std::size_t offset = 0;
    m_object = unpackValue(*m_zone, bytes.data(), bytes.size(), offset);
}
