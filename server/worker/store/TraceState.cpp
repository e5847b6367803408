#include "worker/store/TraceState.h"

namespace Worker {

TraceState::TraceState()
    : definitions(trace)
    , stack(definitions, trace)
    , tree(definitions, trace)
{
}

TraceState::~TraceState() = default;

} // namespace Worker
