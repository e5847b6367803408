#pragma once

// Rows of the per-group timelines (state, message and I/O) with the merges
// that combine the workers' partial replies, on the workers and on the boss.

#include "serialization/CommonRecords.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/RecordRules.h"
#include "serialization/StateIntervalList.h"
#include "serialization/StateMessages.h"
#include "utils/Types.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Ctp {

// Which messages take part: four exclusion sets and two selections. On the
// wire the sender selection comes before the receiver selection.
struct MessageFilter {
    CompressedSet<int> tagFilter;
    CompressedSet<int> typeFilter;
    CompressedSet<int> communicatorFilter;
    CompressedSet<location_t> sizeFilter;
    CompressedSet<int> receiverSelection = ::serialization::fullSet<int>();
    CompressedSet<int> senderSelection = ::serialization::fullSet<int>();

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("TagFilter", self.tagFilter)("TypeFilter", self.typeFilter)("CommunicatorFilter", self.communicatorFilter)(
            "SizeFilter", self.sizeFilter)("SenderSelection", self.senderSelection)(
            "ReceiverSelection", self.receiverSelection);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const MessageFilter&, const MessageFilter&) = default;
};

// Which I/O operations take part: four exclusions, three selections.
struct IoFilter {
    CompressedSet<int> handleFilter;
    CompressedSet<int> typeFilter;
    CompressedSet<location_t> sizeFilter;
    CompressedSet<int> flagFilter;
    CompressedSet<int> flagSelection = ::serialization::fullSet<int>();
    CompressedSet<int> paradigmSelection = ::serialization::fullSet<int>();
    CompressedSet<int> locationSelection = ::serialization::fullSet<int>();

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("HandleFilter", self.handleFilter)("TypeFilter", self.typeFilter)("SizeFilter", self.sizeFilter)(
            "FlagFilter", self.flagFilter)("FlagSelection", self.flagSelection)(
            "ParadigmSelection", self.paradigmSelection)("LocationSelection", self.locationSelection);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const IoFilter&, const IoFilter&) = default;
};

// ------------------------------------------------------------------- 385

namespace MessageTimeline {

struct ClientRequest {
    BaseHierarchicTimeline::TimelineRequest timeline;
    std::uint32_t segmentCount = 0;
    bool includeMessagesWithoutDestination = false;
    bool includeCallLevel = false;
    std::int32_t functionFilterId = 0;
    MessageFilter messageFilter;
    std::uint32_t maxMessageCount = 500;
    double maxMessagesPerSegment = 10.0;
    double maxMessagesPerPixel = 0.5;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Timeline", self.timeline)("SegmentCount", self.segmentCount)("IncludeMessagesWithoutDestination",
            self.includeMessagesWithoutDestination)("IncludeCallLevel", self.includeCallLevel)("FunctionFilterID",
            self.functionFilterId)("MessageFilter", self.messageFilter)("MaxMessageCount", self.maxMessageCount)(
            "MaxMessagesPerSegment", self.maxMessagesPerSegment)("MaxMessagesPerPixel", self.maxMessagesPerPixel);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// One end of a message.
struct MessageEnd {
    std::int32_t location = -1;
    double time = 0.0;
    std::uint64_t size = 0;
    std::int32_t sourceCodeLocation = -1;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Location", self.location)("Time", self.time)("Size", self.size)(
            "SourceCodeLocation", self.sourceCodeLocation);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const MessageEnd&, const MessageEnd&) = default;
};

struct Message {
    std::int32_t communicator = -1;
    std::int32_t type = -1;
    std::int32_t tag = -1;
    std::unordered_map<std::int32_t, double> attributes;
    std::uint32_t callLevel = 0;
    MessageEnd origin;
    MessageEnd destination;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Communicator", self.communicator)("Type", self.type)("Tag", self.tag)("Attributes", self.attributes)(
            "CallLevel", self.callLevel)("Origin", self.origin)("Destination", self.destination);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Message&, const Message&) = default;
};

