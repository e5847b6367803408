#include "query/ReducedMetricTimelineQuery.h"

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

void ReducedMetricTimelineQuery::completeReply(Ctp::ReducedMetricTimeline::ServerReply& reply, std::uint64_t width)
{
    for (auto& [id, timeline] : reply.timelines) {
        if (!timeline.positions.empty()) {
            std::vector<double> expanded = serialization::expandRuns(timeline.values, timeline.positions, width);
            timeline.values = std::move(expanded);
            timeline.positions.clear();
        }
        if (timeline.values.size() != width)
            throw std::length_error("Timeline " + std::to_string(id) + " has " + std::to_string(timeline.values.size())
                + " values for " + std::to_string(width) + " columns");
    }
}
