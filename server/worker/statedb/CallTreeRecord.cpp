#include "worker/statedb/CallTreeRecord.h"

void includeValue(Ctp::ValueRange& range, double value)
{
    if (value < range.minimum)
        range.minimum = value;
    if (value > range.maximum)
        range.maximum = value;
}

void includeRange(Ctp::ValueRange& range, const Ctp::ValueRange& other)
{
    // Minimum with minimum, maximum with maximum: an empty range adds nothing.
    if (other.minimum < range.minimum)
        range.minimum = other.minimum;
    if (other.maximum > range.maximum)
        range.maximum = other.maximum;
}

ORVANE_DEFINE_MAP_HOOKS(CallTreeRecord)

namespace Ctp::CallTree {
ORVANE_DEFINE_MAP_HOOKS(ClientRequest)
} // namespace Ctp::CallTree

namespace Stp::CallTree {
ORVANE_DEFINE_MAP_HOOKS(WorkerReply)
} // namespace Stp::CallTree
