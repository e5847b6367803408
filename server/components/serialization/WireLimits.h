#pragma once

#include <cstddef>
#include <cstdint>

// Bounds on what bytes from a peer may make us allocate. Every decoder that
// reads network bytes checks against these before it allocates.
namespace WireLimits {

// Deepest nesting of arrays and maps in one value; keeps the recursive
// converters and printers on a short stack.
inline constexpr std::size_t maxNestingDepth = 64;

// Largest frame, header included, that a reader accepts.
inline constexpr std::size_t maxFrameLength = std::size_t { 1 } << 30;

// Largest plain encoding that a compressed value may announce.
inline constexpr std::size_t maxDecompressedSize = std::size_t { 1 } << 30;

// Largest plain encoding that LZ4 can compress in one block.
inline constexpr std::size_t maxCompressInput = 2'113'929'216;

// LZ4 turns one input byte into at most 255 output bytes; a stated size
// beyond this cannot be true.
inline constexpr std::uint64_t maxExpansion(std::uint64_t compressedSize)
{
    return 255 * compressedSize + 16;
}

} // namespace WireLimits
