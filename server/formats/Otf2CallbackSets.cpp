#include "formats/Otf2CallbackSets.h"

#include <new>

#include "formats/Otf2DefinitionCallbacks.h"

Otf2CallbackSets::Otf2CallbackSets()
    : globalDefCallbacks(OTF2_GlobalDefReaderCallbacks_New())
    , globalEvtCallbacks(OTF2_GlobalEvtReaderCallbacks_New())
    , localEvtCallbacks(OTF2_EvtReaderCallbacks_New())
    , globalSnapCallbacks(OTF2_GlobalSnapReaderCallbacks_New())
    , snapCallbacks(OTF2_SnapReaderCallbacks_New())
    , markerCallbacks(OTF2_MarkerReaderCallbacks_New())
{
    if (!globalDefCallbacks || !globalEvtCallbacks || !localEvtCallbacks || !globalSnapCallbacks || !snapCallbacks
        || !markerCallbacks) {
        release();
        throw std::bad_alloc();
    }
    registerFrameCallbacks(*this);
    registerDefinitionCallbacks(globalDefCallbacks);
    registerMarkerCallbacks(markerCallbacks);
    registerStateEventCallbacks(*this);
    registerSyncEventCallbacks(*this);
    registerThreadEventCallbacks(*this);
    registerTaskEventCallbacks(*this);
    registerMessageEventCallbacks(*this);
    registerRmaEventCallbacks(*this);
    registerIoEventCallbacks(*this);
    registerMetricEventCallbacks(*this);
    registerSnapshotCallbacks(*this);
}

Otf2CallbackSets::~Otf2CallbackSets()
{
    release();
}

void Otf2CallbackSets::release() noexcept
{
    if (globalDefCallbacks)
        OTF2_GlobalDefReaderCallbacks_Delete(globalDefCallbacks);
    if (globalEvtCallbacks)
        OTF2_GlobalEvtReaderCallbacks_Delete(globalEvtCallbacks);
    if (localEvtCallbacks)
        OTF2_EvtReaderCallbacks_Delete(localEvtCallbacks);
    if (globalSnapCallbacks)
        OTF2_GlobalSnapReaderCallbacks_Delete(globalSnapCallbacks);
    if (snapCallbacks)
        OTF2_SnapReaderCallbacks_Delete(snapCallbacks);
    if (markerCallbacks)
        OTF2_MarkerReaderCallbacks_Delete(markerCallbacks);
    globalDefCallbacks = nullptr;
    globalEvtCallbacks = nullptr;
    localEvtCallbacks = nullptr;
    globalSnapCallbacks = nullptr;
    snapCallbacks = nullptr;
    markerCallbacks = nullptr;
}
