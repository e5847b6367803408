#pragma once

// Records that several message families share: figures of a series of
// values, the time window of timeline requests and the generic timeline
// replies.

#include "serialization/CompressedSetWire.h"
#include "serialization/RecordRules.h"

#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

namespace Ctp {

// Minimum, maximum, sum and number of a series of values: [min, max, sum, n].
struct ValueStatistics {
    double minimum = std::numeric_limits<double>::max();
    double maximum = std::numeric_limits<double>::lowest();
    double sum = 0.0;
    std::uint64_t count = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.minimum)(self.maximum)(self.sum)(self.count);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const ValueStatistics&, const ValueStatistics&) = default;
};

// [minimum, maximum].
struct ValueRange {
    double minimum = std::numeric_limits<double>::max();
    double maximum = std::numeric_limits<double>::lowest();

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.minimum)(self.maximum);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const ValueRange&, const ValueRange&) = default;
};

// One figure per group key and timeline position: element i is the table of
// position i. Key is std::uint64_t for groupings by size, std::int32_t for
// groupings by id.
template <typename Key> struct GroupedValueTimeline : std::vector<std::unordered_map<Key, double>> {
    using Position = std::unordered_map<Key, double>;
    using std::vector<Position>::vector;

    template <typename Packer> void msgpack_pack(Packer& pk) const
    {
        ::serialization::Wire<std::vector<Position>>::write(pk, *this);
    }
    void msgpack_pack(WirePacker& pk) const;
    void msgpack_unpack(const msgpack::object& o);
};

template <typename Key> void GroupedValueTimeline<Key>::msgpack_pack(WirePacker& pk) const
{
    ::serialization::Wire<std::vector<Position>>::write(pk, *this);
}

template <typename Key> void GroupedValueTimeline<Key>::msgpack_unpack(const msgpack::object& o)
{
    ::serialization::Wire<std::vector<Position>>::read(o, *this);
}

namespace BaseTimeline {

// The window of a timeline computed per location.
struct TimelineRequest {
    double startTime = 0.0;
    double stopTime = 0.0;
    std::uint32_t timelineWidth = 0;
    CompressedSet<int> locations = ::serialization::fullSet<int>();

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("StartTime", self.startTime)("StopTime", self.stopTime)("TimelineWidth", self.timelineWidth)(
            "Locations", self.locations);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const TimelineRequest&, const TimelineRequest&) = default;
};

// One timeline per location, keyed by location id. Written "Timelines"
// first, "Request" second.
template <typename Timeline, typename ClientRequest> struct ServerReply {
    std::unordered_map<std::int32_t, Timeline> timelines;
    ClientRequest request;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Timelines", self.timelines)("Request", self.request);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

template <typename Timeline, typename ClientRequest>
void ServerReply<Timeline, ClientRequest>::msgpack_pack(WirePacker& pk) const
{
    ::serialization::packRecord(pk, *this);
}

template <typename Timeline, typename ClientRequest>
void ServerReply<Timeline, ClientRequest>::msgpack_unpack(const msgpack::object& o)
{
    ::serialization::unpackRecord(o, *this);
}

} // namespace BaseTimeline

namespace BaseHierarchicTimeline {

// The window of a timeline computed per location group, one row per group.
struct TimelineRequest {
    double startTime = 0.0;
    double stopTime = 0.0;
    std::uint32_t timelineWidth = 0;
    std::unordered_map<std::int32_t, CompressedSet<int>> locationGroups;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("StartTime", self.startTime)("StopTime", self.stopTime)("TimelineWidth", self.timelineWidth)(
            "LocationGroups", self.locationGroups);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const TimelineRequest&, const TimelineRequest&) = default;
};

// One timeline per location group of "LocationGroups", keyed by group id.
// Written "Request" first, "Timelines" second; a family reply may derive
// from it and list further members after these two.
template <typename Timeline, typename ClientRequest> struct ServerReply {
    ClientRequest request;
    std::unordered_map<std::int32_t, Timeline> timelines;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Timelines", self.timelines);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

template <typename Timeline, typename ClientRequest>
void ServerReply<Timeline, ClientRequest>::msgpack_pack(WirePacker& pk) const
{
    ::serialization::packRecord(pk, *this);
}

template <typename Timeline, typename ClientRequest>
void ServerReply<Timeline, ClientRequest>::msgpack_unpack(const msgpack::object& o)
{
    ::serialization::unpackRecord(o, *this);
}

} // namespace BaseHierarchicTimeline

} // namespace Ctp

namespace Stp::BaseTimeline {

// A worker's share of a per-location timeline reply: the client reply's
// keys and order; the boss unites the workers' tables.
template <typename Timeline, typename ClientRequest>
struct WorkerReply : Ctp::BaseTimeline::ServerReply<Timeline, ClientRequest> {
};

} // namespace Stp::BaseTimeline

// Their hooks are compiled once, in CommonRecords.cpp.
extern template struct Ctp::GroupedValueTimeline<std::int32_t>;
extern template struct Ctp::GroupedValueTimeline<std::uint64_t>;
