#include "serialization/StateMessages.h"

namespace Ctp {

ORVANE_DEFINE_MAP_READER(StateSummary::ClientRequest)
ORVANE_DEFINE_MAP_READER(StateSummary::ServerReply)
ORVANE_DEFINE_MAP_READER(StateTimeline::ClientRequest)
ORVANE_DEFINE_MAP_READER(StateTimeline::Timeline)
ORVANE_DEFINE_MAP_READER(StateDetails::ClientRequest)
ORVANE_DEFINE_MAP_READER(StateDetails::ServerReply)
ORVANE_DEFINE_MAP_READER(IdleSummary::ClientRequest)
ORVANE_DEFINE_MAP_READER(IdleSummary::ServerReply)
ORVANE_DEFINE_MAP_READER(LocationStateSummary::ClientRequest)
ORVANE_DEFINE_MAP_READER(LocationStateSummary::Cluster)
ORVANE_DEFINE_MAP_READER(LocationStateSummary::ServerReply)
ORVANE_DEFINE_MAP_READER(SummaryTimeline::ClientRequest)
ORVANE_DEFINE_MAP_READER(SummaryTimeline::ServerReply)
ORVANE_DEFINE_MAP_READER(CallLevelTimeline::ClientRequest)
ORVANE_DEFINE_MAP_READER(CallLevelTimeline::Timeline)

} // namespace Ctp

namespace Stp {

ORVANE_DEFINE_MAP_READER(StateTimeline::WorkerReply)

void IdleSummary::WorkerReply::msgpack_unpack(const msgpack::object& o)
{
    const msgpack::object_array& array = ::serialization::expectArray(o);
    if (array.size > 0)
        static_cast<Ctp::IdleSummary::ServerReply&>(*this).msgpack_unpack(array.ptr[0]);
    if (array.size > 1)
        ::serialization::read(array.ptr[1], conflicting);
}

} // namespace Stp
