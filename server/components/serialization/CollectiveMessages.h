#pragma once

// Records of the collective operation summary (416) and details (418), with
// the rules by which the boss combines the workers' partial answers. An
// operation is named by its communicator and its sequence index; the index
// sets use the 64-bit set form.

#include "serialization/CommonRecords.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/RecordRules.h"
#include "serialization/WorkerFunctionMessages.h"
#include "utils/Types.h"

#include <cstdint>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Ctp {

// Collective types and communicators to leave out.
struct CollectiveFilter {
    CompressedSet<int> typeFilter;
    CompressedSet<int> communicatorFilter;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("TypeFilter", self.typeFilter)("CommunicatorFilter", self.communicatorFilter);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const CollectiveFilter&, const CollectiveFilter&) = default;
};

// ------------------------------------------------------------------- 416

namespace CollectiveOperationSummary {

struct ClientRequest {
    double startTime = 0.0;
    double stopTime = 0.0;
    CollectiveFilter filter;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("StartTime", self.startTime)("StopTime", self.stopTime)("Filter", self.filter);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

struct StatisticsData {
    // Distinct operations; the workers leave it 0, the boss counts.
    std::uint64_t count = 0;
    double durationSum = 0.0;
    double sendSizeSum = 0.0;
    double receiveSizeSum = 0.0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Count", self.count)("DurationSum", self.durationSum)("SendSizeSum", self.sendSizeSum)(
            "ReceiveSizeSum", self.receiveSizeSum);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const StatisticsData&, const StatisticsData&) = default;
};

struct GroupedStatistics {
    std::map<std::int32_t, StatisticsData> values;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f("Values", self.values); }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const GroupedStatistics&, const GroupedStatistics&) = default;
};

struct ServerReply {
    ClientRequest request;
    GroupedStatistics groupedByCommunicator;
    GroupedStatistics groupedByType;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("GroupedByCommunicator", self.groupedByCommunicator)(
            "GroupedByType", self.groupedByType);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace CollectiveOperationSummary

// ------------------------------------------------------------------- 418

namespace CollectiveOperationDetails {

struct ClientRequest {
    std::int32_t location = -1;
    std::int32_t communicator = -1;
    std::uint64_t sequenceIndex = ~std::uint64_t { 0 };

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Location", self.location)("Communicator", self.communicator)("SequenceIndex", self.sequenceIndex);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// One side of a participant's part: what it sent or received, and when.
struct ParticipantEnd {
    std::uint64_t size = 0;
    double time = -1.0;
    std::int32_t sourceCodeLocation = -1;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Size", self.size)("Time", self.time)("SourceCodeLocation", self.sourceCodeLocation);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ParticipantEnd&, const ParticipantEnd&) = default;
};

struct SelectedParticipant {
    std::int32_t location = -1;
    ParticipantEnd send;
    ParticipantEnd receive;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Location", self.location)("Send", self.send)("Receive", self.receive);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const SelectedParticipant&, const SelectedParticipant&) = default;
};

// One participant as the details add it up.
struct Participant {
    std::int32_t type = -1;
    std::int32_t root = -1;
    double startTime = 0.0;
    double endTime = 0.0;
    std::uint64_t sendSize = 0;
    std::uint64_t receiveSize = 0;
    std::uint32_t flags = 0;
};

struct ServerReply {
    ClientRequest request;
    std::int32_t collectiveType = -1;
    // -2 when the participants name different roots.
    std::int32_t root = -1;
    std::uint64_t participantCount = 0;
    ValueStatistics duration;
    ValueRange startTime;
    ValueRange stopTime;
    double accumulatedSendSize = 0.0;
    double accumulatedReceiveSize = 0.0;
    SelectedParticipant selectedParticipant;
    std::uint32_t flags = 0;

