#include "serialization/OpenTraceMessages.h"

namespace Ctp::OpenTrace {

ORVANE_DEFINE_MAP_READER(ClientRequest)
ORVANE_DEFINE_MAP_READER(WarningSummary)
ORVANE_DEFINE_MAP_READER(ServerReply)

} // namespace Ctp::OpenTrace

namespace Stp::OpenTrace {

ORVANE_DEFINE_ARRAY_READER(BossRequest)
ORVANE_DEFINE_ARRAY_READER(ContextData)
ORVANE_DEFINE_ARRAY_READER(ReadContextReply)

} // namespace Stp::OpenTrace

namespace Stp::LoadEvents {

ORVANE_DEFINE_ARRAY_READER(WorkerReply)

} // namespace Stp::LoadEvents
