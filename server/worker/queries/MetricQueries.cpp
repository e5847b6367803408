#include "worker/queries/MetricQueries.h"

#include "worker/queries/GroupTimelines.h"
#include "worker/queries/SessionLookup.h"
#include "worker/signals/MetricExpressionParser.h"
#include "worker/signals/MetricSampling.h"
#include "worker/signals/SignalGraphBuilder.h"
#include "worker/statedb/QueryLimits.h"
#include "worker/store/SessionInterface.h"

#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"

#include <cmath>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>

namespace Worker {

namespace {

// Runs the computation; an expression error is reported on the standard
// error stream before it goes on to the boss.
template <typename Compute> auto reportingExpressionErrors(const std::string& expression, Compute&& compute)
{
    try {
        return compute();
    } catch (const Ctp::Error& error) {
        // One write, so that the lines of workers failing at once stay whole.
        std::cerr << ("[Warning] Invalid expression '" + expression + "' (error code: " + std::to_string(error.type())
            + ", message: " + error.what() + ")!\n")
                  << std::flush;
        throw;
    }
}

void checkHistogramRequest(const Ctp::MetricHistogram::ClientRequest& request)
{
    if (request.binCount == 0 || request.binCount > MetricLimits::maxBinCount)
        throw Ctp::Error(Ctp::Error::InvalidArgument,
            "Invalid histogram bin count " + std::to_string(request.binCount) + ": it must lie between 1 and "
                + std::to_string(MetricLimits::maxBinCount));
    const double lo = request.minimumValue;
    const double hi = request.maximumValue;
    if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi))
        throw std::invalid_argument("Invalid histogram range specified!");
}

} // namespace

Stp::MetricHistogram::WorkerReply computeMetricHistogram(
    SessionInterface& session, const Ctp::MetricHistogram::ClientRequest& request)
{
    const std::string& expression = request.metricExpression;
    const MetricExpressionParser::PreparedExpression prepared
        = reportingExpressionErrors(expression, [&] { return MetricExpressionParser::prepareExpression(expression); });
    checkHistogramRequest(request);
    QueryLimits::checkTimeWindow(request.startTime, request.stopTime);
    MetricHistogramBins histogram;
    histogram.bins.assign(request.binCount, 0);
    histogram.minimum = request.minimumValue;
    histogram.maximum = request.maximumValue;

    const auto lock = session.stateDatabase().lock();
    const MetricEvaluator evaluator = MetricEvaluator::ofSession(session);
    const SubexpressionTimelines noTimelines;
    reportingExpressionErrors(expression, [&] {
        for (const std::int32_t location : localLocations(session, request.locationSelection)) {
            MetricExpressionParser::ElementList elements = MetricExpressionParser::cloneElements(prepared.items);
            SignalPtr signal = translateMetricExpression(evaluator, location, elements, noTimelines);
            accumulateHistogram(*signal, &histogram, request.startTime, request.stopTime);
            destroySignalTree(std::move(signal));
        }
        return 0;
    });

    Stp::MetricHistogram::WorkerReply reply;
    reply.frequencies = std::move(histogram.bins);
    return reply;
}

Stp::MetricTimeline::WorkerReply computeMetricTimeline(
    SessionInterface& session, const Stp::MetricTimeline::BossRequest& request)
{
    const Ctp::MetricTimeline::ClientRequest& client = request.request;
    const Ctp::BaseHierarchicTimeline::TimelineRequest& window = client.timeline;
    TimelineLimits::checkRequest(window, 0);
    const std::string& expression = client.metricExpression;
    const MetricExpressionParser::PreparedExpression prepared
        = reportingExpressionErrors(expression, [&] { return MetricExpressionParser::prepareExpression(expression); });

    const std::map<std::int32_t, std::set<std::int32_t>> members
        = locationsWithGroups(session, client.locationSelection, window.locationGroups);
    std::set<std::int32_t> rows;
    for (const auto& [location, groups] : members)
        rows.insert(groups.begin(), groups.end());
    if (static_cast<std::uint64_t>(rows.size()) * window.timelineWidth > MetricLimits::maxTimelineCells)
        throw Ctp::Error(Ctp::Error::InvalidArgument,
            std::to_string(rows.size()) + " rows of " + std::to_string(window.timelineWidth)
                + " pixels exceed the maximum of " + std::to_string(MetricLimits::maxTimelineCells) + " pixels");

    Stp::MetricTimeline::WorkerReply reply;
    reply.request = client;
    const auto lock = session.stateDatabase().lock();
    const MetricEvaluator evaluator = MetricEvaluator::ofSession(session);
    reportingExpressionErrors(expression, [&] {
        for (const auto& [location, groups] : members) {
            MetricExpressionParser::ElementList elements = MetricExpressionParser::cloneElements(prepared.items);
            SignalPtr signal = translateMetricExpression(evaluator, location, elements, request.subexpressionTimelines);
            Ctp::MetricTimeline::Timeline timeline = sampleTimeline(
                *signal, window.timelineWidth, request.withSampleDetails, window.startTime, window.stopTime);
            destroySignalTree(std::move(signal));
            if (request.markLocations) {
                // Only pixels with a value: the sets of an empty pixel mean
                // nothing, and would make merged rows depend on the order of
                // the replies.
                const CompressedSet<int> self = CompressedSet<int>::fromValues({ location });
                for (Ctp::MetricTimeline::Pixel& pixel : timeline.pixels) {
                    if (pixel.is.count == 0)
                        continue;
                    pixel.minL = self;
                    pixel.maxL = self;
                }
            }
            for (const std::int32_t group : groups)
                reply.timelines[group].merge(timeline);
        }
        return 0;
    });
    for (auto& [group, timeline] : reply.timelines)
        timeline.compressRuns();
    return reply;
}

void registerMetricFunctions(intercom::RpcRegistry& registry, SessionLookup& sessions)
{
    registry.registerFunction(
        getMetricHistogramFunction, [&sessions](std::uint64_t id, Ctp::MetricHistogram::ClientRequest request) {
            return computeMetricHistogram(*sessions.getSession(id), request);
        });
    registry.registerFunction(
        getMetricTimelineFunction, [&sessions](std::uint64_t id, Stp::MetricTimeline::BossRequest request) {
            return computeMetricTimeline(*sessions.getSession(id), request);
        });
}

} // namespace Worker
