#pragma once

#include "serialization/StateMessages.h"

#include <cstdint>

class TdbState;
class TdbStateStack;
class TdbStateTree;

// The occurrence of a state that the user clicked: which function, when
// this occurrence began and ended (its own segment, or the whole call with
// "UseInclusiveTime"), its call level, source-code location, attributes
// and the call path that led to it. Frames the request's filter hides are
// left out of the path.
//
// Every miss gives the empty reply (the request echoed, ids -1, times 0).
// std::out_of_range for an unknown location or an unknown "State" id;
// Ctp::Error for a timestamp that is not finite.
Ctp::StateDetails::ServerReply getStateDetails(
    TdbState& database, std::int32_t locationId, const Ctp::StateDetails::ClientRequest& request);
Ctp::StateDetails::ServerReply getStateDetails(
    TdbStateStack& database, std::int32_t locationId, const Ctp::StateDetails::ClientRequest& request);
Ctp::StateDetails::ServerReply getStateDetails(
    TdbStateTree& database, std::int32_t locationId, const Ctp::StateDetails::ClientRequest& request);
