#pragma once

#include "worker/statedb/CallTreeRecord.h"

#include <cstdint>
#include <vector>

class TdbState;
class TdbStateStack;
class TdbStateTree;

// The call tree of one location inside the request's window: every distinct
// call path with its enters, samples, inclusive and exclusive time, as
// flat records in pre-order (root first, children in ascending function
// id). Frames the request's filter hides get no node: their time goes to
// the nearest visible caller. Both forms give the same tree for the same
// calls.
//
// Empty for a location without a part or events, and for an inverted
// window. std::out_of_range for an unknown location; Ctp::Error for a
// window that is not finite. The tree is built and released iteratively,
// whatever the depth of the stacks.
std::vector<CallTreeRecord> getCallTree(
    TdbState& database, std::int32_t locationId, const Ctp::CallTree::ClientRequest& request);
std::vector<CallTreeRecord> getCallTree(
    TdbStateStack& database, std::int32_t locationId, const Ctp::CallTree::ClientRequest& request);
std::vector<CallTreeRecord> getCallTree(
    TdbStateTree& database, std::int32_t locationId, const Ctp::CallTree::ClientRequest& request);
