#pragma once

// Records of the message summary (384), the communication matrix (386) and
// the message summary timeline (387), with the rules by which the boss
// combines the workers' partial answers. The statistics table is shared
// with the I/O summaries.

#include "serialization/CommonRecords.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/RecordRules.h"
#include "serialization/TimelineRows.h"
#include "utils/Types.h"

#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Ctp {

// The figures of one group of transfers (messages or I/O operations).
struct DataTransferStatistics {
    std::uint64_t count = 0;
    ValueStatistics duration;
    ValueStatistics size;
    ValueRange rate;
    ValueRange startTime;
    ValueRange stopTime;

    // One transfer: a negative or NaN duration or size counts as 0; the rate
    // of a transfer without duration is its size.
    void addSample(double start, double end, double bytes);
    // Counts and sums add; a minimum (maximum) is taken over only when
    // strictly smaller (larger).
    void merge(const DataTransferStatistics& other);

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Count", self.count)("Duration", self.duration)("Size", self.size)("Rate", self.rate)(
            "StartTime", self.startTime)("StopTime", self.stopTime);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const DataTransferStatistics&, const DataTransferStatistics&) = default;
};

void mergeStatistics(ValueStatistics& target, const ValueStatistics& other);
void mergeRange(ValueRange& target, const ValueRange& other);
void widenRange(ValueRange& target, double value);

// The ids of the groups that hold the location, ascending.
std::vector<std::int32_t> groupsHolding(
    const std::unordered_map<std::int32_t, CompressedSet<int>>& groups, std::int32_t location);

// Statistics per group key: std::int32_t ids, or std::uint64_t sizes.
template <typename Key> struct DataTransferSummary {
    std::unordered_map<Key, DataTransferStatistics> values;

    void merge(const DataTransferSummary& other)
    {
        for (const auto& [key, statistics] : other.values)
            values[key].merge(statistics);
    }

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f("Values", self.values); }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const DataTransferSummary&, const DataTransferSummary&) = default;
};

template <typename Key> void DataTransferSummary<Key>::msgpack_pack(WirePacker& pk) const
{
    ::serialization::packRecord(pk, *this);
}

template <typename Key> void DataTransferSummary<Key>::msgpack_unpack(const msgpack::object& o)
{
    ::serialization::unpackRecord(o, *this);
}

// ------------------------------------------------------------------- 384

namespace MessageSummary {

struct ClientRequest {
    double startTime = 0.0;
    double stopTime = 0.0;
    MessageFilter messageFilter;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("StartTime", self.startTime)("StopTime", self.stopTime)("MessageFilter", self.messageFilter);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

struct ServerReply {
    ClientRequest request;
    DataTransferSummary<std::uint64_t> groupedBySize;
    DataTransferSummary<std::int32_t> groupedByTag;
    DataTransferSummary<std::int32_t> groupedByType;
    DataTransferSummary<std::int32_t> groupedByCommunicator;
    DataTransferSummary<std::int32_t> groupedBySourceCodeLocation;

    // Table by table, key by key; the request stays.
    void merge(const ServerReply& other);

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("GroupedBySize", self.groupedBySize)("GroupedByTag", self.groupedByTag)(
            "GroupedByType", self.groupedByType)("GroupedByCommunicator", self.groupedByCommunicator)(
            "GroupedBySourceCodeLocation", self.groupedBySourceCodeLocation);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace MessageSummary

// ------------------------------------------------------------------- 386

namespace CommunicationMatrix {

struct ClientRequest {
    double startTime = 0.0;
    double stopTime = 0.0;
    CompressedSet<int> communicatorFilter;
    CompressedSet<int> typeFilter;
    CompressedSet<location_t> sizeFilter;
    CompressedSet<int> tagFilter;
    // Group id to its locations: the matrix rows and columns.
    std::unordered_map<std::int32_t, CompressedSet<int>> senderLocationGroups;
    std::unordered_map<std::int32_t, CompressedSet<int>> receiverLocationGroups;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("StartTime", self.startTime)("StopTime", self.stopTime)("CommunicatorFilter", self.communicatorFilter)(
            "TypeFilter", self.typeFilter)("SizeFilter", self.sizeFilter)("TagFilter", self.tagFilter)(
            "SenderLocationGroups", self.senderLocationGroups)("ReceiverLocationGroups", self.receiverLocationGroups);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// The figures of "LocationSummary", in their numbering.
enum class CellMetric : std::int32_t {
    Count = 1,
    DurationSum,
    DurationMinimum,
    DurationMaximum,
    DurationAverage,
    SizeSum,
    SizeMinimum,
    SizeMaximum,
    SizeAverage,
    RateMinimum,
    RateMaximum,
    RateAverage,
};

struct ServerReply {
    using CellKey = std::pair<std::int32_t, std::int32_t>;

