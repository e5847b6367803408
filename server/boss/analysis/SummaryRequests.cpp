// The idle summary (355), the location state summary (356) and the summary
// timeline (357): standard requests whose workers answer for their own
// locations and whose boss merges and finishes the replies.

#include "boss/analysis/SummaryRequests.h"

#include "boss/analysis/AnalysisRequestRegistration.h"
#include "boss/analysis/StandardRequest.h"
#include "boss/merge/SummaryMerge.h"

#include "serialization/CtpError.h"
#include "worker/queries/SummaryQueries.h"
#include "worker/statedb/QueryLimits.h"

#include <string>

namespace Boss {

namespace Analysis {

void checkSummaryWindow(double startTime, double stopTime)
{
    QueryLimits::checkTimeWindow(startTime, stopTime);
    if (stopTime < startTime)
        throw Ctp::Error(Ctp::Error::InvalidArgument, "The time window ends before it starts");
}

namespace {

std::uint64_t groupingRanges(const Ctp::StateSummary::ClientRequest& request)
{
    std::uint64_t ranges = 0;
    for (const auto& [group, ids] : request.grouping)
        ranges += ids.ranges().size() + 1;
    return ranges;
}

void checkAtMost(std::uint64_t value, std::uint64_t maximum, const char* what)
{
    if (value > maximum) {
        throw Ctp::Error(Ctp::Error::InvalidArgument,
            std::string(what) + " " + std::to_string(value) + " exceeds the maximum of " + std::to_string(maximum));
    }
}

} // namespace

void checkStateSummaryRequest(const Ctp::StateSummary::ClientRequest& request)
{
    checkSummaryWindow(request.startTime, request.stopTime);
    checkAtMost(groupingRanges(request), maxGroupingRanges, "Grouping ranges");
}

void checkIdleSummaryRequest(const Ctp::IdleSummary::ClientRequest& request)
{
    checkSummaryWindow(request.startTime, request.stopTime);
}

void checkLocationStateSummaryRequest(const Ctp::LocationStateSummary::ClientRequest& request)
{
    checkStateSummaryRequest(request.stateSummaryRequest);
    checkAtMost(request.maxLocationGroupCount, maxLocationGroupCount, "MaxLocationGroupCount");
    checkAtMost(request.minLocationGroupCount, maxLocationGroupCount, "MinLocationGroupCount");
    checkAtMost(request.maxNumberOfStates, maxNumberOfStates, "MaxNumberOfStates");
}

void checkSummaryTimelineRequest(const Ctp::SummaryTimeline::ClientRequest& request)
{
    checkStateSummaryRequest(request.stateSummaryRequest);
    QueryLimits::checkTimelineWidth(request.timelineWidth);
    checkAtMost(std::uint64_t { request.timelineWidth } * (groupingRanges(request.stateSummaryRequest) + 1),
        maxSummaryTimelineCells, "Timeline width times grouping ranges");
}

} // namespace Analysis

template <> struct StandardRequestTraits<Ctp::IdleSummary::ClientRequest, Stp::IdleSummary::WorkerReply> {
    static constexpr const char* workerFunction = Worker::getIdleSummaryFunction;

    static void check(const Ctp::IdleSummary::ClientRequest& request) { Analysis::checkIdleSummaryRequest(request); }

    static void merge(Stp::IdleSummary::WorkerReply& target, Stp::IdleSummary::WorkerReply&& source)
    {
        Merge::mergeIdleSummary(target, source);
    }

    static Ctp::IdleSummary::ServerReply makeServerReply(
        Stp::IdleSummary::WorkerReply&& merged, const Ctp::IdleSummary::ClientRequest& request)
    {
        return Merge::idleServerReply(std::move(merged), request);
    }
};

template <>
struct StandardRequestTraits<Ctp::LocationStateSummary::ClientRequest, Ctp::LocationStateSummary::ServerReply> {
    static constexpr const char* workerFunction = Worker::getLocationStateSummaryFunction;

    static void check(const Ctp::LocationStateSummary::ClientRequest& request)
    {
        Analysis::checkLocationStateSummaryRequest(request);
    }

    static void merge(Ctp::LocationStateSummary::ServerReply& target, Ctp::LocationStateSummary::ServerReply&& source)
    {
        Merge::mergeLocationStateSummary(target, std::move(source));
    }

    static Ctp::LocationStateSummary::ServerReply makeServerReply(
        Ctp::LocationStateSummary::ServerReply&& merged, const Ctp::LocationStateSummary::ClientRequest& request)
    {
        return Merge::finalizeLocationStateSummary(std::move(merged), request);
    }
};

template <> struct StandardRequestTraits<Ctp::SummaryTimeline::ClientRequest, Ctp::SummaryTimeline::ServerReply> {
    static constexpr const char* workerFunction = Worker::getSummaryTimelineFunction;

    static void check(const Ctp::SummaryTimeline::ClientRequest& request)
    {
        Analysis::checkSummaryTimelineRequest(request);
    }

    static void merge(Ctp::SummaryTimeline::ServerReply& target, Ctp::SummaryTimeline::ServerReply&& source)
    {
        Merge::mergeSummaryTimeline(target, std::move(source));
    }

    static Ctp::SummaryTimeline::ServerReply makeServerReply(
        Ctp::SummaryTimeline::ServerReply&& merged, const Ctp::SummaryTimeline::ClientRequest& request)
    {
        return Merge::finalizeSummaryTimeline(std::move(merged), request);
    }
};

using IdleSummaryRequest
    = StandardRequest<Ctp::IdleSummary::ClientRequest, Ctp::IdleSummary::ClientRequest, Stp::IdleSummary::WorkerReply>;
using LocationStateSummaryRequest = StandardRequest<Ctp::LocationStateSummary::ClientRequest,
    Ctp::LocationStateSummary::ClientRequest, Ctp::LocationStateSummary::ServerReply>;
using SummaryTimelineRequest = StandardRequest<Ctp::SummaryTimeline::ClientRequest, Ctp::SummaryTimeline::ClientRequest,
    Ctp::SummaryTimeline::ServerReply>;

void registerSummaryRequests(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<IdleSummaryRequest>(registry, Ctp::GET_IDLE_SUMMARY);
    RequestHandlerFactory::add<LocationStateSummaryRequest>(registry, Ctp::GET_LOCATION_STATE_SUMMARY);
    RequestHandlerFactory::add<SummaryTimelineRequest>(registry, Ctp::GET_SUMMARY_TIMELINE);
}

} // namespace Boss
