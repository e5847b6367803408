#include "formats/Otf2CallbackForwarding.h"
#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include "worker/store/UniFmtTypes.h"

namespace {

using LocationS = Otf2Data::LocationS;
using CallFrame = Otf2Data::CallFrame;
using otf2callbacks::forward;

// The location is in measurement-off mode while the off region is on top.
bool measurementOff(const Otf2Data& data, const LocationS& location)
{
    return !location.callStack.empty() && data.measurementOffRegion != Otf2Data::undefinedRef
        && location.callStack.back().region == data.measurementOffRegion;
}

std::int64_t storedNumber(std::uint64_t number)
{
    return number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
        ? -1
        : static_cast<std::int64_t>(number);
}

} // namespace

void registerStateEventCallbacks(Otf2CallbackSets& sets)
{
    ORVANE_SET_EVENT(sets, BufferFlush, forward<"BufferFlush", &Otf2Data::HandleBufferFlush>);
    ORVANE_SET_EVENT(sets, MeasurementOnOff, forward<"MeasurementOnOff", &Otf2Data::HandleMeasurementOnOff>);
    ORVANE_SET_EVENT(sets, Enter, forward<"Enter", &Otf2Data::HandleEnter>);
    ORVANE_SET_EVENT(sets, Leave, forward<"Leave", &Otf2Data::HandleLeave>);
    ORVANE_SET_EVENT(sets, CallingContextEnter, forward<"CallingContextEnter", &Otf2Data::HandleCallingContextEnter>);
    ORVANE_SET_EVENT(sets, CallingContextLeave, forward<"CallingContextLeave", &Otf2Data::HandleCallingContextLeave>);
    ORVANE_SET_EVENT(
        sets, CallingContextSample, forward<"CallingContextSample", &Otf2Data::HandleCallingContextSample>);
}

void disableStateEventCallbacks(Otf2CallbackSets& sets)
{
    ORVANE_SET_EVENT(sets, Enter, nullptr);
    ORVANE_SET_EVENT(sets, Leave, nullptr);
    ORVANE_SET_EVENT(sets, CallingContextEnter, nullptr);
    ORVANE_SET_EVENT(sets, CallingContextLeave, nullptr);
    ORVANE_SET_EVENT(sets, CallingContextSample, nullptr);
    OTF2_GlobalSnapReaderCallbacks_SetEnterCallback(sets.globalSnapCallbacks, nullptr);
}