    ClientRequest request;
    // (sender group, receiver group) to the figures of their messages.
    std::map<CellKey, DataTransferStatistics> matrix;
    // Metric (CellMetric) to its range over all location pairs.
    std::unordered_map<std::int32_t, ValueRange> locationSummary;

    // The messages of one sender location to one receiver location: widens
    // "LocationSummary" and adds them to every cell whose groups hold both.
    void addCell(std::int32_t sender, std::int32_t receiver, const DataTransferStatistics& statistics);
    // The two halves of addCell, for callers that know the groups already.
    void widenLocationSummary(const DataTransferStatistics& statistics);
    void addToGroups(const std::vector<std::int32_t>& senderGroups, const std::vector<std::int32_t>& receiverGroups,
        const DataTransferStatistics& statistics);
    // Cell by cell and metric by metric; the request stays.
    void merge(const ServerReply& other);

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Matrix", self.matrix)("LocationSummary", self.locationSummary);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace CommunicationMatrix

// ------------------------------------------------------------------- 387

namespace MessageSummaryTimeline {

// "Metric": the figure each timeline position shows.
enum class Metric : std::int32_t {
    Count = 0,
    SizeSum = 1,
    DurationSum = 2,
    Rate = 3,
};

struct ClientRequest {
    MessageSummary::ClientRequest summaryRequest;
    std::uint32_t timelineWidth = 0;
    std::int32_t metric = static_cast<std::int32_t>(Metric::DurationSum);
    std::uint32_t maxNumberOfKeys = 100;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("SummaryRequest", self.summaryRequest)("TimelineWidth", self.timelineWidth)("Metric", self.metric)(
            "MaxNumberOfKeys", self.maxNumberOfKeys);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

struct ServerReply {
    ClientRequest request;
    GroupedValueTimeline<std::uint64_t> timelineGroupedBySize;
    GroupedValueTimeline<std::int32_t> timelineGroupedByTag;
    GroupedValueTimeline<std::int32_t> timelineGroupedByType;
    GroupedValueTimeline<std::int32_t> timelineGroupedByCommunicator;
    GroupedValueTimeline<std::int32_t> timelineGroupedBySourceCodeLocation;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("TimelineGroupedBySize", self.timelineGroupedBySize)(
            "TimelineGroupedByTag", self.timelineGroupedByTag)("TimelineGroupedByType", self.timelineGroupedByType)(
            "TimelineGroupedByCommunicator", self.timelineGroupedByCommunicator)(
            "TimelineGroupedBySourceCodeLocation", self.timelineGroupedBySourceCodeLocation);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

// The figure of one statistics entry; std::invalid_argument "Unknown sum
// mode!" for a metric outside 0 to 3.
double figureOf(const DataTransferStatistics& statistics, std::int32_t metric);

} // namespace MessageSummaryTimeline

} // namespace Ctp

namespace Stp::MessageSummaryTimeline {

// A positional record: the request, then per grouping one table per
// timeline position. A shorter array leaves the missing members empty.
struct WorkerReply {
    Ctp::MessageSummaryTimeline::ClientRequest request;
    std::vector<Ctp::DataTransferSummary<std::uint64_t>> bySize;
    std::vector<Ctp::DataTransferSummary<std::int32_t>> byTag;
    std::vector<Ctp::DataTransferSummary<std::int32_t>> byType;
    std::vector<Ctp::DataTransferSummary<std::int32_t>> byCommunicator;
    std::vector<Ctp::DataTransferSummary<std::int32_t>> bySourceCodeLocation;

    // Position by position; a longer series extends this one.
    void merge(const WorkerReply& other);

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.request)(self.bySize)(self.byTag)(self.byType)(self.byCommunicator)(self.bySourceCodeLocation);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const WorkerReply&, const WorkerReply&) = default;
};

} // namespace Stp::MessageSummaryTimeline

// Their hooks are compiled once, in CommunicationMessages.cpp.
extern template struct Ctp::DataTransferSummary<std::int32_t>;
extern template struct Ctp::DataTransferSummary<std::uint64_t>;
