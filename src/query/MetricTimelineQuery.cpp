#include "query/MetricTimelineQuery.h"

#include <stdexcept>
#include <string>

void MetricTimelineQuery::completeReply(Ctp::MetricTimeline::ServerReply& reply, std::uint64_t width)
{
    for (auto& [id, timeline] : reply.timelines) {
        if (timeline.positions.empty())
            continue;
        std::vector<Ctp::MetricTimeline::Pixel> expanded
            = serialization::expandRuns(timeline.pixels, timeline.positions, width);
        if (expanded.size() != width)
            throw std::length_error("The runs of timeline " + std::to_string(id) + " cover "
                + std::to_string(expanded.size()) + " columns instead of " + std::to_string(width));
        timeline.pixels = std::move(expanded);
        timeline.positions.clear();
    }
}