std::int32_t Otf2Data::callingContextId(std::uint32_t ref) const
{
    if (ref == undefinedRef || callingContextRegions.find(ref) == callingContextRegions.end())
        return -1;
    if (ref > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return -1;
    return static_cast<std::int32_t>(ref);
}

void Otf2Data::emitPendingBufferFlush(LocationS& location)
{
    if (!location.interruptionPending)
        return;
    location.interruptionPending = false;
    UniFmt& store = *format;
    if (location.usesCallingContexts) {
        const std::int32_t context = callingContextId(bufferFlushCallingContext);
        if (context < 0)
            return;
        store.addTreeStateEvent(
            { location.number, location.interruptionBegin, context, UniFmtTypes::TreeStateEvent::enterKind, {} });
        store.addTreeStateEvent(
            { location.number, location.interruptionEnd, context, UniFmtTypes::TreeStateEvent::leaveKind, {} });
        store.addTreeStateEvent({ location.number, location.interruptionEnd, location.lastCallingContext, 0, {} });
    } else {
        if (bufferFlushRegion == undefinedRef)
            return;
        store.addStackStateEvent(
            { location.number, location.interruptionBegin, static_cast<std::int32_t>(bufferFlushRegion), -1, {} });
        store.addStackStateEvent(
            { location.number, location.interruptionEnd, UniFmtTypes::StackStateEvent::leaveFunction, -1, {} });
    }
}

OTF2_CallbackCode Otf2Data::HandleEnter(
    LocationS& location, double time, OTF2_AttributeList* attributes, OTF2_RegionRef region)
{
    if (location.usesCallingContexts) {
        eventHead() << "Legacy Enter event in sampling location";
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (location.interruptionPending && time != location.interruptionBegin)
        emitPendingBufferFlush(location);
    if (measurementOff(*this, location)) {
        eventHead() << "Enter event while in measurement off mode";
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        emitPendingBufferFlush(location);
        return OTF2_CALLBACK_SUCCESS;
    }
    // An enter of a region no definition named cannot become a state; its
    // leave is dropped with it so that the stack stays balanced.
    if (definedRegions.find(region) == definedRegions.end()
        || region > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) {
        eventHead() << "Enter event with undefined region #" << region;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        location.callStack.push_back({ time, region, CallFrame::droppedEnter, -1 });
        return OTF2_CALLBACK_SUCCESS;
    }
    UniFmtTypes::PropertyMap values;
    std::int32_t sourceCodeLocation = -1;
    readEventAttributes(attributes, values, &sourceCodeLocation);
    if (location.currentTask != -1) {
        if (taskRegions.count(region)) {
            auto id = syntheticAttributes.find("Task ID");
            if (id != syntheticAttributes.end())
                values[id->second] = static_cast<double>(static_cast<std::uint64_t>(location.currentTask));
        } else {
            eventHead() << "Adding Task ID " << static_cast<std::uint64_t>(location.currentTask)
                        << " to a non-OmpTask region #" << region << " @" << time;
            flushEventWarning(recordTime, UniFmt::RecordOrderCorrupted);
        }
        location.currentTask = -1;
    }
    const std::uint64_t number = format->addStackStateEvent(
        { location.number, time, static_cast<std::int32_t>(region), sourceCodeLocation, std::move(values) });
    location.callStack.push_back({ time, region, storedNumber(number), -1 });
    trackBarrier(location, region, time, true);
    trackThreadOperation(location, region, time, true);
    if (location.interruptionPending)
        emitPendingBufferFlush(location);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleLeave(
    LocationS& location, double time, OTF2_AttributeList* attributes, OTF2_RegionRef region)
{
    if (location.usesCallingContexts) {
        eventHead() << "Legacy Leave event in sampling location";
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (location.interruptionPending && time != location.interruptionBegin)
        emitPendingBufferFlush(location);
    if (measurementOff(*this, location)) {
        eventHead() << "Leave event while in measurement off mode";
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        emitPendingBufferFlush(location);
        location.currentTask = -1;
        return OTF2_CALLBACK_SUCCESS;
    }
    UniFmtTypes::PropertyMap values;
    readEventAttributes(attributes, values);
    if (location.callStack.empty()) {
        eventHead() << "Stack order corrupted";
        flushEventWarning(recordTime, UniFmt::PropertyIgnored);
    } else {
        const CallFrame frame = location.callStack.back();
        location.callStack.pop_back();
        if (frame.region != region)
            noteUnmatchedLeave(location, "region", region, frame.region);
        if (frame.eventNumber != CallFrame::droppedEnter)
            format->addStackStateEvent(
                { location.number, time, UniFmtTypes::StackStateEvent::leaveFunction, -1, std::move(values) });
    }
    trackBarrier(location, region, time, false);
    trackThreadOperation(location, region, time, false);
    emitPendingBufferFlush(location);
    location.currentTask = -1;
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleCallingContextEnter(LocationS& location, double time, OTF2_AttributeList* attributes,
    OTF2_CallingContextRef callingContext, std::uint32_t)
{
    location.usesCallingContexts = true;
    location.callingContextMode = 1;
    if (location.interruptionPending && time != location.interruptionBegin)
        emitPendingBufferFlush(location);
    if (measurementOff(*this, location)) {
        eventHead() << "Enter event while in measurement off mode";
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        emitPendingBufferFlush(location);
        return OTF2_CALLBACK_SUCCESS;
    }
    // A calling context no definition named cannot enter the call tree.
    const std::int32_t context = callingContextId(callingContext);
    if (context < 0) {
        eventHead() << "Enter event with undefined calling context #" << callingContext;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        location.callStack.push_back({ time, 0, CallFrame::droppedEnter, -1 });
        return OTF2_CALLBACK_SUCCESS;
    }
    const std::uint32_t region = callingContextRegions[callingContext];
    UniFmtTypes::PropertyMap values;
    readEventAttributes(attributes, values);
    if (location.currentTask != -1) {
        if (taskRegions.count(region)) {
            auto id = syntheticAttributes.find("Task ID");
            if (id != syntheticAttributes.end())
                values[id->second] = static_cast<double>(static_cast<std::uint64_t>(location.currentTask));
        } else {
            eventHead() << "Adding Task ID " << static_cast<std::uint64_t>(location.currentTask)
                        << " to a non-OmpTask region #" << region << " @" << time;
            flushEventWarning(recordTime, UniFmt::RecordOrderCorrupted);
        }
        location.currentTask = -1;
    }
    const std::uint64_t number = format->addTreeStateEvent(
        { location.number, time, context, UniFmtTypes::TreeStateEvent::enterKind, std::move(values) });
    location.callStack.push_back({ time, region, storedNumber(number), context });
    location.lastCallingContext = context;
    trackBarrier(location, region, time, true);
    trackThreadOperation(location, region, time, true);
    if (location.interruptionPending)
        emitPendingBufferFlush(location);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleCallingContextLeave(
    LocationS& location, double time, OTF2_AttributeList* attributes, OTF2_CallingContextRef callingContext)
{
    location.usesCallingContexts = true;
    location.callingContextMode = 1;
    if (location.interruptionPending && time != location.interruptionBegin)
        emitPendingBufferFlush(location);
    if (measurementOff(*this, location)) {
        eventHead() << "Leave event while in measurement off mode";
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        emitPendingBufferFlush(location);
        location.currentTask = -1;
        return OTF2_CALLBACK_SUCCESS;
    }
    const std::int32_t context = callingContextId(callingContext);
    const std::uint32_t region = context < 0 ? 0 : callingContextRegions[callingContext];
    UniFmtTypes::PropertyMap values;
    readEventAttributes(attributes, values);
    if (location.callStack.empty()) {
        eventHead() << "Stack order corrupted";
        flushEventWarning(recordTime, UniFmt::PropertyIgnored);
    } else {
        const CallFrame frame = location.callStack.back();
        location.callStack.pop_back();
        if (context >= 0 && frame.callingContext != context)
            noteUnmatchedLeave(
                location, "calling context", callingContext, static_cast<std::uint32_t>(frame.callingContext));
        if (frame.eventNumber != CallFrame::droppedEnter) {
            // An undefined calling context closes the frame it leaves under
            // that frame's own context.
            const std::int32_t leaving = context >= 0 ? context : static_cast<std::int32_t>(frame.callingContext);
            if (leaving >= 0)
                format->addTreeStateEvent(
                    { location.number, time, leaving, UniFmtTypes::TreeStateEvent::leaveKind, std::move(values) });
        }
    }
    if (context >= 0)
        location.lastCallingContext = context;
    trackBarrier(location, region, time, false);
    trackThreadOperation(location, region, time, false);
    emitPendingBufferFlush(location);
    location.currentTask = -1;
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleCallingContextSample(LocationS& location, double time, OTF2_AttributeList* attributes,
    OTF2_CallingContextRef callingContext, std::uint32_t, OTF2_InterruptGeneratorRef)
{
    location.usesCallingContexts = true;
    UniFmtTypes::PropertyMap values;
    readEventAttributes(attributes, values);
    if (callingContext == OTF2_UNDEFINED_CALLING_CONTEXT) {
        format->addTreeStateEvent({ location.number, time, -1, 0, std::move(values) });
        location.lastCallingContext = -1;
        location.callingContextMode = 2;
        return OTF2_CALLBACK_SUCCESS;
    }
    const std::int32_t context = callingContextId(callingContext);
    if (context < 0) {
        eventHead() << "Sample with undefined calling context #" << callingContext;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    format->addTreeStateEvent({ location.number, time, context, 1, std::move(values) });
    location.lastCallingContext = context;
    location.callingContextMode = 1;
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleBufferFlush(
    LocationS& location, double time, OTF2_AttributeList*, OTF2_TimeStamp stopTime)
{
    // The stop time is converted like the record's own time, with its own
    // warnings; the record's context is restored afterwards.
    const double savedTime = recordTime;
    const std::uint64_t savedRaw = rawTimestamp;
    rawTimestamp = stopTime;
    const double stop = convertTime(stopTime);
    rawTimestamp = savedRaw;
    recordTime = savedTime;
    if (location.interruptionPending) {
        eventHead() << "Buffer flush while still in buffer flush";
        flushEventWarning(recordTime, UniFmt::RecordOrderCorrupted);
        emitPendingBufferFlush(location);
    }
    location.interruptionBegin = time;
    location.interruptionEnd = stop;
    location.interruptionPending = true;
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleMeasurementOnOff(
    LocationS& location, double time, OTF2_AttributeList*, OTF2_MeasurementMode mode)
{
    if (location.interruptionPending && time != location.interruptionBegin)
        emitPendingBufferFlush(location);
    UniFmt& store = *format;
    if (mode == OTF2_MEASUREMENT_OFF) {
        if (measurementOffRegion == undefinedRef)
            return OTF2_CALLBACK_SUCCESS;
        if (location.usesCallingContexts) {
            const std::int32_t context = callingContextId(measurementOffCallingContext);
            std::int64_t number = CallFrame::droppedEnter;
            if (context >= 0)
                number = storedNumber(store.addTreeStateEvent(
                    { location.number, time, context, UniFmtTypes::TreeStateEvent::enterKind, {} }));
            location.callStack.push_back({ time, measurementOffRegion, number, context });
        } else {
            const std::uint64_t number = store.addStackStateEvent(
                { location.number, time, static_cast<std::int32_t>(measurementOffRegion), -1, {} });
            location.callStack.push_back({ time, measurementOffRegion, storedNumber(number), -1 });
        }
    } else if (mode == OTF2_MEASUREMENT_ON) {
        if (!measurementOff(*this, location)) {
            eventHead() << "Unbalanced measurement on/off";
            flushEventWarning(recordTime, UniFmt::EventIgnored);
        } else {
            const CallFrame frame = location.callStack.back();
            location.callStack.pop_back();
            if (frame.eventNumber != CallFrame::droppedEnter) {
                if (location.usesCallingContexts && frame.callingContext >= 0) {
                    const auto context = static_cast<std::int32_t>(frame.callingContext);
                    store.addTreeStateEvent(
                        { location.number, time, context, UniFmtTypes::TreeStateEvent::leaveKind, {} });
                    store.addTreeStateEvent({ location.number, time, location.lastCallingContext, 0, {} });
                } else if (frame.callingContext < 0) {
                    store.addStackStateEvent(
                        { location.number, time, UniFmtTypes::StackStateEvent::leaveFunction, -1, {} });
                }
            }
        }
    } else {
        eventHead() << "Invalid measurement mode " << static_cast<unsigned>(mode);
        flushEventWarning(recordTime, UniFmt::EventIgnored);
    }
    if (location.interruptionPending)
        emitPendingBufferFlush(location);
    return OTF2_CALLBACK_SUCCESS;
}

void Otf2Data::trackThreadOperation(LocationS& location, std::uint32_t region, double time, bool enter)
{
    auto operation = threadOperationRegions.find(region);
    if (operation == threadOperationRegions.end())
        return;
    if (location.threads.takeOperation()) {
        messageStream << "Pending thread operation @" << time << "/#" << location.locationRef;
        flushEventWarning(time, UniFmt::RecordOrderCorrupted);
        return;
    }
    if (enter)
        location.threads.beginOperation({ operation->second.first, operation->second.second, time });
}

void Otf2Data::trackBarrier(LocationS& location, std::uint32_t region, double time, bool enter)
{
    if (!location.threads.inTeam() || !format->loadsCollectiveEvents())
        return;
    Otf2ThreadState::Team& team = location.threads.innermostTeam();
    auto barrier = barrierRegions.find(region);
    if (barrier == barrierRegions.end()) {
        // Calls made while waiting move the start of the wait.
        if (team.barrierTime != -1.0)
            team.barrierTime = time;
        return;
    }
    if (barrier->second != team.paradigm) {
        if (enter) {
            messageStream << "Invalid thread team/barrier region combination @" << time;
            flushEventWarning(time, UniFmt::RecordOrderCorrupted);
            team.barrierTime = -1.0;
        }
        return;
    }
    if (enter) {
        team.barrierTime = time;
        return;
    }
    if (team.barrierTime == -1.0) {
        messageStream << "Missing enter into thread barrier @" << time;
        flushEventWarning(time, UniFmt::RecordOrderCorrupted);
        return;
    }
    UniFmtTypes::CollectiveOperationEvent wait;
    wait.process = location.number;
    wait.location = location.number;
    wait.startTime = team.barrierTime;
    wait.endTime = time;
    wait.type = collectiveKindBase();
    wait.communicator = team.communicatorId;
    team.barrierTime = -1.0;
    format->addCollectiveOperationEvent(wait);
}

void Otf2Data::noteUnmatchedLeave(
    const LocationS& location, const char* what, std::uint32_t left, std::uint32_t innermost)
{
    // One title per location, so that the warning counts that location's
    // leaves (a task runtime that suspends tasks on a thread gives many).
    messageStream << "Leaves not matching the innermost open region on location #" << location.locationRef
                  << ", its states are approximate: ";
    eventHead() << what << " #" << left << " left while #" << innermost << " is innermost";
    flushEventWarning(recordTime, UniFmt::RecordOrderCorrupted);
}
