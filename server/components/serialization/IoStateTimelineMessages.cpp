#include "serialization/IoStateTimelineMessages.h"

ORVANE_DEFINE_MAP_HOOKS(Ctp::IoStateTimeline::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::IoStateTimeline::ServerReply)
ORVANE_DEFINE_ARRAY_HOOKS(Stp::IoStateTimeline::WorkerReply)
