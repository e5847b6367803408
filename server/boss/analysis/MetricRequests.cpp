#include "boss/analysis/MetricRequests.h"

#include "boss/analysis/AnalysisLimits.h"

#include "serialization/CtpError.h"
#include "worker/queries/MetricQueries.h"
#include "worker/statedb/QueryLimits.h"

#include <cmath>
#include <string>

namespace Boss::Analysis {

namespace {

void checkExpression(const std::string& expression)
{
    if (expression.size() > maxMetricExpressionLength) {
        throw Ctp::Error(Ctp::Error::InvalidArgument,
            "The metric expression exceeds the maximum length of " + std::to_string(maxMetricExpressionLength));
    }
}

} // namespace

void checkMetricTimelineRequest(const Ctp::MetricTimeline::ClientRequest& request)
{
    QueryLimits::checkTimeWindow(request.timeline.startTime, request.timeline.stopTime);
    checkWindowOrder(request.timeline);
    QueryLimits::checkTimelineWidth(request.timeline.timelineWidth);
    checkPixelCells(request.timeline);
    checkExpression(request.metricExpression);
}

void checkReducedMetricTimelineRequest(const Ctp::ReducedMetricTimeline::ClientRequest& request)
{
    checkMetricTimelineRequest(request.metricTimeline);
    if (!Ctp::ReducedMetricTimeline::isKnownReduction(request.reduction))
        throw Ctp::Error(Ctp::Error::InvalidArgument, "Unknown reduction operation specified!");
}

void checkMetricHistogramRequest(const Ctp::MetricHistogram::ClientRequest& request)
{
    QueryLimits::checkTimeWindow(request.startTime, request.stopTime);
    if (request.stopTime < request.startTime)
        throw Ctp::Error(Ctp::Error::InvalidArgument, "The time window ends before it starts");
    if (std::isnan(request.minimumValue) || std::isnan(request.maximumValue)
        || request.maximumValue < request.minimumValue)
        throw Ctp::Error(Ctp::Error::InvalidArgument, "Invalid histogram range specified!");
    if (request.binCount > Worker::MetricLimits::maxBinCount) {
        throw Ctp::Error(Ctp::Error::InvalidArgument,
            "Bin count " + std::to_string(request.binCount) + " exceeds the maximum of "
                + std::to_string(Worker::MetricLimits::maxBinCount));
    }
    checkExpression(request.metricExpression);
}

} // namespace Boss::Analysis
