#pragma once

#include <compare>

// A closed range of message tags. Ranges order by startID, then endID; a
// range whose start lies above its end is kept but contains no tag.
struct MessageTagRange {
    int startID = 0;
    int endID = 0;

    bool contains(int tag) const { return startID <= tag && tag <= endID; }

    auto operator<=>(const MessageTagRange& other) const = default;
};
