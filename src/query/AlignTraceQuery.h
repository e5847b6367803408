#pragma once

#include "query/QueryManager.h"
#include "query/StandardDataQuery.h"

#include "serialization/Command.h"
#include "serialization/WorkerFunctionMessages.h"

// Command 512: a location's invocation profile up to a time (a request
// without counts), or the time at which the location reached a profile (a
// request with counts). Equal requests may be answered from the cache.
using AlignTraceQuery
    = StandardDataQuery<Ctp::ALIGN_TRACE, Ctp::AlignTrace::ClientRequest, Ctp::AlignTrace::ServerReply, true>;
using AlignTraceData = AlignTraceQuery::Data;
// The trace's one manager of alignment requests.
using AlignTraceQueryManager = QueryManager<AlignTraceQuery>;
