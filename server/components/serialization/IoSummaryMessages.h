#pragma once

// Records of the I/O summary (448) and the I/O summary timeline (452): the
// statistics of the I/O operations of a window (or of each of its bins),
// grouped by size, type, file and handle. The boss folds the workers'
// answers key by key (and bin by bin).

#include "serialization/CommunicationMessages.h"
#include "serialization/RecordRules.h"
#include "serialization/TimelineRows.h"

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace Ctp::IoSummary {

struct ClientRequest {
    double startTime = 0.0;
    double stopTime = 0.0;
    IoFilter filter;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("StartTime", self.startTime)("StopTime", self.stopTime)("Filter", self.filter);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

struct ServerReply {
    ClientRequest request;
    DataTransferSummary<std::uint64_t> groupedBySize;
    DataTransferSummary<std::int32_t> groupedByType;
    DataTransferSummary<std::int32_t> groupedByFile;
    DataTransferSummary<std::int32_t> groupedByHandle;

    // Table by table, key by key; the request stays.
    void merge(const ServerReply& other)
    {
        groupedBySize.merge(other.groupedBySize);
        groupedByType.merge(other.groupedByType);
        groupedByFile.merge(other.groupedByFile);
        groupedByHandle.merge(other.groupedByHandle);
    }

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("GroupedBySize", self.groupedBySize)("GroupedByType", self.groupedByType)(
            "GroupedByFile", self.groupedByFile)("GroupedByHandle", self.groupedByHandle);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace Ctp::IoSummary

namespace Ctp::IoSummaryTimeline {

// "Metric" is read as the message summary timeline's: 0 count, 1 size sum,
// 2 duration sum, 3 rate.
struct ClientRequest {
    IoSummary::ClientRequest summaryRequest;
    std::uint32_t timelineWidth = 0;
    std::int32_t metric = static_cast<std::int32_t>(MessageSummaryTimeline::Metric::DurationSum);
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
    GroupedValueTimeline<std::int32_t> timelineGroupedByType;
    GroupedValueTimeline<std::int32_t> timelineGroupedByFile;
    GroupedValueTimeline<std::int32_t> timelineGroupedByHandle;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("TimelineGroupedBySize", self.timelineGroupedBySize)(
            "TimelineGroupedByType", self.timelineGroupedByType)("TimelineGroupedByFile", self.timelineGroupedByFile)(
            "TimelineGroupedByHandle", self.timelineGroupedByHandle);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace Ctp::IoSummaryTimeline

namespace Stp::IoSummary {

// The workers' answer has the keys of the client's reply.
using WorkerReply = Ctp::IoSummary::ServerReply;

} // namespace Stp::IoSummary

namespace Stp::IoSummaryTimeline {

// A positional record: the request, then per grouping one table per bin.
// An empty series (a worker without operations) is neutral in the merge.
struct WorkerReply {
    Ctp::IoSummaryTimeline::ClientRequest request;
    std::vector<Ctp::DataTransferSummary<std::uint64_t>> bySize;
    std::vector<Ctp::DataTransferSummary<std::int32_t>> byType;
    std::vector<Ctp::DataTransferSummary<std::int32_t>> byFile;
    std::vector<Ctp::DataTransferSummary<std::int32_t>> byHandle;

    // Bin by bin; std::invalid_argument "Trying to merge timelines with
    // differing length!" when both sides have bins and their numbers differ.
    void merge(const WorkerReply& other)
    {
        mergeSeries(bySize, other.bySize);
        mergeSeries(byType, other.byType);
        mergeSeries(byFile, other.byFile);
        mergeSeries(byHandle, other.byHandle);
    }

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.request)(self.bySize)(self.byType)(self.byFile)(self.byHandle);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE

    friend bool operator==(const WorkerReply&, const WorkerReply&) = default;

private:
    template <typename Key>
    static void mergeSeries(
        std::vector<Ctp::DataTransferSummary<Key>>& target, const std::vector<Ctp::DataTransferSummary<Key>>& other)
    {
        if (other.empty())
            return;
        if (target.empty()) {
            target = other;
            return;
        }
        if (target.size() != other.size())
            throw std::invalid_argument("Trying to merge timelines with differing length!");
        for (std::size_t i = 0; i < target.size(); ++i)
            target[i].merge(other[i]);
    }
};

} // namespace Stp::IoSummaryTimeline
