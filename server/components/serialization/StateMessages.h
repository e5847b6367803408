#pragma once

// Records of the state and call-level commands (352 to 358): requests,
// replies and the workers' replies. Every map record is written with the
// keys and in the order of its fields(); note the spellings
// "FunctionFilterId" (352, 355) and "FunctionFilterID" (353, 354, 358).

#include "serialization/CommonRecords.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/RecordRules.h"

#include <algorithm>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Ctp {

// The figure a summary sums up.
enum class SumMode : std::int32_t {
    AccumulatedInclusiveTime = 0,
    AccumulatedExclusiveTime = 1,
    NumberOfInvocations = 2,
    NumberOfHits = 3,
};

// Whether a state covers the time of its callees.
enum class StateMode : std::int32_t {
    Inclusive = 0,
    Exclusive = 1,
};

// "EventMode" of the analysis requests (a plain int32 on the records):
// 0 events and samples, 1 events only, 2 samples only.
namespace EventMode {
inline constexpr std::int32_t EventsAndSamples = 0;
inline constexpr std::int32_t EventsOnly = 1;
inline constexpr std::int32_t SamplesOnly = 2;
} // namespace EventMode

// One function's or group's figures. On the wire [hits, invocations,
// inclusive time, exclusive time]: the hits first.
struct StateStatistics {
    std::uint64_t invocations = 0;
    std::uint64_t hits = 0;
    double inclusiveTime = 0.0;
    double exclusiveTime = 0.0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.hits)(self.invocations)(self.inclusiveTime)(self.exclusiveTime);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const StateStatistics&, const StateStatistics&) = default;
};

// A run of a state timeline row: [state id, first pixel]; state -1 is a gap.
struct StateTimelineEntry {
    std::int32_t stateId = -1;
    std::uint32_t startPixel = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.stateId)(self.startPixel);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const StateTimelineEntry&, const StateTimelineEntry&) = default;
};

// A run of one call level: on the wire [first pixel, state id], the pixel
// first although the state comes first in memory.
struct CallLevelEntry {
    std::int32_t stateId = -1;
    std::uint32_t startPixel = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.startPixel)(self.stateId);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const CallLevelEntry&, const CallLevelEntry&) = default;
};

// Key of an idle summary entry: [int32, uint32, uint32], ordered
// lexicographically.
struct IdleSummaryKey {
    std::int32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t third = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.first)(self.second)(self.third);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend auto operator<=>(const IdleSummaryKey&, const IdleSummaryKey&) = default;
};

struct IdleTimes {
    double idleTime = 0.0;
    double totalTime = 0.0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("IdleTime", self.idleTime)("TotalTime", self.totalTime);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const IdleTimes&, const IdleTimes&) = default;
};

// ------------------------------------------------------------------- 352

