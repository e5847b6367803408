// The event class switches: each removes the callbacks of its record kinds,
// so that the library skips those records while the events are read.

#include "formats/Otf2CallbackSets.h"

#define ORVANE_CLEAR_EVT(events, Record) OTF2_GlobalEvtReaderCallbacks_Set##Record##Callback(events, nullptr)
#define ORVANE_CLEAR_SNAP(snapshots, Record) OTF2_GlobalSnapReaderCallbacks_Set##Record##Callback(snapshots, nullptr)

void disableMessageEventCallbacks(OTF2_GlobalEvtReaderCallbacks* e, OTF2_GlobalSnapReaderCallbacks* s)
{
    ORVANE_CLEAR_EVT(e, MpiSend);
    ORVANE_CLEAR_EVT(e, MpiIsend);
    ORVANE_CLEAR_EVT(e, MpiIsendComplete);
    ORVANE_CLEAR_EVT(e, MpiIrecvRequest);
    ORVANE_CLEAR_EVT(e, MpiRecv);
    ORVANE_CLEAR_EVT(e, MpiIrecv);
    ORVANE_CLEAR_EVT(e, RmaPut);
    ORVANE_CLEAR_EVT(e, RmaGet);
    ORVANE_CLEAR_EVT(e, RmaAtomic);
    ORVANE_CLEAR_EVT(e, RmaOpCompleteBlocking);
    ORVANE_CLEAR_EVT(e, RmaOpCompleteNonBlocking);
    ORVANE_CLEAR_EVT(e, RmaOpCompleteRemote);
#if OTF2_VERSION_MAJOR > 3 || (OTF2_VERSION_MAJOR == 3 && OTF2_VERSION_MINOR >= 1)
    ORVANE_CLEAR_EVT(e, MpiProbe);
    ORVANE_CLEAR_EVT(e, MpiMrecv);
    ORVANE_CLEAR_EVT(e, MpiImrecvRequest);
    ORVANE_CLEAR_EVT(e, MpiImrecv);
#endif
    ORVANE_CLEAR_SNAP(s, MpiSend);
    ORVANE_CLEAR_SNAP(s, MpiIsend);
    ORVANE_CLEAR_SNAP(s, MpiIsendComplete);
    ORVANE_CLEAR_SNAP(s, MpiIrecvRequest);
    ORVANE_CLEAR_SNAP(s, MpiRecv);
    ORVANE_CLEAR_SNAP(s, MpiIrecv);
}

void disableIoEventCallbacks(OTF2_GlobalEvtReaderCallbacks* e, OTF2_GlobalSnapReaderCallbacks*)
{
    ORVANE_CLEAR_EVT(e, IoCreateHandle);
    ORVANE_CLEAR_EVT(e, IoDestroyHandle);
    ORVANE_CLEAR_EVT(e, IoDuplicateHandle);
    ORVANE_CLEAR_EVT(e, IoSeek);
    ORVANE_CLEAR_EVT(e, IoChangeStatusFlags);
    ORVANE_CLEAR_EVT(e, IoDeleteFile);
    ORVANE_CLEAR_EVT(e, IoOperationBegin);
    ORVANE_CLEAR_EVT(e, IoOperationTest);
    ORVANE_CLEAR_EVT(e, IoOperationIssued);
    ORVANE_CLEAR_EVT(e, IoOperationComplete);
    ORVANE_CLEAR_EVT(e, IoOperationCancelled);
    ORVANE_CLEAR_EVT(e, IoAcquireLock);
    ORVANE_CLEAR_EVT(e, IoReleaseLock);
    ORVANE_CLEAR_EVT(e, IoTryLock);
}

void disableCollectiveEventCallbacks(OTF2_GlobalEvtReaderCallbacks* e, OTF2_GlobalSnapReaderCallbacks* s)
{
    ORVANE_CLEAR_EVT(e, MpiCollectiveBegin);
    ORVANE_CLEAR_EVT(e, MpiCollectiveEnd);
    ORVANE_CLEAR_EVT(e, RmaCollectiveBegin);
    ORVANE_CLEAR_EVT(e, RmaCollectiveEnd);
    ORVANE_CLEAR_EVT(e, NonBlockingCollectiveRequest);
    ORVANE_CLEAR_EVT(e, NonBlockingCollectiveComplete);
    ORVANE_CLEAR_EVT(e, ThreadFork);
    ORVANE_CLEAR_EVT(e, ThreadJoin);
    ORVANE_CLEAR_EVT(e, ThreadTeamBegin);
    ORVANE_CLEAR_EVT(e, ThreadTeamEnd);
    ORVANE_CLEAR_EVT(e, ThreadCreate);
    ORVANE_CLEAR_EVT(e, ThreadBegin);
    ORVANE_CLEAR_EVT(e, ThreadWait);
    ORVANE_CLEAR_EVT(e, ThreadEnd);
    ORVANE_CLEAR_SNAP(s, MpiCollectiveBegin);
    ORVANE_CLEAR_SNAP(s, MpiCollectiveEnd);
}

void disableMetricEventCallbacks(OTF2_GlobalEvtReaderCallbacks* e, OTF2_GlobalSnapReaderCallbacks* s)
{
    ORVANE_CLEAR_EVT(e, Metric);
    ORVANE_CLEAR_SNAP(s, Metric);
}

#undef ORVANE_CLEAR_EVT
#undef ORVANE_CLEAR_SNAP
