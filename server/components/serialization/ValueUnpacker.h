#pragma once

#include <msgpack/object_fwd.hpp>
#include <msgpack/zone.hpp>

#include <cstddef>

// Decodes exactly one msgpack value at offset, copying strings, binaries and
// ext data into zone, and advances offset past it. Input is untrusted:
// - no bytes left or a value cut short: msgpack::insufficient_bytes;
// - malformed bytes: msgpack::parse_error;
// - nesting deeper than WireLimits::maxNestingDepth: msgpack::depth_size_overflow;
// - containers announcing more elements than there are bytes left:
//   msgpack::array_size_overflow or msgpack::map_size_overflow.
// So the object tree never costs more than a fixed multiple of the input.
msgpack::object unpackValue(msgpack::zone& zone, const char* data, std::size_t size, std::size_t& offset);
