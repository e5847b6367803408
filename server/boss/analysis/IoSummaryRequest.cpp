// The I/O summary (448) and the I/O summary timeline (452): the workers'
// statistics of the I/O operations of a window (or of each of its bins),
// folded key by key in each of the four groupings; the timeline then keeps
// the leading keys and reduces every entry to the requested figure.

#include "boss/analysis/AnalysisRequestRegistration.h"
#include "boss/analysis/StandardRequest.h"
#include "boss/merge/CommunicationMerge.h"
#include "boss/merge/SummaryMerge.h"

#include "serialization/CtpError.h"
#include "serialization/IoSummaryMessages.h"
#include "worker/queries/IoSummaryQuery.h"
#include "worker/statedb/QueryLimits.h"

#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Boss {

template <> struct StandardRequestTraits<Ctp::IoSummary::ClientRequest, Stp::IoSummary::WorkerReply> {
    static constexpr const char* workerFunction = Worker::getIoSummaryFunction;

    // Non-finite windows; an inverted one is answered empty by the workers.
    static void check(const Ctp::IoSummary::ClientRequest& request)
    {
        QueryLimits::checkTimeWindow(request.startTime, request.stopTime);
    }

    static void merge(Stp::IoSummary::WorkerReply& target, Stp::IoSummary::WorkerReply&& source)
    {
        target.merge(source);
    }

    static Ctp::IoSummary::ServerReply makeServerReply(
        Stp::IoSummary::WorkerReply&& merged, const Ctp::IoSummary::ClientRequest& request)
    {
        merged.request = request;
        return std::move(merged);
    }
};

namespace Analysis {

namespace {

// Non-finite windows, widths beyond the query limit and metrics outside 0
// to 3 ("Unknown sum mode!").
void checkIoSummaryTimelineRequest(const Ctp::IoSummaryTimeline::ClientRequest& request)
{
    QueryLimits::checkTimeWindow(request.summaryRequest.startTime, request.summaryRequest.stopTime);
    QueryLimits::checkTimelineWidth(request.timelineWidth);
    try {
        Ctp::MessageSummaryTimeline::figureOf(Ctp::DataTransferStatistics {}, request.metric);
    } catch (const std::invalid_argument& error) {
        throw Ctp::Error(Ctp::Error::InvalidArgument, error.what());
    }
}

template <typename Key>
Ctp::GroupedValueTimeline<Key> toMetricTimeline(std::vector<Ctp::DataTransferSummary<Key>>&& series,
    const Ctp::IoSummaryTimeline::ClientRequest& request, Key remainderKey)
{
    using Bin = std::unordered_map<Key, Ctp::DataTransferStatistics>;
    std::vector<Bin> bins;
    bins.reserve(series.size());
    for (auto& table : series)
        bins.push_back(std::move(table.values));
    const std::int32_t metric = request.metric;
    const auto figure
        = [metric](const Ctp::DataTransferStatistics& s) { return Ctp::MessageSummaryTimeline::figureOf(s, metric); };
    Merge::limitTimelineKeys<Key, Ctp::DataTransferStatistics>(bins, request.maxNumberOfKeys, figure, remainderKey,
        [](Ctp::DataTransferStatistics& a, const Ctp::DataTransferStatistics& b) { a.merge(b); });

    Ctp::GroupedValueTimeline<Key> timeline;
    timeline.reserve(bins.size());
    for (const Bin& bin : bins) {
        typename Ctp::GroupedValueTimeline<Key>::Position position;
        for (const auto& [key, statistics] : bin)
            position.emplace(key, figure(statistics));
        timeline.push_back(std::move(position));
    }
    return timeline;
}

} // namespace

} // namespace Analysis

template <> struct StandardRequestTraits<Ctp::IoSummaryTimeline::ClientRequest, Stp::IoSummaryTimeline::WorkerReply> {
    static constexpr const char* workerFunction = Worker::getIoSummaryTimelineFunction;

    static void check(const Ctp::IoSummaryTimeline::ClientRequest& request)
    {
        Analysis::checkIoSummaryTimelineRequest(request);
    }

    static void merge(Stp::IoSummaryTimeline::WorkerReply& target, Stp::IoSummaryTimeline::WorkerReply&& source)
    {
        target.merge(source);
    }

    // Keys limited per grouping (the rest under the remainder keys), each
    // entry reduced to the figure of "Metric"; the handler's request.
    static Ctp::IoSummaryTimeline::ServerReply makeServerReply(
        Stp::IoSummaryTimeline::WorkerReply&& merged, const Ctp::IoSummaryTimeline::ClientRequest& request)
    {
        Ctp::IoSummaryTimeline::ServerReply reply;
        reply.request = request;
        reply.timelineGroupedBySize
            = Analysis::toMetricTimeline<std::uint64_t>(std::move(merged.bySize), request, Merge::sizeRemainderKey);
        reply.timelineGroupedByType
            = Analysis::toMetricTimeline<std::int32_t>(std::move(merged.byType), request, Merge::idRemainderKey);
        reply.timelineGroupedByFile
            = Analysis::toMetricTimeline<std::int32_t>(std::move(merged.byFile), request, Merge::idRemainderKey);
        reply.timelineGroupedByHandle
            = Analysis::toMetricTimeline<std::int32_t>(std::move(merged.byHandle), request, Merge::idRemainderKey);
        return reply;
    }
};

using IoSummaryRequest
    = StandardRequest<Ctp::IoSummary::ClientRequest, Ctp::IoSummary::ClientRequest, Stp::IoSummary::WorkerReply>;

using IoSummaryTimelineRequest = StandardRequest<Ctp::IoSummaryTimeline::ClientRequest,
    Ctp::IoSummaryTimeline::ClientRequest, Stp::IoSummaryTimeline::WorkerReply>;

void registerIoSummaryRequests(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<IoSummaryRequest>(registry, Ctp::GET_IO_SUMMARY);
    RequestHandlerFactory::add<IoSummaryTimelineRequest>(registry, Ctp::GET_IO_SUMMARY_TIMELINE);
}

} // namespace Boss
