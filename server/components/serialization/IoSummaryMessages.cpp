#include "serialization/IoSummaryMessages.h"

ORVANE_DEFINE_MAP_HOOKS(Ctp::IoSummary::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::IoSummary::ServerReply)
ORVANE_DEFINE_MAP_HOOKS(Ctp::IoSummaryTimeline::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::IoSummaryTimeline::ServerReply)
ORVANE_DEFINE_ARRAY_HOOKS(Stp::IoSummaryTimeline::WorkerReply)
