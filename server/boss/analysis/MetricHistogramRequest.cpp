// The metric histogram (480): the workers count the metric's values of the
// window into the requested bins; the boss adds the counts bin by bin.

#include "boss/analysis/AnalysisRequestRegistration.h"
#include "boss/analysis/MetricRequests.h"
#include "boss/analysis/StandardRequest.h"
#include "boss/merge/MetricTimelineMerge.h"

#include "serialization/MetricMessages.h"
#include "worker/queries/MetricQueries.h"

#include <stdexcept>
#include <utility>

namespace Boss {

template <> struct StandardRequestTraits<Ctp::MetricHistogram::ClientRequest, Stp::MetricHistogram::WorkerReply> {
    static constexpr const char* workerFunction = Worker::getMetricHistogramFunction;

    static void check(const Ctp::MetricHistogram::ClientRequest& request)
    {
        Analysis::checkMetricHistogramRequest(request);
    }

    static void merge(Stp::MetricHistogram::WorkerReply& target, Stp::MetricHistogram::WorkerReply&& source)
    {
        Merge::mergeHistograms(target, std::move(source));
    }

    // The boss's copy of the request, never a worker's. Workers that counted
    // into other bins than asked for are refused rather than passed on.
    static Ctp::MetricHistogram::ServerReply makeServerReply(
        Stp::MetricHistogram::WorkerReply&& merged, const Ctp::MetricHistogram::ClientRequest& request)
    {
        if (!merged.frequencies.empty() && merged.frequencies.size() != request.binCount)
            throw std::logic_error("The workers' histograms do not have the requested number of bins!");
        merged.request = request;
        return std::move(merged);
    }
};

using MetricHistogramRequest = StandardRequest<Ctp::MetricHistogram::ClientRequest, Ctp::MetricHistogram::ClientRequest,
    Stp::MetricHistogram::WorkerReply>;

void registerMetricHistogramRequest(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<MetricHistogramRequest>(registry, Ctp::GET_METRIC_HISTOGRAM);
}

} // namespace Boss
