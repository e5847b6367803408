#include "serialization/WorkerFunctionMessages.h"

namespace Stp::Status {

ORVANE_DEFINE_ARRAY_READER(WorkerReply)

} // namespace Stp::Status

namespace Ctp::FunctionFilter {

ORVANE_DEFINE_MAP_READER(Rule)
ORVANE_DEFINE_MAP_READER(AddFilterRequest)

} // namespace Ctp::FunctionFilter

namespace Ctp::AlignTrace {

ORVANE_DEFINE_MAP_READER(ClientRequest)
ORVANE_DEFINE_MAP_READER(ServerReply)

} // namespace Ctp::AlignTrace

namespace Stp {

ORVANE_DEFINE_ARRAY_READER(CollectiveOperationSelection)

} // namespace Stp
