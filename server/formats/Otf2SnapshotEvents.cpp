// Snapshots: a load restricted to a time window starts each location from
// the last snapshot at or before the window start. The snapshot's records
// (open regions, messages in flight, pending requests, ...) are replayed
// through the handlers of the events they copy, at the times those events
// had; its end moves the location's event reader to where the snapshot
// continues.

#include "formats/Otf2CallbackForwarding.h"
#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Data.h"

#include "serialization/CtpError.h"

#include <sstream>

namespace {

using LocationS = Otf2Data::LocationS;
using otf2callbacks::dataOf;
using otf2callbacks::passOnly;
using otf2callbacks::replay;

// Frame of the snapshot start and end records: they count towards the
// location's progress and reach their handler for every known location,
// virtual or not; their snapshot time is converted (with its warnings) but
// is not the current record time.
template <typename Handler>
OTF2_CallbackCode snapshotControl(
    Otf2Data& data, const char* name, OTF2_LocationRef location, OTF2_TimeStamp snapTime, Handler&& handler) noexcept
{
    try {
        data.recordName = name;
        data.recordLocation = location;
        const double time = data.convertTime(snapTime);
        LocationS* state = data.findLocation(location);
        if (!state) {
            data.warnInvalidLocation(location, time);
            return OTF2_CALLBACK_SUCCESS;
        }
        ++state->eventsRead;
        return handler(*state, time);
    } catch (const Otf2Data::Otf2Exception&) {
        return OTF2_CALLBACK_SUCCESS;
    } catch (...) {
        return data.keepException();
    }
}

OTF2_CallbackCode globalSnapSnapshotStart(OTF2_LocationRef location, OTF2_TimeStamp snapTime, void* userData,
    OTF2_AttributeList* attributes, uint64_t numberOfRecords)
{
    Otf2Data& data = dataOf(userData);
    // Snapshots after the window start are not needed: the events are.
    if (data.intervalStart < snapTime)
        return OTF2_CALLBACK_INTERRUPT;
    return snapshotControl(data, "SnapshotStart", location, snapTime, [&](LocationS& state, double time) {
        return data.HandleSnapshotStart(state, time, attributes, numberOfRecords);
    });
}

// Also the one callback of the per-location snapshot readers.
OTF2_CallbackCode globalSnapSnapshotEnd(OTF2_LocationRef location, OTF2_TimeStamp snapTime, void* userData,
    OTF2_AttributeList* attributes, uint64_t contReadPos)
{
    Otf2Data& data = dataOf(userData);
    return snapshotControl(data, "SnapshotEnd", location, snapTime, [&](LocationS& state, double time) {
        return data.HandleSnapshotEnd(state, time, attributes, contReadPos) ? OTF2_CALLBACK_INTERRUPT
                                                                            : OTF2_CALLBACK_SUCCESS;
    });
}

} // namespace

void registerSnapshotCallbacks(Otf2CallbackSets& sets)
{
    OTF2_GlobalSnapReaderCallbacks* s = sets.globalSnapCallbacks;
    OTF2_GlobalSnapReaderCallbacks_SetSnapshotStartCallback(s, globalSnapSnapshotStart);
    OTF2_GlobalSnapReaderCallbacks_SetSnapshotEndCallback(s, globalSnapSnapshotEnd);
    OTF2_GlobalSnapReaderCallbacks_SetMeasurementOnOffCallback(
        s, replay<"MeasurementOnOff", &Otf2Data::HandleMeasurementOnOff>);
    OTF2_GlobalSnapReaderCallbacks_SetEnterCallback(s, replay<"Enter", &Otf2Data::HandleEnter>);
    OTF2_GlobalSnapReaderCallbacks_SetMpiSendCallback(s, replay<"MpiSend", &Otf2Data::HandleMpiSend>);
    OTF2_GlobalSnapReaderCallbacks_SetMpiIsendCallback(s, replay<"MpiIsend", &Otf2Data::HandleMpiIsend>);
    OTF2_GlobalSnapReaderCallbacks_SetMpiIsendCompleteCallback(
        s, replay<"MpiIsendComplete", &Otf2Data::HandleMpiIsendComplete>);
    OTF2_GlobalSnapReaderCallbacks_SetMpiRecvCallback(s, replay<"MpiRecv", &Otf2Data::HandleMpiRecv>);
    OTF2_GlobalSnapReaderCallbacks_SetMpiIrecvRequestCallback(
        s, replay<"MpiIrecvRequest", &Otf2Data::HandleMpiIrecvRequest>);
    OTF2_GlobalSnapReaderCallbacks_SetMpiIrecvCallback(s, replay<"MpiIrecv", &Otf2Data::HandleMpiIrecv>);
    OTF2_GlobalSnapReaderCallbacks_SetMpiCollectiveBeginCallback(
        s, replay<"MpiCollectiveBegin", &Otf2Data::HandleMpiCollectiveBegin>);
    OTF2_GlobalSnapReaderCallbacks_SetMpiCollectiveEndCallback(
        s, replay<"MpiCollectiveEnd", &Otf2Data::HandleMpiCollectiveEnd>);
    OTF2_GlobalSnapReaderCallbacks_SetOmpForkCallback(s, replay<"OmpFork", passOnly>);
    OTF2_GlobalSnapReaderCallbacks_SetOmpAcquireLockCallback(s, replay<"OmpAcquireLock", passOnly>);
    OTF2_GlobalSnapReaderCallbacks_SetOmpTaskSwitchCallback(s, replay<"OmpTaskSwitch", &Otf2Data::HandleOmpTaskSwitch>);
    // The per-location pass only looks for the end of the window.
    OTF2_SnapReaderCallbacks_SetSnapshotEndCallback(sets.snapCallbacks, globalSnapSnapshotEnd);
}

OTF2_CallbackCode Otf2Data::HandleSnapshotStart(
    LocationS& location, double, OTF2_AttributeList*, std::uint64_t numberOfRecords)
{
    if (location.eventReader)
        location.expectedEvents = numberOfRecords;
    return OTF2_CALLBACK_SUCCESS;
}

bool Otf2Data::HandleSnapshotEnd(LocationS& location, double, OTF2_AttributeList*, std::uint64_t contReadPos)
{
    if (!location.eventReader)
        return false;
    const std::uint32_t seen = ++location.snapshotEndsSeen;
    if (seen == 1)
        return false;
    if (seen == 2) {
        location.endPosition = contReadPos;
        return true;
    }
    location.eventsRead = 0;
    location.expectedEvents = location.endPosition - contReadPos + 1;
    // Reading on from the wrong place would duplicate or lose events.
    if (OTF2_EvtReader_Seek(location.eventReader, contReadPos) != OTF2_SUCCESS) {
        std::ostringstream text;
        text << "The events of location #" << location.locationRef << " cannot be read from its snapshot at position "
             << contReadPos << ".";
        throw Ctp::Error(Ctp::Error::TraceReadFailed, text.str());
    }
    return false;
}
