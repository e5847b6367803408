#pragma once

#include "query/StandardDataQuery.h"

#include "serialization/StateMessages.h"

// Command 353: the dominant state of every pixel of a time window.
using StateTimelineQuery
    = StandardDataQuery<353, Ctp::StateTimeline::ClientRequest, Ctp::StateTimeline::ServerReply, true>;
using StateTimelineData = StateTimelineQuery::Data;
using StateTimelineReceiver = StateTimelineQuery::Receiver;
