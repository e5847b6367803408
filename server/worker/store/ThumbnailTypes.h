#pragma once

// The thumbnail records that a worker sends the boss with a trace's
// thumbnails. The protocol's full thumbnail messages (requests and replies)
// are not part of the worker.

#include "serialization/RecordRules.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace Ctp::Thumbnail {

using Type = std::int32_t;

// One sample of a thumbnail timeline: category id to value. Travels as an
// array of one element holding the map.
struct Summary {
    std::unordered_map<std::int32_t, double> values;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f(self.values); }
    ORVANE_ARRAY_HOOKS
};

using Thumbnails = std::unordered_map<Type, std::vector<Summary>>;

} // namespace Ctp::Thumbnail
