// Event records that pass through the frame (window stop, progress count,
// location checks) and add nothing to the trace store.

#include "formats/Otf2CallbackForwarding.h"
#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Data.h"

using otf2callbacks::forward;
using otf2callbacks::passOnly;

void registerSyncEventCallbacks(OTF2_GlobalEvtReaderCallbacks* c)
{
    OTF2_GlobalEvtReaderCallbacks_SetCommCreateCallback(c, forward<"CommCreate", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetCommDestroyCallback(c, forward<"CommDestroy", passOnly>);
#if OTF2_VERSION_MAJOR > 3 || (OTF2_VERSION_MAJOR == 3 && OTF2_VERSION_MINOR >= 1)
    OTF2_GlobalEvtReaderCallbacks_SetMpiProbeCallback(c, forward<"MpiProbe", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetMpiMrecvCallback(c, forward<"MpiMrecv", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetMpiImrecvRequestCallback(c, forward<"MpiImrecvRequest", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetMpiImrecvCallback(c, forward<"MpiImrecv", passOnly>);
#endif
    OTF2_GlobalEvtReaderCallbacks_SetMpiRequestTestCallback(c, forward<"MpiRequestTest", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetOmpForkCallback(c, forward<"OmpFork", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetOmpJoinCallback(c, forward<"OmpJoin", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetOmpAcquireLockCallback(c, forward<"OmpAcquireLock", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetOmpReleaseLockCallback(c, forward<"OmpReleaseLock", passOnly>);
    // The one task-switch path, shared with the thread records' switch.
    OTF2_GlobalEvtReaderCallbacks_SetOmpTaskSwitchCallback(c, forward<"OmpTaskSwitch", &Otf2Data::HandleOmpTaskSwitch>);
    OTF2_GlobalEvtReaderCallbacks_SetOmpTaskCompleteCallback(c, forward<"OmpTaskComplete", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaGroupSyncCallback(c, forward<"RmaGroupSync", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaRequestLockCallback(c, forward<"RmaRequestLock", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaAcquireLockCallback(c, forward<"RmaAcquireLock", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaTryLockCallback(c, forward<"RmaTryLock", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaReleaseLockCallback(c, forward<"RmaReleaseLock", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaSyncCallback(c, forward<"RmaSync", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaWaitChangeCallback(c, forward<"RmaWaitChange", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaOpTestCallback(c, forward<"RmaOpTest", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetThreadAcquireLockCallback(c, forward<"ThreadAcquireLock", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetThreadReleaseLockCallback(c, forward<"ThreadReleaseLock", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetThreadTaskCompleteCallback(c, forward<"ThreadTaskComplete", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetIoOperationTestCallback(c, forward<"IoOperationTest", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetIoOperationIssuedCallback(c, forward<"IoOperationIssued", passOnly>);
    OTF2_GlobalEvtReaderCallbacks_SetProgramEndCallback(c, forward<"ProgramEnd", passOnly>);
}
