#include "serialization/StateMessages.h"

namespace Ctp {

ORVANE_DEFINE_MAP_HOOKS(StateSummary::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(StateSummary::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(StateTimeline::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(StateTimeline::Timeline)
ORVANE_DEFINE_MAP_HOOKS(StateDetails::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(StateDetails::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(IdleSummary::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(IdleSummary::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(LocationStateSummary::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(LocationStateSummary::Cluster)
ORVANE_DEFINE_MAP_HOOKS(LocationStateSummary::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(SummaryTimeline::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(SummaryTimeline::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(CallLevelTimeline::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(CallLevelTimeline::Timeline)

} // namespace Ctp

namespace Stp {

ORVANE_DEFINE_MAP_HOOKS(StateTimeline::WorkerReply)

void IdleSummary::WorkerReply::msgpack_unpack(const msgpack::object& o)
{
    const msgpack::object_array& array = ::serialization::expectArray(o);
    if (array.size > 0)
        static_cast<Ctp::IdleSummary::ServerReply&>(*this).msgpack_unpack(array.ptr[0]);
    if (array.size > 1)
        ::serialization::read(array.ptr[1], conflicting);
}

} // namespace Stp

ORVANE_DEFINE_ARRAY_HOOKS(Ctp::StateStatistics)
ORVANE_DEFINE_ARRAY_HOOKS(Ctp::StateTimelineEntry)
ORVANE_DEFINE_ARRAY_HOOKS(Ctp::CallLevelEntry)
ORVANE_DEFINE_ARRAY_HOOKS(Ctp::IdleSummaryKey)
ORVANE_DEFINE_MAP_HOOKS(Ctp::IdleTimes)
ORVANE_DEFINE_ARRAY_HOOKS(Stp::StateTimeline::State)

template struct Ctp::BaseHierarchicTimeline::ServerReply<Ctp::StateTimeline::Timeline,
    Ctp::StateTimeline::ClientRequest>;
template struct Ctp::BaseTimeline::ServerReply<Ctp::CallLevelTimeline::Timeline, Ctp::CallLevelTimeline::ClientRequest>;
