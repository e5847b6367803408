#include "serialization/CommonRecords.h"

ORVANE_DEFINE_ARRAY_HOOKS(Ctp::ValueStatistics)
ORVANE_DEFINE_ARRAY_HOOKS(Ctp::ValueRange)
ORVANE_DEFINE_MAP_HOOKS(Ctp::BaseTimeline::TimelineRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::BaseHierarchicTimeline::TimelineRequest)

template struct Ctp::GroupedValueTimeline<std::int32_t>;
template struct Ctp::GroupedValueTimeline<std::uint64_t>;
