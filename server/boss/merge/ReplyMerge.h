#pragma once

// Folding the workers' replies of opening a trace, reading its context and
// loading its events into one reply each, and building the client's reply
// from the result. The collective calls fold pairwise in arrival order,
// starting from a default record: target is the accumulated reply, source
// the next worker's, consumed.

#include "serialization/OpenTraceMessages.h"

#include <utility>

namespace Boss::Merge {

// Trace features united; location values united, a value of 0 ("no
// events here") giving way to another worker's non-zero one; contexts
// merged with the header of the first worker (source.isMaster); warning
// tables united with target's entry kept for a text both report. target's
// isMaster stays. Passes on the context merge's conflicts.
void merge(Stp::OpenTrace::ReadContextReply& target, Stp::OpenTrace::ReadContextReply&& source);

// Trace features united, contexts merged without the header, warnings
// merged with their counts summed.
void merge(Stp::LoadEvents::WorkerReply& target, Stp::LoadEvents::WorkerReply&& source);

// The reply to opening a trace: the request, the trace's features and its
// warnings folded per type.
Ctp::OpenTrace::ServerReply makeServerReply(
    Stp::OpenTrace::ReadContextReply&& merged, Ctp::OpenTrace::ClientRequest&& request);

// The reply to loading events: the features and folded warnings of the
// merged load reply, the request left at its default.
Ctp::OpenTrace::ServerReply makeServerReply(Stp::LoadEvents::WorkerReply&& merged);

// Batched trace summaries, keyed by file name: a name new to target moves
// in; for a name both hold, target's summary stays.
template <typename SummaryMap> void mergeTraceSummaries(SummaryMap& target, SummaryMap&& source)
{
    target.merge(source);
}

} // namespace Boss::Merge
