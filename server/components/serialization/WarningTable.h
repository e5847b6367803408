#pragma once

// The load warnings of a worker's trace store: per warning type and text,
// how often the warning occurred and its earliest occurrences. Travels
// inside the read-context and load-events worker replies.

#include "serialization/RecordRules.h"

#include <compare>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

// One occurrence: {"Timestamp": double, "Description": string}. Ordered by
// timestamp (-1.0: none), then by description byte by byte; the times are
// ordered totally (a NaN after every number, all NaNs alike).
struct WarningDetail {
    double timestamp = -1.0;
    std::string description;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Timestamp", self.timestamp)("Description", self.description);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend std::weak_ordering operator<=>(const WarningDetail& a, const WarningDetail& b);
    friend bool operator==(const WarningDetail& a, const WarningDetail& b) { return (a <=> b) == 0; }
};

// [count, maxDetails, details]: occurrences, the most details kept, and
// the details in their order.
struct WarningEntry {
    std::uint64_t count = 0;
    std::uint64_t maxDetails = 10;
    std::set<WarningDetail> details;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.count)(self.maxDetails)(self.details);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const WarningEntry&, const WarningEntry&) = default;
};

// Warning type to warning text to entry. On the wire an array of one
// element holding the map, types ascending: [{type: {text: entry}}]; an
// empty table is [{}]. Reading an empty array leaves the table as it is; a
// map read replaces the whole table.
struct WarningTable : std::map<std::int32_t, std::unordered_map<std::string, WarningEntry>> {
    using Texts = std::unordered_map<std::string, WarningEntry>;
    using std::map<std::int32_t, Texts>::map;

    template <typename Packer> void msgpack_pack(Packer& pk) const
    {
        const std::map<std::int32_t, Texts>& table = *this;
        ::serialization::write(pk, ::serialization::inArray(table));
    }

    void msgpack_unpack(const msgpack::object& o);
};
