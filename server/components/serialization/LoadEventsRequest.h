#pragma once

#include "serialization/CompressedSetWire.h"
#include "serialization/RecordRules.h"
#include "utils/CompressedSet.h"

namespace Ctp::LoadEvents {

// What the client asks to load: a time interval (equal times: the whole
// trace), the locations, the functions and counters left out, and whether
// messages, I/O operations and collective operations are wanted. A map with
// str keys; an absent key keeps its default (everything selected, nothing
// filtered out).
struct ClientRequest {
    double startTime = 0.0;
    double stopTime = 0.0;
    CompressedSet<int> locationSelection = serialization::fullSet<int>();
    CompressedSet<int> stateFilter;
    CompressedSet<int> counterFilter;
    bool loadMessages = true;
    bool loadIoEvents = true;
    bool loadCollectiveOperations = true;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("StartTime", self.startTime)("StopTime", self.stopTime)("LocationSelection", self.locationSelection)(
            "StateFilter", self.stateFilter)("CounterFilter", self.counterFilter)("LoadMessages", self.loadMessages)(
            "LoadIOEvents", self.loadIoEvents)("LoadCollectiveOperations", self.loadCollectiveOperations);
    }
    ORVANE_MAP_HOOKS

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

} // namespace Ctp::LoadEvents
