// Snapshots: a load restricted to a time window starts each location from
// the last snapshot at or before the window start. The snapshot's records
// (open regions, messages in flight, pending requests, ...) are replayed
// through the handlers of the events they copy, at the times those events
// had; its end moves the location's event reader to where the snapshot
// continues.

#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Data.h"

#include "serialization/CtpError.h"

#include <sstream>

namespace {

using LocationS = Otf2Data::LocationS;

Otf2Data& dataOf(void* userData)
{
    return *static_cast<Otf2Data*>(userData);
}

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
            data.messageStream << "Invalid location #" << location;
            data.flushEventWarning(time, UniFmt::EventIgnored);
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

// A replayed record has the effect of the event it copies, read at that
// event's own time; the snapshot time plays no part.
template <typename Handler>
OTF2_CallbackCode replay(
    void* userData, const char* name, OTF2_LocationRef location, OTF2_TimeStamp eventTime, Handler&& handler)
{
    return dataOf(userData).eventCallback(name, location, eventTime, std::forward<Handler>(handler));
}

OTF2_CallbackCode globalSnapMeasurementOnOff(OTF2_LocationRef location, OTF2_TimeStamp, void* userData,
    OTF2_AttributeList* attributes, OTF2_TimeStamp origEventTime, OTF2_MeasurementMode mode)
{
    Otf2Data& data = dataOf(userData);
    return replay(userData, "MeasurementOnOff", location, origEventTime,
        [&](LocationS& state, double t) { return data.HandleMeasurementOnOff(state, t, attributes, mode); });
}

OTF2_CallbackCode globalSnapEnter(OTF2_LocationRef location, OTF2_TimeStamp, void* userData,
    OTF2_AttributeList* attributes, OTF2_TimeStamp origEventTime, OTF2_RegionRef region)
{
    Otf2Data& data = dataOf(userData);
    return replay(userData, "Enter", location, origEventTime,
        [&](LocationS& state, double t) { return data.HandleEnter(state, t, attributes, region); });
}

OTF2_CallbackCode globalSnapMpiSend(OTF2_LocationRef location, OTF2_TimeStamp, void* userData,
    OTF2_AttributeList* attributes, OTF2_TimeStamp origEventTime, uint32_t receiver, OTF2_CommRef comm, uint32_t tag,
    uint64_t length)
{
    Otf2Data& data = dataOf(userData);
    return replay(userData, "MpiSend", location, origEventTime, [&](LocationS& state, double t) {
        return data.HandleMpiSend(state, t, attributes, receiver, comm, tag, length);
    });
}

OTF2_CallbackCode globalSnapMpiIsend(OTF2_LocationRef location, OTF2_TimeStamp, void* userData,
    OTF2_AttributeList* attributes, OTF2_TimeStamp origEventTime, uint32_t receiver, OTF2_CommRef comm, uint32_t tag,
    uint64_t length, uint64_t request)
{
    Otf2Data& data = dataOf(userData);
    return replay(userData, "MpiIsend", location, origEventTime, [&](LocationS& state, double t) {
        return data.HandleMpiIsend(state, t, attributes, receiver, comm, tag, length, request);
    });
}

OTF2_CallbackCode globalSnapMpiIsendComplete(OTF2_LocationRef location, OTF2_TimeStamp, void* userData,
    OTF2_AttributeList* attributes, OTF2_TimeStamp origEventTime, uint64_t request)
{
    Otf2Data& data = dataOf(userData);
    return replay(userData, "MpiIsendComplete", location, origEventTime,
        [&](LocationS& state, double t) { return data.HandleMpiIsendComplete(state, t, attributes, request); });
}

OTF2_CallbackCode globalSnapMpiRecv(OTF2_LocationRef location, OTF2_TimeStamp, void* userData,
    OTF2_AttributeList* attributes, OTF2_TimeStamp origEventTime, uint32_t sender, OTF2_CommRef comm, uint32_t tag,
    uint64_t length)
{
    Otf2Data& data = dataOf(userData);
    return replay(userData, "MpiRecv", location, origEventTime, [&](LocationS& state, double t) {
        return data.HandleMpiRecv(state, t, attributes, sender, comm, tag, length);
    });
}

OTF2_CallbackCode globalSnapMpiIrecvRequest(OTF2_LocationRef location, OTF2_TimeStamp, void* userData,
    OTF2_AttributeList* attributes, OTF2_TimeStamp origEventTime, uint64_t request)
{
    Otf2Data& data = dataOf(userData);
    return replay(userData, "MpiIrecvRequest", location, origEventTime,
        [&](LocationS& state, double t) { return data.HandleMpiIrecvRequest(state, t, attributes, request); });
}

OTF2_CallbackCode globalSnapMpiIrecv(OTF2_LocationRef location, OTF2_TimeStamp, void* userData,
    OTF2_AttributeList* attributes, OTF2_TimeStamp origEventTime, uint32_t sender, OTF2_CommRef comm, uint32_t tag,
    uint64_t length, uint64_t request)
{
    Otf2Data& data = dataOf(userData);
    return replay(userData, "MpiIrecv", location, origEventTime, [&](LocationS& state, double t) {
        return data.HandleMpiIrecv(state, t, attributes, sender, comm, tag, length, request);
    });
}

OTF2_CallbackCode globalSnapMpiCollectiveBegin(OTF2_LocationRef location, OTF2_TimeStamp, void* userData,
    OTF2_AttributeList* attributes, OTF2_TimeStamp origEventTime)
{
    Otf2Data& data = dataOf(userData);
    return replay(userData, "MpiCollectiveBegin", location, origEventTime,
        [&](LocationS& state, double t) { return data.HandleMpiCollectiveBegin(state, t, attributes); });
}

OTF2_CallbackCode globalSnapMpiCollectiveEnd(OTF2_LocationRef location, OTF2_TimeStamp, void* userData,
    OTF2_AttributeList* attributes, OTF2_TimeStamp origEventTime, OTF2_CollectiveOp op, OTF2_CommRef comm,
    uint32_t root, uint64_t sizeSent, uint64_t sizeReceived)
{
    Otf2Data& data = dataOf(userData);
    return replay(userData, "MpiCollectiveEnd", location, origEventTime, [&](LocationS& state, double t) {
        return data.HandleMpiCollectiveEnd(state, t, attributes, op, comm, root, sizeSent, sizeReceived);
    });
}

OTF2_CallbackCode globalSnapOmpFork(OTF2_LocationRef location, OTF2_TimeStamp, void* userData, OTF2_AttributeList*,
    OTF2_TimeStamp origEventTime, uint32_t)
{
    return replay(
        userData, "OmpFork", location, origEventTime, [](LocationS&, double) { return OTF2_CALLBACK_SUCCESS; });
}

OTF2_CallbackCode globalSnapOmpAcquireLock(OTF2_LocationRef location, OTF2_TimeStamp, void* userData,
    OTF2_AttributeList*, OTF2_TimeStamp origEventTime, uint32_t, uint32_t)
{
    return replay(
        userData, "OmpAcquireLock", location, origEventTime, [](LocationS&, double) { return OTF2_CALLBACK_SUCCESS; });
}

OTF2_CallbackCode globalSnapOmpTaskSwitch(OTF2_LocationRef location, OTF2_TimeStamp, void* userData,
    OTF2_AttributeList* attributes, OTF2_TimeStamp origEventTime, uint64_t taskID)
{
    Otf2Data& data = dataOf(userData);
    return replay(userData, "OmpTaskSwitch", location, origEventTime,
        [&](LocationS& state, double t) { return data.HandleOmpTaskSwitch(state, t, attributes, taskID); });
}

} // namespace

