#include "serialization/MetricHistogramMessages.h"

namespace Ctp::MetricHistogram {

ORVANE_DEFINE_MAP_READER(ClientRequest)

} // namespace Ctp::MetricHistogram

namespace Stp::MetricHistogram {

ORVANE_DEFINE_MAP_READER(WorkerReply)

} // namespace Stp::MetricHistogram
