// Event records that pass through the frame (window stop, progress count,
// location checks) and add nothing to the trace store.

#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2CallbackForwarding.h"

namespace {

using otf2events::RecordName;

template <RecordName Name, typename... Fields>
OTF2_CallbackCode globalEvtIgnored(
    OTF2_LocationRef location, OTF2_TimeStamp time, void* userData, OTF2_AttributeList*, Fields...)
{
    Otf2Data& data = *static_cast<Otf2Data*>(userData);
    return data.eventCallback(
        Name.text, location, time, [](Otf2Data::LocationS&, double) { return OTF2_CALLBACK_SUCCESS; });
}

} // namespace

void registerSyncEventCallbacks(OTF2_GlobalEvtReaderCallbacks* c)
{
    OTF2_GlobalEvtReaderCallbacks_SetCommCreateCallback(c, globalEvtIgnored<"CommCreate", OTF2_CommRef>);
    OTF2_GlobalEvtReaderCallbacks_SetCommDestroyCallback(c, globalEvtIgnored<"CommDestroy", OTF2_CommRef>);
#if OTF2_VERSION_MAJOR > 3 || (OTF2_VERSION_MAJOR == 3 && OTF2_VERSION_MINOR >= 1)
    OTF2_GlobalEvtReaderCallbacks_SetMpiProbeCallback(
        c, globalEvtIgnored<"MpiProbe", uint32_t, OTF2_CommRef, uint32_t, uint64_t>);
    OTF2_GlobalEvtReaderCallbacks_SetMpiMrecvCallback(c, globalEvtIgnored<"MpiMrecv", uint64_t, uint64_t>);
    OTF2_GlobalEvtReaderCallbacks_SetMpiImrecvRequestCallback(
        c, globalEvtIgnored<"MpiImrecvRequest", uint64_t, uint64_t>);
    OTF2_GlobalEvtReaderCallbacks_SetMpiImrecvCallback(c, globalEvtIgnored<"MpiImrecv", uint64_t, uint64_t>);
#endif
    OTF2_GlobalEvtReaderCallbacks_SetMpiRequestTestCallback(c, globalEvtIgnored<"MpiRequestTest", uint64_t>);
    OTF2_GlobalEvtReaderCallbacks_SetOmpForkCallback(c, globalEvtIgnored<"OmpFork", uint32_t>);
    OTF2_GlobalEvtReaderCallbacks_SetOmpJoinCallback(c, globalEvtIgnored<"OmpJoin">);
    OTF2_GlobalEvtReaderCallbacks_SetOmpAcquireLockCallback(c, globalEvtIgnored<"OmpAcquireLock", uint32_t, uint32_t>);
    OTF2_GlobalEvtReaderCallbacks_SetOmpReleaseLockCallback(c, globalEvtIgnored<"OmpReleaseLock", uint32_t, uint32_t>);
    // The one task-switch path, shared with the thread records' switch.
    OTF2_GlobalEvtReaderCallbacks_SetOmpTaskSwitchCallback(
        c, otf2events::forward<"OmpTaskSwitch", &Otf2Data::HandleOmpTaskSwitch, uint64_t>);
    OTF2_GlobalEvtReaderCallbacks_SetOmpTaskCompleteCallback(c, globalEvtIgnored<"OmpTaskComplete", uint64_t>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaGroupSyncCallback(
        c, globalEvtIgnored<"RmaGroupSync", OTF2_RmaSyncLevel, OTF2_RmaWinRef, OTF2_GroupRef>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaRequestLockCallback(
        c, globalEvtIgnored<"RmaRequestLock", OTF2_RmaWinRef, uint32_t, uint64_t, OTF2_LockType>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaAcquireLockCallback(
        c, globalEvtIgnored<"RmaAcquireLock", OTF2_RmaWinRef, uint32_t, uint64_t, OTF2_LockType>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaTryLockCallback(
        c, globalEvtIgnored<"RmaTryLock", OTF2_RmaWinRef, uint32_t, uint64_t, OTF2_LockType>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaReleaseLockCallback(
        c, globalEvtIgnored<"RmaReleaseLock", OTF2_RmaWinRef, uint32_t, uint64_t>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaSyncCallback(
        c, globalEvtIgnored<"RmaSync", OTF2_RmaWinRef, uint32_t, OTF2_RmaSyncType>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaWaitChangeCallback(c, globalEvtIgnored<"RmaWaitChange", OTF2_RmaWinRef>);
    OTF2_GlobalEvtReaderCallbacks_SetRmaOpTestCallback(c, globalEvtIgnored<"RmaOpTest", OTF2_RmaWinRef, uint64_t>);
    OTF2_GlobalEvtReaderCallbacks_SetThreadAcquireLockCallback(
        c, globalEvtIgnored<"ThreadAcquireLock", OTF2_Paradigm, uint32_t, uint32_t>);
    OTF2_GlobalEvtReaderCallbacks_SetThreadReleaseLockCallback(
        c, globalEvtIgnored<"ThreadReleaseLock", OTF2_Paradigm, uint32_t, uint32_t>);
    OTF2_GlobalEvtReaderCallbacks_SetThreadTaskCompleteCallback(
        c, globalEvtIgnored<"ThreadTaskComplete", OTF2_CommRef, uint32_t, uint32_t>);
    OTF2_GlobalEvtReaderCallbacks_SetIoOperationTestCallback(
        c, globalEvtIgnored<"IoOperationTest", OTF2_IoHandleRef, uint64_t>);
    OTF2_GlobalEvtReaderCallbacks_SetIoOperationIssuedCallback(
        c, globalEvtIgnored<"IoOperationIssued", OTF2_IoHandleRef, uint64_t>);
    OTF2_GlobalEvtReaderCallbacks_SetProgramEndCallback(c, globalEvtIgnored<"ProgramEnd", int64_t>);
}