void registerSnapshotCallbacks(Otf2CallbackSets& sets)
{
    OTF2_GlobalSnapReaderCallbacks* s = sets.globalSnapCallbacks;
    OTF2_GlobalSnapReaderCallbacks_SetSnapshotStartCallback(s, globalSnapSnapshotStart);
    OTF2_GlobalSnapReaderCallbacks_SetSnapshotEndCallback(s, globalSnapSnapshotEnd);
    OTF2_GlobalSnapReaderCallbacks_SetMeasurementOnOffCallback(s, globalSnapMeasurementOnOff);
    OTF2_GlobalSnapReaderCallbacks_SetEnterCallback(s, globalSnapEnter);
    OTF2_GlobalSnapReaderCallbacks_SetMpiSendCallback(s, globalSnapMpiSend);
    OTF2_GlobalSnapReaderCallbacks_SetMpiIsendCallback(s, globalSnapMpiIsend);
    OTF2_GlobalSnapReaderCallbacks_SetMpiIsendCompleteCallback(s, globalSnapMpiIsendComplete);
    OTF2_GlobalSnapReaderCallbacks_SetMpiRecvCallback(s, globalSnapMpiRecv);
    OTF2_GlobalSnapReaderCallbacks_SetMpiIrecvRequestCallback(s, globalSnapMpiIrecvRequest);
    OTF2_GlobalSnapReaderCallbacks_SetMpiIrecvCallback(s, globalSnapMpiIrecv);
    OTF2_GlobalSnapReaderCallbacks_SetMpiCollectiveBeginCallback(s, globalSnapMpiCollectiveBegin);
    OTF2_GlobalSnapReaderCallbacks_SetMpiCollectiveEndCallback(s, globalSnapMpiCollectiveEnd);
    OTF2_GlobalSnapReaderCallbacks_SetOmpForkCallback(s, globalSnapOmpFork);
    OTF2_GlobalSnapReaderCallbacks_SetOmpAcquireLockCallback(s, globalSnapOmpAcquireLock);
    OTF2_GlobalSnapReaderCallbacks_SetOmpTaskSwitchCallback(s, globalSnapOmpTaskSwitch);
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
