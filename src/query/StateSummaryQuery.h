#pragma once

#include "query/StandardDataQuery.h"

#include "serialization/Command.h"
#include "serialization/StateMessages.h"

// Command 352: the per-function (or per-group) statistics of a time window.
// The summary under id -1 (no function) is dropped before delivery.
class StateSummaryQuery : public StandardDataQuery<Ctp::GET_STATE_SUMMARY, Ctp::StateSummary::ClientRequest,
                              Ctp::StateSummary::ServerReply, true> {
public:
    using StandardDataQuery::StandardDataQuery;

    void postProcess(Ctp::StateSummary::ServerReply& reply) override { reply.summaries.erase(-1); }
};
using StateSummaryData = StateSummaryQuery::Data;
using StateSummaryReceiver = StateSummaryQuery::Receiver;
