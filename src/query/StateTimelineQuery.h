#pragma once

#include "query/StandardDataQuery.h"

#include "serialization/Command.h"
#include "serialization/StateMessages.h"

// Command 353: the dominant state of every pixel of a time window.
using StateTimelineQuery = StandardDataQuery<Ctp::GET_STATE_TIMELINE, Ctp::StateTimeline::ClientRequest,
    Ctp::StateTimeline::ServerReply, true>;
using StateTimelineData = StateTimelineQuery::Data;
using StateTimelineReceiver = StateTimelineQuery::Receiver;
