#pragma once

// The call tree as it leaves the state database and travels from the
// workers to the boss: a flat list of node records in pre-order, each node
// followed by its subtree, the depth giving the structure. Also the call-tree
// request (359) and the worker's partial reply.

#include "serialization/CommonRecords.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/RecordRules.h"
#include "serialization/StateMessages.h"

#include <cstdint>
#include <vector>

// Widens a (minimum, maximum) range by one value. Comparisons with NaN are
// false, so a NaN leaves the range as it was.
void includeValue(Ctp::ValueRange& range, double value);
// Widens a range by another range.
void includeRange(Ctp::ValueRange& range, const Ctp::ValueRange& other);

// One node of a call tree. In a single location's tree every range holds
// one value and the count is 1; merged trees widen the ranges and add up
// the counts. A default range is empty: (largest double, its negative).
struct CallTreeRecord {
    std::uint32_t depth = 0;
    std::int32_t state = -1;
    Ctp::ValueRange invocations;
    Ctp::ValueRange sampleHits;
    Ctp::ValueRange inclusiveTime;
    Ctp::ValueRange exclusiveTime;
    std::uint64_t count = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("CD", self.depth)("S", self.state)("IC", self.invocations)("SH", self.sampleHits)("IT", self.inclusiveTime)(
            "ET", self.exclusiveTime)("N", self.count);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const CallTreeRecord&, const CallTreeRecord&) = default;
};

namespace Ctp::CallTree {

// Note the spelling "FunctionFilterId", as in the state summary request.
struct ClientRequest {
    double startTime = 0.0;
    double stopTime = 0.0;
    CompressedSet<int> locations = ::serialization::fullSet<int>();
    std::uint32_t functionFilterId = 0;
    std::int32_t eventMode = EventMode::EventsAndSamples;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("StartTime", self.startTime)("StopTime", self.stopTime)("Locations", self.locations)(
            "FunctionFilterId", self.functionFilterId)("EventMode", self.eventMode);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

} // namespace Ctp::CallTree

namespace Stp::CallTree {

// A worker's share: the request left at its defaults for the boss to fill,
// and the merged tree of the worker's locations.
struct WorkerReply {
    Ctp::CallTree::ClientRequest request;
    std::vector<CallTreeRecord> callTree;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("CallTree", self.callTree);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const WorkerReply&, const WorkerReply&) = default;
};

} // namespace Stp::CallTree