// The messages of one segment: communicator and tag they share (-1 none
// yet, -2 mixed) and their number.
struct Burst {
    std::int32_t communicator = -1;
    std::int32_t tag = -1;
    std::uint64_t count = 0;

    // -1 takes the value, a differing value turns the field mixed (-2).
    static void fold(std::int32_t& field, std::int32_t value);
    void add(std::int32_t communicator, std::int32_t tag);
    void merge(const Burst& other);

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("C", self.communicator)("T", self.tag)("N", self.count);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Burst&, const Burst&) = default;
};

// The segment of a time: floor((t - start) / (stop - start) * n), limited
// to n - 1; 0 for n 0. The checked form refuses NaN, times outside the
// window and n 0.
std::uint32_t segmentIndex(const ClientRequest& request, double time);
std::optional<std::uint32_t> segmentIndexChecked(const ClientRequest& request, double time);

} // namespace MessageTimeline

// ------------------------------------------------------------------- 449

namespace IoTimeline {

struct ClientRequest {
    BaseHierarchicTimeline::TimelineRequest timeline;
    std::uint32_t segmentCount = 0;
    bool includeCallLevel = false;
    IoFilter ioFilter;
    std::uint32_t functionFilterId = 0;
    double maxIoEventsPerSegment = 10.0;
    double maxIoEventsPerPixel = 0.5;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Timeline", self.timeline)("SegmentCount", self.segmentCount)("IncludeCallLevel", self.includeCallLevel)(
            "IoFilter", self.ioFilter)("FunctionFilterID", self.functionFilterId)(
            "MaxIoEventsPerSegment", self.maxIoEventsPerSegment)("MaxIoEventsPerPixel", self.maxIoEventsPerPixel);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// One I/O operation, or the summary of several (a burst).
struct Io {
    static constexpr std::uint64_t noIndex = ~std::uint64_t { 0 };
    static constexpr std::uint64_t unknownSize = ~std::uint64_t { 0 };

    std::int32_t location = -1;
    std::int32_t paradigm = -1;
    std::uint64_t eventIndex = noIndex;
    double startTime = 0.0;
    double endTime = 0.0;
    std::int32_t operation = -1;
    std::int32_t handle = -1;
    std::uint64_t size = 0;
    std::vector<std::int32_t> flags;
    std::unordered_map<std::int32_t, double> attributes;
    std::uint32_t callLevel = 0;
    std::uint64_t count = 0;

    // Folds other into this; other may be moved from.
    void merge(Io& other);

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("L", self.location)("P", self.paradigm)("I", self.eventIndex)("t0", self.startTime)("t1", self.endTime)(
            "T", self.operation)("H", self.handle)("S", self.size)("F", self.flags)("A", self.attributes)(
            "C", self.callLevel)("N", self.count);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Io&, const Io&) = default;
};

struct Timeline {
    std::vector<Io> bursts;
    std::vector<Io> events;

    // Worker side: one operation into its segment's burst, kept by itself
    // while the segment is sparse.
    void add(const ClientRequest& request, Io& record);
    void merge(Timeline&& other);
    // Boss side: sorts the events and drops the runs their bursts stand for.
    void finalize(const ClientRequest& request);
    bool isCollapsedBurst(std::size_t segment) const;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Bursts", self.bursts)("Events", self.events);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Timeline&, const Timeline&) = default;
};

std::uint32_t segmentIndex(const ClientRequest& request, double time);

using ServerReply = BaseHierarchicTimeline::ServerReply<Timeline, ClientRequest>;

} // namespace IoTimeline

// ------------------------------------------------------------------- 451

