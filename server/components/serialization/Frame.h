#pragma once

#include "serialization/WireLimits.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class UniParListC;

// The client-server frame, the same in both directions and for every byte
// transport:
//   offset 0  1 byte   0x02
//   offset 1  4 bytes  signed 32-bit little-endian total frame length,
//                      these 5 header bytes included
//   offset 5  ...      the bytes of one UniParListC (see UniParListC.h)
namespace Frame {

inline constexpr std::size_t headerSize = 5;

// Appends the frame of list to out and returns the bytes appended.
// SerializationException code 3 when the frame would be longer than
// maxLength (or than a signed 32-bit length can say); out is then unchanged.
std::size_t write(std::vector<char>& out, const UniParListC& list, std::size_t maxLength = WireLimits::maxFrameLength);
std::vector<char> encode(const UniParListC& list, std::size_t maxLength = WireLimits::maxFrameLength);

// The total frame length announced by a 5-byte header (the leading byte is
// not checked). SerializationException code 2 when it is below 5 or above
// maxLength: the stream cannot be trusted after that.
std::size_t readLength(const char* header, std::size_t maxLength = WireLimits::maxFrameLength);

// Builds the list from a frame body (the bytes after the header). Every
// failure is a SerializationException: the list's own (code 2 for cut
// headers, 4 for an unknown version) as raised, any other exception (msgpack
// errors and the like) as code 2 with the original nested
// (std::rethrow_if_nested recovers it).
UniParListC decodeBody(const std::vector<char>& body);

} // namespace Frame
