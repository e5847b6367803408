#pragma once

#include "query/StandardDataQuery.h"

#include "boss/files/ThumbnailMessages.h"
#include "serialization/Command.h"

// Command 289: the trace's stored overview, resampled to the asked width.
// Not cached: the store grows while a trace loads.
using ThumbnailQuery
    = StandardDataQuery<Ctp::GET_THUMBNAIL, Ctp::Thumbnail::ClientRequest, Ctp::Thumbnail::ServerReply, false>;
using ThumbnailData = ThumbnailQuery::Data;
using ThumbnailReceiver = ThumbnailQuery::Receiver;
