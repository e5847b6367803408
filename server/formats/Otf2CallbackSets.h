#pragma once

#include <otf2/otf2.h>

// The five OTF2 callback structures of one Otf2Format, built once with its
// Otf2Data. Definition callbacks come from registerDefinitionCallbacks
// (formats/Otf2DefinitionCallbacks.h); event, snapshot and marker callbacks
// from the reader's frame files. The event class switches only ever clear
// entries of globalEvtCallbacks and globalSnapCallbacks.
class Otf2CallbackSets {
public:
    Otf2CallbackSets();
    ~Otf2CallbackSets();
    Otf2CallbackSets(const Otf2CallbackSets&) = delete;
    Otf2CallbackSets& operator=(const Otf2CallbackSets&) = delete;

    OTF2_GlobalDefReaderCallbacks* globalDefCallbacks = nullptr;
    OTF2_GlobalEvtReaderCallbacks* globalEvtCallbacks = nullptr;
    OTF2_GlobalSnapReaderCallbacks* globalSnapCallbacks = nullptr;
    OTF2_SnapReaderCallbacks* snapCallbacks = nullptr;
    OTF2_MarkerReaderCallbacks* markerCallbacks = nullptr;

private:
    void release() noexcept;
};

// Installers of the reader's own files, called by the constructor.
// Frame, strings and unknown records (Otf2Data.cpp).
void registerFrameCallbacks(Otf2CallbackSets& sets);
// Enter, leave, calling-context, measurement on/off and buffer flush
// events (Otf2StateEvents.cpp).
void registerStateEventCallbacks(OTF2_GlobalEvtReaderCallbacks* callbacks);
// Records that only pass the frame, and the task switch (Otf2SyncEvents.cpp).
void registerSyncEventCallbacks(OTF2_GlobalEvtReaderCallbacks* callbacks);
// Fork/join and create/wait thread events (Otf2ThreadEvents.cpp).
void registerThreadEventCallbacks(OTF2_GlobalEvtReaderCallbacks* callbacks);
// Task switches and creations (Otf2TaskEvents.cpp).
void registerTaskEventCallbacks(OTF2_GlobalEvtReaderCallbacks* events, OTF2_GlobalSnapReaderCallbacks* snapshots);
// The event class switch of the state events: clears their callbacks.
void disableStateEventCallbacks(OTF2_GlobalEvtReaderCallbacks* events, OTF2_GlobalSnapReaderCallbacks* snapshots);
// MPI messages, requests and collective operations (Otf2MessageEvents.cpp).
void registerMessageEventCallbacks(OTF2_GlobalEvtReaderCallbacks* callbacks);
// RMA windows, transfers and RMA collectives (Otf2RmaEvents.cpp).
void registerRmaEventCallbacks(OTF2_GlobalEvtReaderCallbacks* callbacks);
// I/O handle, file and operation events (Otf2IoEvents.cpp).
void registerIoEventCallbacks(OTF2_GlobalEvtReaderCallbacks* callbacks);
// Metrics, parameters and program begin (Otf2MetricEvents.cpp).
void registerMetricEventCallbacks(OTF2_GlobalEvtReaderCallbacks* events, OTF2_GlobalSnapReaderCallbacks* snapshots);
// Snapshot start and end, and the replayed snapshot records of the events
// handled elsewhere (Otf2SnapshotEvents.cpp).
void registerSnapshotCallbacks(Otf2CallbackSets& sets);
// The event class switches of messages, I/O, collective operations and
// metrics: each clears the callbacks of its records (Otf2EventSwitches.cpp).
void disableMessageEventCallbacks(OTF2_GlobalEvtReaderCallbacks* events, OTF2_GlobalSnapReaderCallbacks* snapshots);
void disableIoEventCallbacks(OTF2_GlobalEvtReaderCallbacks* events, OTF2_GlobalSnapReaderCallbacks* snapshots);
void disableCollectiveEventCallbacks(OTF2_GlobalEvtReaderCallbacks* events, OTF2_GlobalSnapReaderCallbacks* snapshots);
void disableMetricEventCallbacks(OTF2_GlobalEvtReaderCallbacks* events, OTF2_GlobalSnapReaderCallbacks* snapshots);
