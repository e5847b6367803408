#include "boss/merge/MessageTimelineMerge.h"

#include "worker/queries/GroupTimelines.h"

#include <algorithm>
#include <compare>
#include <tuple>
#include <utility>

namespace Boss::Merge {

namespace {

// A total order, NaN included: the workers' times are not checked again.
bool sendsEarlier(const Ctp::MessageTimeline::Message& a, const Ctp::MessageTimeline::Message& b)
{
    std::strong_ordering order = std::strong_order(a.origin.time, b.origin.time);
    if (order == 0)
        order = a.origin.location <=> b.origin.location;
    if (order == 0)
        order = std::strong_order(a.destination.time, b.destination.time);
    if (order == 0)
        order = std::tie(a.destination.location, a.communicator, a.tag, a.type, a.origin.size, a.destination.size,
                    a.callLevel)
            <=> std::tie(
                b.destination.location, b.communicator, b.tag, b.type, b.origin.size, b.destination.size, b.callLevel);
    return order < 0;
}

} // namespace

void checkRequest(const Ctp::MessageTimeline::ClientRequest& request)
{
    Worker::TimelineLimits::checkRequest(request.timeline, request.segmentCount);
}

void merge(Stp::MessageTimeline::WorkerReply& target, Stp::MessageTimeline::WorkerReply&& source)
{
    target.merge(source);
}

Stp::MessageTimeline::WorkerReply makeServerReply(
    Stp::MessageTimeline::WorkerReply&& merged, const Ctp::MessageTimeline::ClientRequest& request)
{
    checkRequest(request);
    merged.toServerReply(request);
    merged.request = request;
    for (auto& [group, messages] : merged.timelines)
        std::stable_sort(messages.begin(), messages.end(), sendsEarlier);
    return std::move(merged);
}

} // namespace Boss::Merge
