#include "worker/statedb/QueryLimits.h"

#include "serialization/CtpError.h"

#include <cmath>
#include <string>

namespace QueryLimits {

void checkTimeWindow(double startTime, double stopTime)
{
    // The difference matters too: pixel times are computed from it.
    if (!std::isfinite(startTime) || !std::isfinite(stopTime) || !std::isfinite(stopTime - startTime))
        throw Ctp::Error(Ctp::Error::InvalidArgument, "The time window must be finite");
}

void checkTimelineWidth(std::uint32_t width)
{
    if (width > maxTimelineWidth) {
        throw Ctp::Error(Ctp::Error::InvalidArgument,
            "Timeline width " + std::to_string(width) + " exceeds the maximum of " + std::to_string(maxTimelineWidth));
    }
}

} // namespace QueryLimits
