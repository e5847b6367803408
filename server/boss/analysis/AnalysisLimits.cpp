#include "boss/analysis/AnalysisLimits.h"

#include "serialization/CtpError.h"

#include <string>

namespace Boss::Analysis {

void checkWindowOrder(const Ctp::BaseHierarchicTimeline::TimelineRequest& timeline)
{
    if (timeline.stopTime < timeline.startTime)
        throw Ctp::Error(Ctp::Error::InvalidArgument, "The time window ends before it starts");
}

void checkPixelCells(const Ctp::BaseHierarchicTimeline::TimelineRequest& timeline)
{
    const std::uint64_t cells = static_cast<std::uint64_t>(timeline.locationGroups.size()) * timeline.timelineWidth;
    if (cells > maxPixelCells) {
        throw Ctp::Error(Ctp::Error::InvalidArgument,
            "Location groups times timeline width exceed the maximum of " + std::to_string(maxPixelCells));
    }
}

} // namespace Boss::Analysis
