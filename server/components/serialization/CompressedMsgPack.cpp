#include "serialization/CompressedMsgPack.h"

#include "serialization/SerializationException.h"
#include "serialization/ValueUnpacker.h"
#include "serialization/WireLimits.h"

#include <lz4.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view bufferKey = "CompressedBuffer";
constexpr std::string_view sizeKey = "DecompressedSize";

std::string_view strOf(const msgpack::object& object)
{
    return { object.via.str.ptr, object.via.str.size };
}

} // namespace

CompressedMsgPack::CompressedMsgPack(const std::vector<char>& in, std::size_t& pos)
{
    deserialize(in, pos);
}

CompressedMsgPack::CompressedMsgPack(const UniParInterface& other)
{
    assign(other);
}

CompressedMsgPack& CompressedMsgPack::operator=(const UniParInterface& other)
{
    assign(other);
    return *this;
}

std::size_t CompressedMsgPack::serialize(std::vector<char>& out) const
{
    std::vector<char> plain;
    packObject(plain);
    if (plain.size() > WireLimits::maxCompressInput)
        throw SerializationException(SerializationException::SerializationError);

    const int plainSize = static_cast<int>(plain.size());
    std::vector<char> compressed(static_cast<std::size_t>(LZ4_compressBound(plainSize)));
    const int compressedSize
        = LZ4_compress_default(plain.data(), compressed.data(), plainSize, static_cast<int>(compressed.size()));
    if (compressedSize <= 0)
        throw SerializationException(SerializationException::SerializationError);

    const std::size_t before = out.size();
    WireBuffer buffer(out);
    WirePacker packer(buffer);
    packer.pack_map(2);
    packer.pack_str(static_cast<std::uint32_t>(bufferKey.size()));
    packer.pack_str_body(bufferKey.data(), static_cast<std::uint32_t>(bufferKey.size()));
    packer.pack_bin(static_cast<std::uint32_t>(compressedSize));
    packer.pack_bin_body(compressed.data(), static_cast<std::uint32_t>(compressedSize));
    packer.pack_str(static_cast<std::uint32_t>(sizeKey.size()));
    packer.pack_str_body(sizeKey.data(), static_cast<std::uint32_t>(sizeKey.size()));
    packer.pack_uint64(plain.size());
    return out.size() - before;
}

std::size_t CompressedMsgPack::deserialize(const std::vector<char>& in, std::size_t& pos)
{
    const std::size_t start = pos;

    // The wrapper map, read with the plain decoder into a scratch value.
    MsgPack wrapper;
    wrapper.deserialize(in, pos);
    const msgpack::object& map = wrapper.object();
    if (map.type != msgpack::type::MAP)
        throw msgpack::type_error();

    const char* compressed = nullptr;
    std::size_t compressedSize = 0;
    std::uint64_t statedSize = 0;
    bool haveBuffer = false;
    bool haveSize = false;
    for (std::uint32_t i = 0; i < map.via.map.size; ++i) {
        const msgpack::object_kv& entry = map.via.map.ptr[i];
        if (entry.key.type != msgpack::type::STR)
            throw msgpack::type_error();
        const std::string_view key = strOf(entry.key);
        // The first of two equal keys counts.
        if (key == bufferKey && !haveBuffer) {
            if (entry.val.type == msgpack::type::BIN) {
                compressed = entry.val.via.bin.ptr;
                compressedSize = entry.val.via.bin.size;
            } else if (entry.val.type == msgpack::type::STR) {
                compressed = entry.val.via.str.ptr;
                compressedSize = entry.val.via.str.size;
            } else {
                throw msgpack::type_error();
            }
            haveBuffer = true;
        } else if (key == sizeKey && !haveSize) {
            if (entry.val.type != msgpack::type::POSITIVE_INTEGER)
                throw msgpack::type_error();
            statedSize = entry.val.via.u64;
            haveSize = true;
        }
    }

    // The stated size comes from the peer: bound it before allocating.
    const std::uint64_t bound = std::min<std::uint64_t>(
        { WireLimits::maxDecompressedSize, WireLimits::maxExpansion(compressedSize), INT_MAX });
    if (compressedSize > INT_MAX || statedSize > bound)
        throw SerializationException(SerializationException::DeserializationError);

    std::vector<char> plain(static_cast<std::size_t>(statedSize));
    char spare = 0;
    char* target = plain.empty() ? &spare : plain.data();
    const char* source = compressed ? compressed : &spare;
    const int result
        = LZ4_decompress_safe(source, target, static_cast<int>(compressedSize), static_cast<int>(statedSize));
    if (result < 0 || static_cast<std::uint64_t>(result) != statedSize)
        throw SerializationException(SerializationException::DeserializationError);

    // Exactly one plain value: leftover bytes mean the wrapper lied.
    msgpack::zone& zone = acquireZone();
    std::size_t offset = 0;
    const msgpack::object object = unpackValue(zone, plain.data(), plain.size(), offset);
    if (offset != plain.size())
        throw SerializationException(SerializationException::DeserializationError);
    setObject(object);
    return pos - start;
}