namespace StateSummary {

enum class GroupBy : std::int32_t {
    Function = 0,
    FunctionGroup = 1,
    // Accepted by the server; the client never sends it.
    Other = 2,
    // Refused by the server ("Group by call path is not yet supported!").
    CallPath = 3,
    // The values of the attribute named in "Attribute".
    AttributeValue = 4,
};

struct ClientRequest {
    double startTime = 0.0;
    double stopTime = 0.0;
    CompressedSet<int> locations = ::serialization::fullSet<int>();
    GroupBy groupBy = GroupBy::Function;
    std::uint32_t functionFilterId = 0;
    CompressedSet<int> stateFilter;
    CompressedSet<int> groupFilter;
    // Group id to the ids the group holds.
    std::unordered_map<std::int32_t, CompressedSet<int>> grouping;
    std::int32_t attribute = -1;
    std::int32_t eventMode = EventMode::EventsAndSamples;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("StartTime", self.startTime)("StopTime", self.stopTime)("Locations", self.locations)("GroupBy", self.groupBy)(
            "Attribute", self.attribute)("FunctionFilterId", self.functionFilterId)("StateFilter", self.stateFilter)(
            "GroupFilter", self.groupFilter)("Grouping", self.grouping)("EventMode", self.eventMode);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// "Summaries" travels as an array of one element holding the table.
struct ServerReply {
    ClientRequest request;
    // Id of a group of the kind "GroupBy" selects to its figures.
    std::unordered_map<std::int32_t, StateStatistics> summaries;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Summaries", ::serialization::inArray(self.summaries));
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace StateSummary

// ------------------------------------------------------------------- 353

namespace StateTimeline {

struct ClientRequest {
    BaseHierarchicTimeline::TimelineRequest timeline;
    std::uint32_t functionFilterId = 0;
    std::int32_t eventMode = EventMode::EventsAndSamples;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Timeline", self.timeline)("FunctionFilterID", self.functionFilterId)("EventMode", self.eventMode);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// One row: runs in ascending pixel order, each holding to the next run's
// first pixel, the last to the end of the row.
struct Timeline {
    std::vector<StateTimelineEntry> states;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f("States", self.states); }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Timeline&, const Timeline&) = default;
};

using ServerReply = BaseHierarchicTimeline::ServerReply<Timeline, ClientRequest>;

} // namespace StateTimeline

// ------------------------------------------------------------------- 354

namespace StateDetails {

struct ClientRequest {
    std::int32_t location = -1;
    std::int32_t state = -1;
    double timestamp = 0.0;
    std::int32_t callLevel = -1;
    bool useInclusiveTime = false;
    std::uint32_t functionFilterId = 0;
    std::int32_t eventMode = EventMode::EventsAndSamples;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Location", self.location)("State", self.state)("Timestamp", self.timestamp)("CallLevel", self.callLevel)(
            "UseInclusiveTime", self.useInclusiveTime)("FunctionFilterID", self.functionFilterId)(
            "EventMode", self.eventMode);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

struct ServerReply {
    ClientRequest request;
    std::int32_t location = -1;
    std::int32_t state = -1;
    std::int32_t sourceCodeLocation = -1;
    std::int32_t callLevel = -1;
    double startTime = 0.0;
    double stopTime = 0.0;
    std::vector<std::int32_t> calledStates;
    // Source code locations of those calls.
    std::vector<std::int32_t> calledScls;
    // Attribute id to value.
    std::unordered_map<std::int32_t, double> attributes;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Location", self.location)("State", self.state)(
            "SourceCodeLocation", self.sourceCodeLocation)("CallLevel", self.callLevel)("StartTime", self.startTime)(
            "StopTime", self.stopTime)("CalledStates", self.calledStates)("CalledScls", self.calledScls)(
            "Attributes", self.attributes);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace StateDetails

// ------------------------------------------------------------------- 355

namespace IdleSummary {

struct ClientRequest {
    double startTime = 0.0;
    double stopTime = 0.0;
    std::uint32_t functionFilterId = 0;
    std::int32_t eventMode = EventMode::EventsOnly;
    CompressedSet<int> locationSelection = ::serialization::fullSet<int>();

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("StartTime", self.startTime)("StopTime", self.stopTime)("FunctionFilterId", self.functionFilterId)(
            "EventMode", self.eventMode)("LocationSelection", self.locationSelection);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// The idle figures of a set of ids: look the set up in
// locationGroupGpuStreamIds, then the key found there in idleSummaries.
struct ServerReply {
    ClientRequest request;
    std::map<IdleSummaryKey, IdleTimes> idleSummaries;
    std::map<std::set<std::int32_t>, IdleSummaryKey> locationGroupGpuStreamIds;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("IdleSummaries", self.idleSummaries)(
            "LocationGroupGpuStreamIds", self.locationGroupGpuStreamIds);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    // The figures of the device whose stream set is exactly streams; none
    // when no device has that set or its key has no figures.
    std::optional<IdleTimes> find(const std::set<std::int32_t>& streams) const
    {
        const auto device = locationGroupGpuStreamIds.find(streams);
        if (device == locationGroupGpuStreamIds.end())
            return std::nullopt;
        const auto figures = idleSummaries.find(device->second);
        if (figures == idleSummaries.end())
            return std::nullopt;
        return figures->second;
    }

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace IdleSummary

// ------------------------------------------------------------------- 356

namespace LocationStateSummary {

struct ClientRequest {
    StateSummary::ClientRequest stateSummaryRequest;
    SumMode sumMode = SumMode::AccumulatedExclusiveTime;
    // Bounds of the number of location groups (clusters).
    std::uint32_t minLocationGroupCount = 1;
    std::uint32_t maxLocationGroupCount = 10;
    std::uint32_t maxNumberOfStates = 16;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("StateSummaryRequest", self.stateSummaryRequest)("SumMode", self.sumMode)(
            "MinLocationGroupCount", self.minLocationGroupCount)("MaxLocationGroupCount", self.maxLocationGroupCount)(
            "MaxNumberOfStates", self.maxNumberOfStates);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// The locations of a cluster and, per state, the state's figure over them.
struct Cluster {
    CompressedSet<int> locations;
    std::unordered_map<std::int32_t, ValueStatistics> stateSummary;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Locations", self.locations)("StateSummary", self.stateSummary);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Cluster&, const Cluster&) = default;
};

using LocationCluster = Cluster;

struct ServerReply {
    ClientRequest request;
    std::vector<Cluster> clusters;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Clusters", self.clusters);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace LocationStateSummary

// ------------------------------------------------------------------- 357

namespace SummaryTimeline {

struct ClientRequest {
    StateSummary::ClientRequest stateSummaryRequest;
    // Number of bins across the timeline.
    std::uint32_t timelineWidth = 0;
    SumMode sumMode = SumMode::AccumulatedExclusiveTime;
    std::uint32_t maxNumberOfFunctions = 100;
    // Function id to the id under which it is summed.
    std::unordered_map<std::int32_t, std::int32_t> functionGrouping;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("StateSummaryRequest", self.stateSummaryRequest)("TimelineWidth", self.timelineWidth)("SumMode",
            self.sumMode)("MaxNumberOfFunctions", self.maxNumberOfFunctions)("FunctionGrouping", self.functionGrouping);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// Written "Timeline" first, "Request" last.
struct ServerReply {
    // One table per bin, key to figures.
    std::vector<std::unordered_map<std::int32_t, StateStatistics>> timeline;
    ClientRequest request;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Timeline", self.timeline)("Request", self.request);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace SummaryTimeline

// ------------------------------------------------------------------- 358

namespace CallLevelTimeline {

struct ClientRequest {
    BaseTimeline::TimelineRequest timeline;
    StateMode stateMode = StateMode::Exclusive;
    std::int32_t eventMode = EventMode::EventsAndSamples;
    std::uint32_t functionFilterId = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Timeline", self.timeline)("StateMode", self.stateMode)("EventMode", self.eventMode)(
            "FunctionFilterID", self.functionFilterId);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// One location: per call level its runs, and the sample positions.
struct Timeline {
    std::vector<std::vector<CallLevelEntry>> callLevels;
    std::vector<std::uint32_t> samplePositions;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("CallLevels", self.callLevels)("SamplePositions", self.samplePositions);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Timeline&, const Timeline&) = default;
};

using ServerReply = BaseTimeline::ServerReply<Timeline, ClientRequest>;

} // namespace CallLevelTimeline

} // namespace Ctp

// ------------------------------------------------------- worker replies

namespace Stp {

namespace StateTimeline {

// (key, value) pairs with a flag telling that they are known to be in
// ascending key order. On the wire an array of one element holding the
// pairs: [[[key, value], ...]]; the flag stays in the process. A reader
// sets it only when the pairs it read are in order.
template <typename Key, typename Value> struct SortedPairList {
    std::vector<std::pair<Key, Value>> entries;
    bool sorted = false;

    template <typename Packer> void msgpack_pack(Packer& pk) const
    {
        ::serialization::write(pk, ::serialization::inArray(entries));
    }

    void msgpack_unpack(const msgpack::object& o)
    {
        ::serialization::read(o, ::serialization::inArray(entries));
        sorted = std::is_sorted(
            entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    friend bool operator==(const SortedPairList& a, const SortedPairList& b) { return a.entries == b.entries; }
};

// One segment of a worker's row: its first pixel and the weights of the
// states in it (state id -1: none). On the wire [start, weights].
struct State {
    std::uint32_t start = 0;
    SortedPairList<std::int32_t, std::uint64_t> weights;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f(self.start)(self.weights); }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const State&, const State&) = default;
};

// A row: segments with strictly increasing start.
using StateList = std::vector<State>;

// Written "Request" first and "Timelines" second. Each row travels as an
// array of one element holding the list of segments.
struct WorkerReply {
    Ctp::StateTimeline::ClientRequest request;
    std::unordered_map<std::int32_t, StateList> timelines;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Timelines", RowTable<Self> { self.timelines });
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const WorkerReply&, const WorkerReply&) = default;

