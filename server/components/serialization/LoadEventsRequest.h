#pragma once

#include "serialization/CompressedSetWire.h"
#include "serialization/RecordRules.h"
#include "utils/CompressedSet.h"

namespace Ctp::LoadEvents {

// What the client asks to load: a time interval (equal times: the whole
// trace), the locations, the functions and counters left out, and whether
// messages, I/O operations and collective operations are wanted. A map with
// str keys, also the argument of "worker::session::loadEvents"; an absent
// key keeps its default. The client always sends every key: an absent
// selection is empty, so a request without "LocationSelection" reads no
// location, and the three event classes are wanted.
struct ClientRequest {
    double startTime = 0.0;
    double stopTime = 0.0;
    // The locations whose events are read.
    CompressedSet<int> locationSelection;
    // The functions and counters whose events are left out.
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
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

} // namespace Ctp::LoadEvents
