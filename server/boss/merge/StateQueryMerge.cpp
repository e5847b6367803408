#include "boss/merge/StateQueryMerge.h"

#include "serialization/CtpError.h"
#include "worker/statedb/QueryLimits.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace Boss::Merge {

namespace {

void checkWindow(double startTime, double stopTime)
{
    QueryLimits::checkTimeWindow(startTime, stopTime);
    if (stopTime < startTime)
        throw Ctp::Error(Ctp::Error::InvalidArgument, "The time window ends before it starts");
}

} // namespace

// ------------------------------------------------------------ state summary

void checkRequest(const Ctp::StateSummary::ClientRequest& request)
{
    checkWindow(request.startTime, request.stopTime);
    // Refused here for every form of state database alike: not every form
    // checks the value itself.
    const auto groupBy = static_cast<std::int32_t>(request.groupBy);
    if (groupBy < static_cast<std::int32_t>(Ctp::StateSummary::GroupBy::Function)
        || groupBy > static_cast<std::int32_t>(Ctp::StateSummary::GroupBy::AttributeValue))
        throw std::invalid_argument("Invalid group-by value!");
}

void merge(Ctp::StateSummary::ServerReply& target, Ctp::StateSummary::ServerReply&& source)
{
    for (const auto& [key, figures] : source.summaries) {
        auto [entry, inserted] = target.summaries.try_emplace(key, figures);
        if (inserted)
            continue;
        Ctp::StateStatistics& sum = entry->second;
        sum.invocations += figures.invocations;
        sum.hits += figures.hits;
        sum.inclusiveTime += figures.inclusiveTime;
        sum.exclusiveTime += figures.exclusiveTime;
    }
}

Ctp::StateSummary::ServerReply makeServerReply(
    Ctp::StateSummary::ServerReply&& merged, const Ctp::StateSummary::ClientRequest& request)
{
    merged.request = request;
    return std::move(merged);
}

// ------------------------------------------------------------ state details

void checkRequest(const Ctp::StateDetails::ClientRequest& request)
{
    if (!std::isfinite(request.timestamp))
        throw Ctp::Error(Ctp::Error::InvalidArgument, "The time stamp must be finite");
}

void merge(Ctp::StateDetails::ServerReply& target, Ctp::StateDetails::ServerReply&& source)
{
    if (target.location == -1)
        target = std::move(source);
}

Ctp::StateDetails::ServerReply makeServerReply(
    Ctp::StateDetails::ServerReply&& merged, const Ctp::StateDetails::ClientRequest& request)
{
    merged.request = request;
    return std::move(merged);
}

// ------------------------------------------------------- call-level timeline

void checkRequest(const Ctp::CallLevelTimeline::ClientRequest& request)
{
    checkWindow(request.timeline.startTime, request.timeline.stopTime);
    QueryLimits::checkTimelineWidth(request.timeline.timelineWidth);
}

void merge(Worker::CallLevelTimelineReply& target, Worker::CallLevelTimelineReply&& source)
{
    // A location has one owner; two timelines of one location cannot both
    // be right, and neither is sent.
    target.timelines.merge(source.timelines);
    if (!source.timelines.empty())
        throw std::logic_error("Merging location results failed because there are duplicate locations!");
}

Ctp::CallLevelTimeline::ServerReply makeServerReply(
    Worker::CallLevelTimelineReply&& merged, const Ctp::CallLevelTimeline::ClientRequest& request)
{
    Ctp::CallLevelTimeline::ServerReply reply;
    reply.timelines = std::move(merged.timelines);
    reply.request = request;
    return reply;
}

// ---------------------------------------------------------------- call tree

void checkRequest(const Ctp::CallTree::ClientRequest& request)
{
    checkWindow(request.startTime, request.stopTime);
}

void merge(CallTreeShare& target, CallTreeShare&& source)
{
    if (!target.tree)
        target.tree = std::make_unique<CallTreeMerge>();
    target.tree->add(source.callTree);
}

Stp::CallTree::WorkerReply makeServerReply(CallTreeShare&& merged, const Ctp::CallTree::ClientRequest& request)
{
    Stp::CallTree::WorkerReply reply;
    reply.request = request;
    reply.callTree = merged.tree ? merged.tree->records() : CallTreeMerge().records();
    // The root counts every location with a tree; a path that some of them
    // lack was called 0 times there. The root itself keeps its empty ranges.
    const std::uint64_t locations = reply.callTree.front().count;
    for (std::size_t i = 1; i < reply.callTree.size(); ++i) {
        if (reply.callTree[i].count < locations)
            reply.callTree[i].invocations.minimum = 0.0;
    }
    return reply;
}

} // namespace Boss::Merge
