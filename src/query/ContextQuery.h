#pragma once

#include "query/StandardDataQuery.h"

#include "serialization/TraceContext.h"

// Command 288: the trace context of the open trace. The request has no
// record; the reply record is the whole context, as the server sends it.
// The client's derived model (ContextData) comes from ContextDataQuery in
// query/context/ContextDataQuery.h, which checks the record first.
using ContextQuery = StandardDataQuery<Ctp::GET_CONTEXT, void, Stp::TraceContext, false>;
using ContextReceiver = ContextQuery::Receiver;
