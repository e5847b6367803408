#pragma once

#include "serialization/MsgPack.h"

// A MsgPack that travels LZ4-compressed. In memory it holds the plain object;
// on the wire it is a two-entry map:
//   "CompressedBuffer" -> bin: LZ4 block (LZ4_compress_default) of the plain encoding
//   "DecompressedSize" -> positive integer: length of the plain encoding
// Every value is compressed, however short.
class CompressedMsgPack : public MsgPack {
public:
    CompressedMsgPack() = default;
    CompressedMsgPack(const std::vector<char>& in, std::size_t& pos);
    CompressedMsgPack(const CompressedMsgPack& other) = default;
    explicit CompressedMsgPack(const UniParInterface& other);
    CompressedMsgPack(CompressedMsgPack&& other) noexcept = default;
    CompressedMsgPack& operator=(const CompressedMsgPack& other) = default;
    CompressedMsgPack& operator=(const UniParInterface& other);
    CompressedMsgPack& operator=(CompressedMsgPack&& other) noexcept = default;
    ~CompressedMsgPack() override = default;

    // SerializationException code 3 when the plain encoding is too long for
    // LZ4 or compression fails.
    std::size_t serialize(std::vector<char>& out) const override;

    // SerializationException code 2 when the stated size is beyond what the
    // block can hold or beyond WireLimits::maxDecompressedSize (checked before
    // allocating), when decompression fails or yields another length, or when
    // the decompressed bytes are not exactly one value; msgpack::type_error for
    // a wrapper of the wrong shape.
    std::size_t deserialize(const std::vector<char>& in, std::size_t& pos) override;
};
