#pragma once

#include "worker/statedb/StateDefinitions.h"
#include "worker/statedb/TdbStateStack.h"
#include "worker/statedb/TdbStateTree.h"
#include "worker/statedb/WorkerTraceData.h"
#include "worker/store/SourceCodeLocationTable.h"

#include <cstdint>
#include <unordered_map>

namespace Worker {

// The per-trace state of one worker: the trace's locations and definitions
// and both forms of the state database over them. Members are destroyed in
// reverse order, so the databases go before the tables they point into and
// the tree form before the stack form.
struct TraceState {
    TraceState();
    ~TraceState();
    TraceState(const TraceState&) = delete;
    TraceState& operator=(const TraceState&) = delete;

    WorkerTraceData trace;
    StateDefinitions definitions;
    SourceCodeLocationTable sourceCodeLocations;
    // Per location its properties, sorted by key.
    std::unordered_map<std::int32_t, AttributeList> locationProperties;
    TdbStateStack stack;
    TdbStateTree tree;
};

} // namespace Worker