    // One more participant held by this worker; the first one sets type,
    // root and flags.
    void addParticipant(const Participant& participant);
    // Another worker's participants; a reply without any changes nothing.
    void merge(const ServerReply& other);

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("CollectiveType", self.collectiveType)("Root", self.root)("ParticipantCount",
            self.participantCount)("Duration", self.duration)("StartTime", self.startTime)("StopTime", self.stopTime)(
            "AccumulatedSendSize", self.accumulatedSendSize)("AccumulatedReceiveSize", self.accumulatedReceiveSize)(
            "SelectedParticipant", self.selectedParticipant)("Flags", self.flags);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace CollectiveOperationDetails

// ------------------------------------------------------------------- 417

namespace CollectiveOperationTimeline {

struct ClientRequest {
    BaseHierarchicTimeline::TimelineRequest timeline;
    std::uint32_t segmentCount = 0;
    std::uint32_t maxOperationsPerSegment = 1;
    CollectiveFilter filter;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Timeline", self.timeline)("SegmentCount", self.segmentCount)(
            "MaxOperationsPerSegment", self.maxOperationsPerSegment)("Filter", self.filter);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// One participant's part of an operation, drawn by itself.
struct Operation {
    std::int32_t communicator = -1;
    std::uint64_t sequenceIndex = 0;
    std::int32_t type = -1;
    double startTime = 0.0;
    double endTime = 0.0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("C", self.communicator)("I", self.sequenceIndex)("T", self.type)("t0", self.startTime)("t1", self.endTime);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Operation&, const Operation&) = default;
};

// The operation ends of one segment that are not drawn by themselves:
// communicator and type they share (-1 none yet, -2 mixed), their flags
// ORed, their number.
struct Burst {
    std::int32_t communicator = -1;
    std::int32_t type = -1;
    std::uint32_t flags = 0;
    std::uint64_t count = 0;

    void add(std::int32_t communicator, std::int32_t type, std::uint32_t flags);
    void merge(const Burst& other);

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("C", self.communicator)("T", self.type)("F", self.flags)("N", self.count);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const Burst&, const Burst&) = default;
};

struct ServerReply {
    ClientRequest request;
    std::unordered_map<std::int32_t, std::vector<Operation>> timelines;
    std::unordered_map<std::int32_t, std::vector<Burst>> burstTimelines;

    // Per row: operations appended, bursts combined segment by segment up
    // to the shorter list (an empty list takes the other). The request stays.
    void merge(const ServerReply& other);

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Timelines", self.timelines)("BurstTimelines", self.burstTimelines);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace CollectiveOperationTimeline

} // namespace Ctp

namespace Stp {

// Whether the selection holds the operation.
bool holds(const CollectiveOperationSelection& selection, std::int32_t communicator, std::uint64_t sequence);
// Unites other's sets into target's.
void mergeSelection(CollectiveOperationSelection& target, const CollectiveOperationSelection& other);
// Operations in all.
std::uint64_t operationCount(const CollectiveOperationSelection& selection);

namespace CollectiveOperationSummary {

struct GroupData {
    Ctp::CollectiveOperationSummary::StatisticsData statistics;
    CollectiveOperationSelection operations;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.statistics)(self.operations);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const GroupData&, const GroupData&) = default;
};

// A group table travels as an array of one element, the map.
struct GroupTable {
    std::map<std::int32_t, GroupData> groups;

    // Sums add, operation sets unite.
    void merge(const GroupTable& other);
    // "Count" of each group from its united operation set.
    Ctp::CollectiveOperationSummary::GroupedStatistics toGroupedStatistics() const;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f(self.groups); }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const GroupTable&, const GroupTable&) = default;
};

struct WorkerReply {
    GroupTable groupedByCommunicator;
    GroupTable groupedByType;

    void merge(const WorkerReply& other);

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.groupedByCommunicator)(self.groupedByType);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const WorkerReply&, const WorkerReply&) = default;
};

} // namespace CollectiveOperationSummary

namespace CollectiveOperationTimeline {

// A selection that may be absent: nil on the wire.
struct OptionalSelection {
    std::optional<CollectiveOperationSelection> value;

    template <typename Packer> void msgpack_pack(Packer& pk) const
    {
        if (value)
            ::serialization::write(pk, *value);
        else
            pk.pack_nil();
    }
    void msgpack_unpack(const msgpack::object& o)
    {
        if (o.type == msgpack::type::NIL) {
            value.reset();
            return;
        }
        value.emplace();
        ::serialization::read(o, *value);
    }

    friend bool operator==(const OptionalSelection&, const OptionalSelection&) = default;
};

// The client's request and, in the second round, the operations that some
// worker draws by themselves: every participant of those is drawn too.
struct BossRequest {
    Ctp::CollectiveOperationTimeline::ClientRequest clientRequest;
    OptionalSelection operationSelection;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("ClientRequest", self.clientRequest)("OperationSelection", self.operationSelection);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const BossRequest&, const BossRequest&) = default;
};

} // namespace CollectiveOperationTimeline

} // namespace Stp