    // The "Timelines" member: a table whose values are wrapped rows.
    template <typename Self> struct RowTable {
        std::conditional_t<std::is_const_v<Self>, const std::unordered_map<std::int32_t, StateList>&,
            std::unordered_map<std::int32_t, StateList>&>
            table;

        template <typename Packer> void msgpack_pack(Packer& pk) const
        {
            ::serialization::writeTableWith(pk, table,
                [](Packer& p, const StateList& row) { ::serialization::write(p, ::serialization::inArray(row)); });
        }

        void msgpack_unpack(const msgpack::object& o) const
        {
            ::serialization::readTableWith(o, table, [](const msgpack::object& v, StateList& row) {
                ::serialization::read(v, ::serialization::inArray(row));
            });
        }
    };
};

} // namespace StateTimeline

namespace IdleSummary {

// A worker's idle summary: [the client reply's map, conflicting].
// conflicting marks a merge that met a key in two replies.
struct WorkerReply : Ctp::IdleSummary::ServerReply {
    bool conflicting = false;

    template <typename Packer> void msgpack_pack(Packer& pk) const
    {
        pk.pack_array(2);
        static_cast<const Ctp::IdleSummary::ServerReply&>(*this).msgpack_pack(pk);
        ::serialization::write(pk, conflicting);
    }

    void msgpack_unpack(const msgpack::object& o);

    friend bool operator==(const WorkerReply&, const WorkerReply&) = default;
};

} // namespace IdleSummary

} // namespace Stp

// Their hooks are compiled once, in StateMessages.cpp.
extern template struct Ctp::BaseHierarchicTimeline::ServerReply<Ctp::StateTimeline::Timeline,
    Ctp::StateTimeline::ClientRequest>;
extern template struct Ctp::BaseTimeline::ServerReply<Ctp::CallLevelTimeline::Timeline,
    Ctp::CallLevelTimeline::ClientRequest>;
