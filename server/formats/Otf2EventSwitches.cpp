// The event class switches: each removes the callbacks of its record kinds,
// so that the library skips those records while the events are read.

#include "formats/Otf2CallbackSets.h"

#define ORVANE_CLEAR_EVT(sets, Record) ORVANE_SET_EVENT(sets, Record, nullptr)
#define ORVANE_CLEAR_SNAP(sets, Record)                                                                                \
    OTF2_GlobalSnapReaderCallbacks_Set##Record##Callback((sets).globalSnapCallbacks, nullptr)

void disableMessageEventCallbacks(Otf2CallbackSets& sets)
{
    ORVANE_CLEAR_EVT(sets, MpiSend);
    ORVANE_CLEAR_EVT(sets, MpiIsend);
    ORVANE_CLEAR_EVT(sets, MpiIsendComplete);
    ORVANE_CLEAR_EVT(sets, MpiIrecvRequest);
    ORVANE_CLEAR_EVT(sets, MpiRecv);
    ORVANE_CLEAR_EVT(sets, MpiIrecv);
    ORVANE_CLEAR_EVT(sets, RmaPut);
    ORVANE_CLEAR_EVT(sets, RmaGet);
    ORVANE_CLEAR_EVT(sets, RmaAtomic);
    ORVANE_CLEAR_EVT(sets, RmaOpCompleteBlocking);
    ORVANE_CLEAR_EVT(sets, RmaOpCompleteNonBlocking);
    ORVANE_CLEAR_EVT(sets, RmaOpCompleteRemote);
#if OTF2_VERSION_MAJOR > 3 || (OTF2_VERSION_MAJOR == 3 && OTF2_VERSION_MINOR >= 1)
    ORVANE_CLEAR_EVT(sets, MpiProbe);
    ORVANE_CLEAR_EVT(sets, MpiMrecv);
    ORVANE_CLEAR_EVT(sets, MpiImrecvRequest);
    ORVANE_CLEAR_EVT(sets, MpiImrecv);
#endif
    ORVANE_CLEAR_SNAP(sets, MpiSend);
    ORVANE_CLEAR_SNAP(sets, MpiIsend);
    ORVANE_CLEAR_SNAP(sets, MpiIsendComplete);
    ORVANE_CLEAR_SNAP(sets, MpiIrecvRequest);
    ORVANE_CLEAR_SNAP(sets, MpiRecv);
    ORVANE_CLEAR_SNAP(sets, MpiIrecv);
}

void disableIoEventCallbacks(Otf2CallbackSets& sets)
{
    ORVANE_CLEAR_EVT(sets, IoCreateHandle);
    ORVANE_CLEAR_EVT(sets, IoDestroyHandle);
    ORVANE_CLEAR_EVT(sets, IoDuplicateHandle);
    ORVANE_CLEAR_EVT(sets, IoSeek);
    ORVANE_CLEAR_EVT(sets, IoChangeStatusFlags);
    ORVANE_CLEAR_EVT(sets, IoDeleteFile);
    ORVANE_CLEAR_EVT(sets, IoOperationBegin);
    ORVANE_CLEAR_EVT(sets, IoOperationTest);
    ORVANE_CLEAR_EVT(sets, IoOperationIssued);
    ORVANE_CLEAR_EVT(sets, IoOperationComplete);
    ORVANE_CLEAR_EVT(sets, IoOperationCancelled);
    ORVANE_CLEAR_EVT(sets, IoAcquireLock);
    ORVANE_CLEAR_EVT(sets, IoReleaseLock);
    ORVANE_CLEAR_EVT(sets, IoTryLock);
}

void disableCollectiveEventCallbacks(Otf2CallbackSets& sets)
{
    ORVANE_CLEAR_EVT(sets, MpiCollectiveBegin);
    ORVANE_CLEAR_EVT(sets, MpiCollectiveEnd);
    ORVANE_CLEAR_EVT(sets, RmaCollectiveBegin);
    ORVANE_CLEAR_EVT(sets, RmaCollectiveEnd);
    ORVANE_CLEAR_EVT(sets, NonBlockingCollectiveRequest);
    ORVANE_CLEAR_EVT(sets, NonBlockingCollectiveComplete);
    ORVANE_CLEAR_EVT(sets, ThreadFork);
    ORVANE_CLEAR_EVT(sets, ThreadJoin);
    ORVANE_CLEAR_EVT(sets, ThreadTeamBegin);
    ORVANE_CLEAR_EVT(sets, ThreadTeamEnd);
    ORVANE_CLEAR_EVT(sets, ThreadCreate);
    ORVANE_CLEAR_EVT(sets, ThreadBegin);
    ORVANE_CLEAR_EVT(sets, ThreadWait);
    ORVANE_CLEAR_EVT(sets, ThreadEnd);
    ORVANE_CLEAR_SNAP(sets, MpiCollectiveBegin);
    ORVANE_CLEAR_SNAP(sets, MpiCollectiveEnd);
}

void disableMetricEventCallbacks(Otf2CallbackSets& sets)
{
    ORVANE_CLEAR_EVT(sets, Metric);
    ORVANE_CLEAR_SNAP(sets, Metric);
}

#undef ORVANE_CLEAR_EVT
#undef ORVANE_CLEAR_SNAP
