#include "serialization/MetricHistogramMessages.h"

namespace Ctp::MetricHistogram {

ORVANE_DEFINE_MAP_HOOKS(ClientRequest)

} // namespace Ctp::MetricHistogram

namespace Stp::MetricHistogram {

ORVANE_DEFINE_MAP_HOOKS(WorkerReply)

} // namespace Stp::MetricHistogram
