#pragma once

#include <otf2/otf2.h>

// The six OTF2 callback structures of one Otf2Format, built once with its
// Otf2Data. Definition callbacks come from registerDefinitionCallbacks
// (formats/Otf2DefinitionCallbacks.h); event, snapshot and marker callbacks
// from the reader's frame files. Every event record has the same handler in
// globalEvtCallbacks (a group of locations merged by time) and in
// localEvtCallbacks (one location on its own): ORVANE_SET_EVENT sets both.
// The event class switches only ever clear entries of the two event sets
// and globalSnapCallbacks.
class Otf2CallbackSets {
public:
    Otf2CallbackSets();
    ~Otf2CallbackSets();
    Otf2CallbackSets(const Otf2CallbackSets&) = delete;
    Otf2CallbackSets& operator=(const Otf2CallbackSets&) = delete;

    OTF2_GlobalDefReaderCallbacks* globalDefCallbacks = nullptr;
    OTF2_GlobalEvtReaderCallbacks* globalEvtCallbacks = nullptr;
    OTF2_EvtReaderCallbacks* localEvtCallbacks = nullptr;
    OTF2_GlobalSnapReaderCallbacks* globalSnapCallbacks = nullptr;
    OTF2_SnapReaderCallbacks* snapCallbacks = nullptr;
    OTF2_MarkerReaderCallbacks* markerCallbacks = nullptr;

private:
    void release() noexcept;
};

// Sets one event record's callback in both event sets; the callback is an
// overloaded template (otf2callbacks::forward) or nullptr.
#define ORVANE_SET_EVENT(sets, Record, ...)                                                                            \
    do {                                                                                                               \
        OTF2_GlobalEvtReaderCallbacks_Set##Record##Callback((sets).globalEvtCallbacks, __VA_ARGS__);                   \
        OTF2_EvtReaderCallbacks_Set##Record##Callback((sets).localEvtCallbacks, __VA_ARGS__);                          \
    } while (false)

// Installers of the reader's own files, called by the constructor.
// Frame, strings and unknown records (Otf2Data.cpp).
void registerFrameCallbacks(Otf2CallbackSets& sets);
// Enter, leave, calling-context, measurement on/off and buffer flush
// events (Otf2StateEvents.cpp).
void registerStateEventCallbacks(Otf2CallbackSets& sets);
// Records that only pass the frame, and the task switch (Otf2SyncEvents.cpp).
void registerSyncEventCallbacks(Otf2CallbackSets& sets);
// Fork/join and create/wait thread events (Otf2ThreadEvents.cpp).
void registerThreadEventCallbacks(Otf2CallbackSets& sets);
// Task switches and creations (Otf2TaskEvents.cpp).
void registerTaskEventCallbacks(Otf2CallbackSets& sets);
// The event class switch of the state events: clears their callbacks.
void disableStateEventCallbacks(Otf2CallbackSets& sets);
// MPI messages, requests and collective operations (Otf2MessageEvents.cpp).
void registerMessageEventCallbacks(Otf2CallbackSets& sets);
// RMA windows, transfers and RMA collectives (Otf2RmaEvents.cpp).
void registerRmaEventCallbacks(Otf2CallbackSets& sets);
// I/O handle, file and operation events (Otf2IoEvents.cpp).
void registerIoEventCallbacks(Otf2CallbackSets& sets);
// Metrics, parameters and program begin (Otf2MetricEvents.cpp).
void registerMetricEventCallbacks(Otf2CallbackSets& sets);
// Snapshot start and end, and the replayed snapshot records of the events
// handled elsewhere (Otf2SnapshotEvents.cpp).
void registerSnapshotCallbacks(Otf2CallbackSets& sets);
// The event class switches of messages, I/O, collective operations and
// metrics: each clears the callbacks of its records (Otf2EventSwitches.cpp).
void disableMessageEventCallbacks(Otf2CallbackSets& sets);
void disableIoEventCallbacks(Otf2CallbackSets& sets);
void disableCollectiveEventCallbacks(Otf2CallbackSets& sets);
void disableMetricEventCallbacks(Otf2CallbackSets& sets);
