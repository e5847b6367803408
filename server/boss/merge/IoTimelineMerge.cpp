#include "boss/merge/IoTimelineMerge.h"

#include "worker/queries/GroupTimelines.h"

#include <algorithm>
#include <compare>
#include <stdexcept>
#include <tuple>
#include <utility>

namespace Boss::Merge {

namespace {

// A total order, NaN included: the workers' times are not checked again.
bool startsEarlier(const Ctp::IoTimeline::Io& a, const Ctp::IoTimeline::Io& b)
{
    std::strong_ordering order = std::strong_order(a.startTime, b.startTime);
    if (order == 0)
        order = std::tie(a.location, a.paradigm, a.eventIndex) <=> std::tie(b.location, b.paradigm, b.eventIndex);
    if (order == 0)
        order = std::strong_order(a.endTime, b.endTime);
    return order < 0;
}

// The owner echoes the request with the operation; the others answer with
// the default reply, whose request is the default one.
bool holdsOperation(const Ctp::IoDetails::ServerReply& reply)
{
    return reply != Ctp::IoDetails::ServerReply {};
}

} // namespace

void checkRequest(const Ctp::IoTimeline::ClientRequest& request)
{
    Worker::TimelineLimits::checkRequest(request.timeline, request.segmentCount);
}

void merge(Stp::IoTimeline::WorkerReply& target, Stp::IoTimeline::WorkerReply&& source)
{
    target.merge(source);
}

Ctp::IoTimeline::ServerReply makeServerReply(
    Stp::IoTimeline::WorkerReply&& merged, const Ctp::IoTimeline::ClientRequest& request)
{
    checkRequest(request);
    for (auto& [group, row] : merged.timelines) {
        // Segments are looked up by index in the client: a list of another
        // length would put bursts in the wrong place.
        if (!row.bursts.empty() && row.bursts.size() != request.segmentCount)
            throw std::logic_error("Burst timelines should both have a size equal to the segment count!");
        std::sort(row.events.begin(), row.events.end(), startsEarlier);
        row.finalize(request);
    }
    Ctp::IoTimeline::ServerReply reply;
    reply.request = request;
    reply.timelines = std::move(merged.timelines);
    return reply;
}

void merge(Ctp::IoDetails::ServerReply& target, Ctp::IoDetails::ServerReply&& source)
{
    if (!holdsOperation(target) && holdsOperation(source))
        target = std::move(source);
}

Ctp::IoDetails::ServerReply makeServerReply(
    Ctp::IoDetails::ServerReply&& merged, const Ctp::IoDetails::ClientRequest& request)
{
    merged.request = request;
    return std::move(merged);
}

} // namespace Boss::Merge
