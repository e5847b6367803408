#include "boss/merge/StateTimelineMerge.h"

#include "worker/queries/GroupTimelines.h"

#include <stdexcept>
#include <utility>

namespace Boss::Merge {

void checkRequest(const Ctp::StateTimeline::ClientRequest& request)
{
    Worker::TimelineLimits::checkRequest(request.timeline, 0);
}

void merge(Stp::StateTimeline::WorkerReply& target, Stp::StateTimeline::WorkerReply&& source)
{
    Stp::StateTimeline::merge(target, source);
}

Ctp::StateTimeline::ServerReply makeServerReply(
    const Stp::StateTimeline::WorkerReply& merged, Ctp::StateTimeline::ClientRequest request)
{
    const std::uint32_t width = request.timeline.timelineWidth;
    for (const auto& [group, list] : merged.timelines) {
        for (std::size_t k = 0; k < list.size(); ++k) {
            // The client draws each segment up to the next one's start.
            if (list[k].start >= width || (k > 0 && list[k].start <= list[k - 1].start))
                throw std::logic_error("Worker reply holds a state timeline outside the requested width!");
        }
    }
    return Stp::StateTimeline::toServerReply(merged, std::move(request));
}

} // namespace Boss::Merge
