#pragma once

#include <cstdint>

// Keys of two unsigned 32-bit words (an id and the id it belongs to) as
// the ordered maps of the query code sort them: by the second word first,
// then by the first, both unsigned.
struct IdPair {
    std::uint32_t first = 0;
    std::uint32_t second = 0;
};

// -1 when a orders before b, 1 after, 0 for equal keys.
inline int compareIdPair(const IdPair& a, const IdPair& b)
{
    if (a.second != b.second)
        return a.second < b.second ? -1 : 1;
    if (a.first != b.first)
        return a.first < b.first ? -1 : 1;
    return 0;
}

// The comparator of such maps.
struct IdPairLess {
    bool operator()(const IdPair& a, const IdPair& b) const { return compareIdPair(a, b) < 0; }
};
