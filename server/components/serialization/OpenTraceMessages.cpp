#include "serialization/OpenTraceMessages.h"

namespace Stp::OpenTrace {

ORVANE_DEFINE_ARRAY_READER(ContextData)
ORVANE_DEFINE_ARRAY_READER(ReadContextReply)

} // namespace Stp::OpenTrace

namespace Stp::LoadEvents {

ORVANE_DEFINE_ARRAY_READER(WorkerReply)

} // namespace Stp::LoadEvents