namespace IoDetails {

// One operation: its position in the location's list of the paradigm.
struct ClientRequest {
    std::int32_t location = -1;
    std::int32_t paradigm = -1;
    std::int64_t eventIndex = -1;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Location", self.location)("Paradigm", self.paradigm)("EventIndex", self.eventIndex);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

struct ServerReply {
    ClientRequest request;
    double startTime = 0.0;
    double stopTime = 0.0;
    std::int32_t type = -1;
    std::int32_t handle = -1;
    std::uint64_t size = 0;
    std::vector<std::int32_t> flags;
    std::unordered_map<std::int32_t, double> attributes;
    std::int32_t callLevel = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("StartTime", self.startTime)("StopTime", self.stopTime)("Type", self.type)(
            "Handle", self.handle)("Size", self.size)("Flags", self.flags)("Attributes", self.attributes)(
            "CallLevel", self.callLevel);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace IoDetails

// ------------------------------------------------------------------- 450

namespace IoStateTimeline {

// What a pixel range of a handle group's row shows.
struct State {
    static constexpr std::uint64_t mixedIndex = ~std::uint64_t { 0 };
    static constexpr std::uint32_t noFlags = 0xffffffffu;
    static constexpr std::uint32_t mixedFlags = 0xfffffffeu;

    std::uint32_t start = 0;
    std::int32_t location = -1;
    std::int32_t paradigm = -1;
    std::uint64_t index = mixedIndex;
    std::int32_t handle = -1;
    std::int32_t type = -1;
    std::uint32_t flags = noFlags;

    std::uint32_t begin() const { return start; }
    void setBegin(std::uint32_t pixel) { start = pixel; }
    bool isEmpty() const { return location == -1; }
    static State empty(std::uint32_t pixel)
    {
        State s;
        s.start = pixel;
        return s;
    }
    void combine(const State& other);

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("S", self.start)("L", self.location)("P", self.paradigm)("I", self.index)("H", self.handle)("T", self.type)(
            "F", self.flags);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const State&, const State&) = default;
};

struct Timeline {
    std::vector<State> states;

    // Combines another row of the same handle group.
    void merge(Timeline&& other);

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f("States", self.states); }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Timeline&, const Timeline&) = default;
};

} // namespace IoStateTimeline

} // namespace Ctp

namespace Stp {

namespace StateTimeline {

// Merges other into list; with combine set, values of equal keys fold.
void mergeWeights(
    SortedPairList<std::int32_t, std::uint64_t>& list, SortedPairList<std::int32_t, std::uint64_t>&& other);
// Adds other's weights to this state's.
void mergeState(State& state, State other);
// Appends [state.start, end) to a row whose last state ends at lastEnd;
// returns the row's new end.
std::uint32_t appendState(StateList* list, std::uint32_t lastEnd, State state, std::uint32_t end);
// The combination of a (read) and b (consumed).
StateList mergeStateLists(const StateList& a, StateList&& b);
// Group by group: new groups moved in, shared ones combined.
void merge(WorkerReply& reply, WorkerReply& other);
// The dominant state of every segment.
Ctp::StateTimeline::Timeline toClientTimeline(const StateList& list);
Ctp::StateTimeline::ServerReply toServerReply(const WorkerReply& merged, Ctp::StateTimeline::ClientRequest request);

} // namespace StateTimeline

namespace MessageTimeline {

struct WorkerReply {
    Ctp::MessageTimeline::ClientRequest request;
    std::unordered_map<std::int32_t, std::vector<Ctp::MessageTimeline::Message>> timelines;
    std::unordered_map<std::int32_t, std::vector<Ctp::MessageTimeline::Burst>> burstTimelines;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Timelines", self.timelines)("BurstTimelines", self.burstTimelines);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    // Whether the messages were dropped: bursts but no message lists.
    bool burstsOnly() const { return timelines.empty() && !burstTimelines.empty(); }
    std::size_t messageCount() const;
    void merge(WorkerReply& other);
    // Builds the bursts when there are none and applies "MaxMessageCount".
    void toServerReply(const Ctp::MessageTimeline::ClientRequest& request);

    friend bool operator==(const WorkerReply&, const WorkerReply&) = default;
};

} // namespace MessageTimeline

namespace IoTimeline {

struct WorkerReply : Ctp::IoTimeline::ServerReply {
    void merge(WorkerReply& other);
};

} // namespace IoTimeline

} // namespace Stp

// Their hooks are compiled once, in TimelineRows.cpp.
extern template struct Ctp::BaseHierarchicTimeline::ServerReply<Ctp::IoTimeline::Timeline,
    Ctp::IoTimeline::ClientRequest>;
