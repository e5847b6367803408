#include "serialization/OpenTraceMessages.h"

namespace Ctp::OpenTrace {

ORVANE_DEFINE_MAP_HOOKS(ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(WarningSummary)
ORVANE_DEFINE_MAP_HOOKS(ServerReply)

} // namespace Ctp::OpenTrace

namespace Stp::OpenTrace {

ORVANE_DEFINE_ARRAY_HOOKS(BossRequest)
ORVANE_DEFINE_ARRAY_HOOKS(ContextData)
ORVANE_DEFINE_ARRAY_HOOKS(ReadContextReply)

} // namespace Stp::OpenTrace

namespace Stp::LoadEvents {

ORVANE_DEFINE_ARRAY_HOOKS(WorkerReply)

} // namespace Stp::LoadEvents
