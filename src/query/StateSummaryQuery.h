#pragma once

#include "query/StandardDataQuery.h"

#include "serialization/StateMessages.h"

// Command 352: the per-function (or per-group) statistics of a time window.
using StateSummaryQuery
    = StandardDataQuery<352, Ctp::StateSummary::ClientRequest, Ctp::StateSummary::ServerReply, true>;
using StateSummaryData = StateSummaryQuery::Data;
using StateSummaryReceiver = StateSummaryQuery::Receiver;
