#include "boss/merge/CommunicationMerge.h"

#include "boss/merge/SummaryMerge.h"

#include <functional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Boss::Merge {

namespace {

template <typename Key>
Ctp::GroupedValueTimeline<Key> toMetricTimeline(std::vector<Ctp::DataTransferSummary<Key>>&& series,
    const Ctp::MessageSummaryTimeline::ClientRequest& request, Key remainderKey)
{
    using Bin = std::unordered_map<Key, Ctp::DataTransferStatistics>;
    std::vector<Bin> bins;
    bins.reserve(series.size());
    for (auto& table : series)
        bins.push_back(std::move(table.values));
    const std::int32_t metric = request.metric;
    limitTimelineKeys<Key, Ctp::DataTransferStatistics>(
        bins, request.maxNumberOfKeys,
        [metric](const Ctp::DataTransferStatistics& s) { return Ctp::MessageSummaryTimeline::figureOf(s, metric); },
        remainderKey, [](Ctp::DataTransferStatistics& a, const Ctp::DataTransferStatistics& b) { a.merge(b); });

    Ctp::GroupedValueTimeline<Key> timeline;
    timeline.reserve(bins.size());
    for (const Bin& bin : bins) {
        typename Ctp::GroupedValueTimeline<Key>::Position position;
        for (const auto& [key, statistics] : bin)
            position.emplace(key, Ctp::MessageSummaryTimeline::figureOf(statistics, metric));
        timeline.push_back(std::move(position));
    }
    return timeline;
}

} // namespace

void mergeMessageSummaryReplies(
    Ctp::MessageSummary::ServerReply& target, const Ctp::MessageSummary::ServerReply& source)
{
    target.merge(source);
}

void mergeCommunicationMatrixReplies(
    Ctp::CommunicationMatrix::ServerReply& target, const Ctp::CommunicationMatrix::ServerReply& source)
{
    target.merge(source);
}

void mergeMessageSummaryTimelineReplies(
    Stp::MessageSummaryTimeline::WorkerReply& target, const Stp::MessageSummaryTimeline::WorkerReply& source)
{
    target.merge(source);
}

Ctp::MessageSummaryTimeline::ServerReply finalizeMessageSummaryTimeline(
    Stp::MessageSummaryTimeline::WorkerReply&& merged, const Ctp::MessageSummaryTimeline::ClientRequest& request)
{
    // An unknown metric fails even when no worker found a message.
    Ctp::MessageSummaryTimeline::figureOf(Ctp::DataTransferStatistics {}, request.metric);
    Ctp::MessageSummaryTimeline::ServerReply reply;
    reply.request = request;
    reply.timelineGroupedBySize = toMetricTimeline<std::uint64_t>(std::move(merged.bySize), request, sizeRemainderKey);
    reply.timelineGroupedByTag = toMetricTimeline<std::int32_t>(std::move(merged.byTag), request, idRemainderKey);
    reply.timelineGroupedByType = toMetricTimeline<std::int32_t>(std::move(merged.byType), request, idRemainderKey);
    reply.timelineGroupedByCommunicator
        = toMetricTimeline<std::int32_t>(std::move(merged.byCommunicator), request, idRemainderKey);
    reply.timelineGroupedBySourceCodeLocation
        = toMetricTimeline<std::int32_t>(std::move(merged.bySourceCodeLocation), request, idRemainderKey);
    return reply;
}

} // namespace Boss::Merge
