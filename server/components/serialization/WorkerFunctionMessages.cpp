#include "serialization/WorkerFunctionMessages.h"

namespace Stp::Status {

ORVANE_DEFINE_ARRAY_HOOKS(WorkerReply)

} // namespace Stp::Status

namespace Ctp::FunctionFilter {

ORVANE_DEFINE_MAP_HOOKS(Rule)
ORVANE_DEFINE_MAP_HOOKS(AddFilterRequest)

} // namespace Ctp::FunctionFilter

namespace Ctp::AlignTrace {

ORVANE_DEFINE_MAP_HOOKS(ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(ServerReply)

} // namespace Ctp::AlignTrace

namespace Stp {

ORVANE_DEFINE_ARRAY_HOOKS(CollectiveOperationSelection)

} // namespace Stp
