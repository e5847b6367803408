// Event records that pass through the frame (window stop, progress count,
// location checks) and add nothing to the trace store.

#include "formats/Otf2CallbackForwarding.h"
#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Data.h"

using otf2callbacks::forward;
using otf2callbacks::passOnly;

void registerSyncEventCallbacks(Otf2CallbackSets& sets)
{
    ORVANE_SET_EVENT(sets, CommCreate, forward<"CommCreate", passOnly>);
    ORVANE_SET_EVENT(sets, CommDestroy, forward<"CommDestroy", passOnly>);
#if OTF2_VERSION_MAJOR > 3 || (OTF2_VERSION_MAJOR == 3 && OTF2_VERSION_MINOR >= 1)
    ORVANE_SET_EVENT(sets, MpiProbe, forward<"MpiProbe", passOnly>);
    ORVANE_SET_EVENT(sets, MpiMrecv, forward<"MpiMrecv", passOnly>);
    ORVANE_SET_EVENT(sets, MpiImrecvRequest, forward<"MpiImrecvRequest", passOnly>);
    ORVANE_SET_EVENT(sets, MpiImrecv, forward<"MpiImrecv", passOnly>);
#endif
    ORVANE_SET_EVENT(sets, MpiRequestTest, forward<"MpiRequestTest", passOnly>);
    ORVANE_SET_EVENT(sets, OmpFork, forward<"OmpFork", passOnly>);
    ORVANE_SET_EVENT(sets, OmpJoin, forward<"OmpJoin", passOnly>);
    ORVANE_SET_EVENT(sets, OmpAcquireLock, forward<"OmpAcquireLock", passOnly>);
    ORVANE_SET_EVENT(sets, OmpReleaseLock, forward<"OmpReleaseLock", passOnly>);
    // The one task-switch path, shared with the thread records' switch.
    ORVANE_SET_EVENT(sets, OmpTaskSwitch, forward<"OmpTaskSwitch", &Otf2Data::HandleOmpTaskSwitch>);
    ORVANE_SET_EVENT(sets, OmpTaskComplete, forward<"OmpTaskComplete", passOnly>);
    ORVANE_SET_EVENT(sets, RmaGroupSync, forward<"RmaGroupSync", passOnly>);
    ORVANE_SET_EVENT(sets, RmaRequestLock, forward<"RmaRequestLock", passOnly>);
    ORVANE_SET_EVENT(sets, RmaAcquireLock, forward<"RmaAcquireLock", passOnly>);
    ORVANE_SET_EVENT(sets, RmaTryLock, forward<"RmaTryLock", passOnly>);
    ORVANE_SET_EVENT(sets, RmaReleaseLock, forward<"RmaReleaseLock", passOnly>);
    ORVANE_SET_EVENT(sets, RmaSync, forward<"RmaSync", passOnly>);
    ORVANE_SET_EVENT(sets, RmaWaitChange, forward<"RmaWaitChange", passOnly>);
    ORVANE_SET_EVENT(sets, RmaOpTest, forward<"RmaOpTest", passOnly>);
    ORVANE_SET_EVENT(sets, ThreadAcquireLock, forward<"ThreadAcquireLock", passOnly>);
    ORVANE_SET_EVENT(sets, ThreadReleaseLock, forward<"ThreadReleaseLock", passOnly>);
    ORVANE_SET_EVENT(sets, ThreadTaskComplete, forward<"ThreadTaskComplete", passOnly>);
    ORVANE_SET_EVENT(sets, IoOperationTest, forward<"IoOperationTest", passOnly>);
    ORVANE_SET_EVENT(sets, IoOperationIssued, forward<"IoOperationIssued", passOnly>);
    ORVANE_SET_EVENT(sets, ProgramEnd, forward<"ProgramEnd", passOnly>);
}
