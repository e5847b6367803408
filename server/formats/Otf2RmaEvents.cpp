// One-sided communication: RMA windows are opened and closed on their home
// (a location, or its location group when the paradigm's ranks are
// processes); puts, gets and atomics wait there under their matching id
// until a completion turns them into messages running from the start of the
// operation to its completion.

#include "formats/Otf2CallbackForwarding.h"
#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include "worker/store/UniFmtTypes.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

using LocationS = Otf2Data::LocationS;
using otf2callbacks::forward;

constexpr std::int32_t rmaPutType = -3;
constexpr std::int32_t rmaGetType = -4;
constexpr std::uint64_t atomicByteLimit = std::numeric_limits<std::uint32_t>::max();

bool hasCreateDestroyEvents(const Otf2Data::RmaWindowS& window)
{
    return (window.flags & OTF2_RMA_WIN_FLAG_CREATE_DESTROY_EVENTS) != 0;
}

// The communication record of the window's paradigm; null for a window
// whose communicator lost its group (never the case for a window the
// definition handler kept).
const Otf2Data::ParadigmCommS* paradigmOf(const Otf2Data::RmaWindowS& window)
{
    if (!window.communicator || !window.communicator->group)
        return nullptr;
    return window.communicator->group->paradigmComm;
}

// Where the window's open state lives for the location: the location, or
// its location group when the paradigm's ranks are processes; null when the
// group is unknown. A location outside the paradigm is reported.
Otf2OpenRmaWindows* windowHome(Otf2Data& data, LocationS& location, const Otf2Data::RmaWindowS& window)
{
    const Otf2Data::ParadigmCommS* paradigm = paradigmOf(window);
    if (!paradigm)
        return nullptr;
    if (!location.paradigmRanks.count(static_cast<std::uint8_t>(paradigm->paradigm))) {
        data.eventHead() << "Invalid " << paradigm->name << " paradigm event";
        data.flushEventWarning(data.recordTime, UniFmt::RangeViolated);
    }
    if (!paradigm->overLocationGroups)
        return &location.rmaWindows;
    auto group = data.locationGroups.find(location.locationGroupRef);
    return group == data.locationGroups.end() ? nullptr : &group->second.rmaWindows;
}

// The window a create or destroy event names, when the event applies to
// it; null (after a warning unless the window is ignored) otherwise.
const Otf2Data::RmaWindowS* lifeCycleWindow(Otf2Data& data, std::uint32_t win, const char* what)
{
    if (data.m_ignoredRmaWindows.count(win))
        return nullptr;
    const auto found = data.m_rmaWindows.find(win);
    if (found == data.m_rmaWindows.end()) {
        data.eventHead() << "Unknown RMA window #" << win;
        data.flushEventWarning(data.recordTime, UniFmt::EventIgnored);
        return nullptr;
    }
    if (!hasCreateDestroyEvents(found->second)) {
        data.eventHead() << "Unexpected " << what << " event on RMA window #" << win;
        data.flushEventWarning(data.recordTime, UniFmt::EventIgnored);
        return nullptr;
    }
    return &found->second;
}

} // namespace

void registerRmaEventCallbacks(Otf2CallbackSets& sets)
{
    ORVANE_SET_EVENT(sets, RmaWinCreate, forward<"RmaWinCreate", &Otf2Data::HandleRmaWinCreate>);
    ORVANE_SET_EVENT(sets, RmaWinDestroy, forward<"RmaWinDestroy", &Otf2Data::HandleRmaWinDestroy>);
    ORVANE_SET_EVENT(sets, RmaCollectiveBegin, forward<"RmaCollectiveBegin", &Otf2Data::HandleRmaCollectiveBegin>);
    ORVANE_SET_EVENT(sets, RmaCollectiveEnd, forward<"RmaCollectiveEnd", &Otf2Data::HandleRmaCollectiveEnd>);
    ORVANE_SET_EVENT(sets, RmaPut, forward<"RmaPut", &Otf2Data::HandleRmaPut>);
    ORVANE_SET_EVENT(sets, RmaGet, forward<"RmaGet", &Otf2Data::HandleRmaGet>);
    ORVANE_SET_EVENT(sets, RmaAtomic, forward<"RmaAtomic", &Otf2Data::HandleRmaAtomic>);
    ORVANE_SET_EVENT(
        sets, RmaOpCompleteBlocking, forward<"RmaOpCompleteBlocking", &Otf2Data::HandleRmaOpCompleteBlocking>);
    ORVANE_SET_EVENT(
        sets, RmaOpCompleteNonBlocking, forward<"RmaOpCompleteNonBlocking", &Otf2Data::HandleRmaOpCompleteNonBlocking>);
    ORVANE_SET_EVENT(sets, RmaOpCompleteRemote, forward<"RmaOpCompleteRemote", &Otf2Data::HandleRmaOpCompleteRemote>);
}

// --- Window states ------------------------------------------------------------

void Otf2Data::openRmaWindow(LocationS& location, std::uint32_t win)
{
    const RmaWindowS& window = m_rmaWindows.at(win);
    Otf2OpenRmaWindows* home = windowHome(*this, location, window);
    if (!home)
        return;
    if (!home->open(win))
        throw Otf2Exception { 2 };
}

Otf2Data::OpenRmaWindow Otf2Data::lookupRmaWindow(LocationS& location, std::uint32_t win)
{
    const auto defined = m_rmaWindows.find(win);
    if (defined == m_rmaWindows.end()) {
        eventHead() << "Invalid window " << win;
        flushEventWarning(recordTime, UniFmt::RangeViolated);
        throw Otf2Exception { 2 };
    }
    const RmaWindowS& window = defined->second;
    Otf2OpenRmaWindows* home = windowHome(*this, location, window);
    if (!home)
        throw Otf2Exception { 2 };
    if (Otf2OpenRmaWindows::Window* open = home->find(win))
        return { window, *open };
    // A window without create and destroy events is open everywhere from
    // the start; its state is made when first used.
    if (!hasCreateDestroyEvents(window))
        return { window, *home->open(win) };
    // Before its create event or after its destroy event here.
    eventHead() << "RMA window #" << win << " is not open";
    flushEventWarning(recordTime, UniFmt::EventIgnored);
    throw Otf2Exception { 2 };
}

void Otf2Data::closeRmaWindow(LocationS& location, std::uint32_t win)
{
    Otf2OpenRmaWindows* home = windowHome(*this, location, m_rmaWindows.at(win));
    if (!home)
        return;
    // Whatever is still pending is dropped without messages.
    if (!home->close(win))
        throw Otf2Exception { 2 };
}

// --- Window events ------------------------------------------------------------

OTF2_CallbackCode Otf2Data::HandleRmaWinCreate(
    LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t win)
{
    (void)time;
    (void)attributes;
    if (lifeCycleWindow(*this, win, "create"))
        openRmaWindow(location, win);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleRmaWinDestroy(
    LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t win)
{
    (void)attributes;
    if (!lifeCycleWindow(*this, win, "destroy"))
        return OTF2_CALLBACK_SUCCESS;
    // Ascending ids, so that the messages reach the store in one order.
    const std::vector<std::uint64_t> matchingIds = lookupRmaWindow(location, win).state.waitingIds();
    for (const std::uint64_t id : matchingIds)
        completeRmaOperations(location, time, win, id);
    // Inside an RMA collective the collective's end closes the window.
    if (location.rmaCollectiveBeginTime < 0.0)
        closeRmaWindow(location, win);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleRmaCollectiveEnd(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint8_t collectiveOp, std::uint32_t syncLevel, std::uint32_t win, std::uint32_t root, std::uint64_t bytesSent,
    std::uint64_t bytesReceived)
{
    (void)attributes;
    (void)syncLevel;
    if (location.rmaCollectiveBeginTime < 0.0) {
        eventHead() << "Missing pending collective operation on RMA window #" << win;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (m_ignoredRmaWindows.count(win)) {
        location.rmaCollectiveBeginTime = -1.0;
        return OTF2_CALLBACK_SUCCESS;
    }
    const RmaWindowS& window = lookupRmaWindow(location, win).definition;
    const RankLocation rootLocation = rankToLocation(location, window.communicator->id, root, true);
    UniFmtTypes::CollectiveOperationEvent event;
    event.process = rootLocation.own;
    event.location = location.number;
    event.sequence = UniFmtTypes::CollectiveOperationEvent::unnumbered;
    event.startTime = location.rmaCollectiveBeginTime;
    event.endTime = time;
    event.type = collectiveKindBase() + collectiveOp;
    event.communicator = rootLocation.communicator;
    event.root = rootLocation.location;
    event.bytesSent = bytesSent;
    event.bytesReceived = bytesReceived;
    event.flags = 0;
    format->addCollectiveOperationEvent(event);
    location.rmaCollectiveBeginTime = -1.0;
    if ((collectiveOp == OTF2_COLLECTIVE_OP_DESTROY_HANDLE
            || collectiveOp == OTF2_COLLECTIVE_OP_DESTROY_HANDLE_AND_DEALLOCATE)
        && hasCreateDestroyEvents(window))
        closeRmaWindow(location, win);
    return OTF2_CALLBACK_SUCCESS;
}

// --- Transfers -------------------------------------------------------------------

OTF2_CallbackCode Otf2Data::HandleRmaPut(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint32_t win, std::uint32_t remote, std::uint64_t bytes, std::uint64_t matchingId)
{
    addPendingRmaOperation(location, time, rmaPutType, attributes, win, remote, matchingId, bytes);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleRmaGet(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint32_t win, std::uint32_t remote, std::uint64_t bytes, std::uint64_t matchingId)
{
    addPendingRmaOperation(location, time, rmaGetType, attributes, win, remote, matchingId, bytes);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleRmaAtomic(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint32_t win, std::uint32_t remote, std::uint8_t type, std::uint64_t bytesSent, std::uint64_t bytesReceived,
    std::uint64_t matchingId)
{
    // One length carries both counts: received high, sent low.
    const auto clamped = [&](std::uint64_t bytes, const char* text) {
        if (bytes <= atomicByteLimit)
            return bytes;
        format->recordWarning(UniFmt::RangeViolated, text, 1, time);
        return atomicByteLimit;
    };
    const std::uint64_t sent = clamped(bytesSent, "Bytes sent by RMA atomic exceeds UINT32_MAX");
    const std::uint64_t received = clamped(bytesReceived, "Bytes received by RMA atomic exceeds UINT32_MAX");
    addPendingRmaOperation(location, time, type, attributes, win, remote, matchingId, (received << 32) | sent);
    return OTF2_CALLBACK_SUCCESS;
}

void Otf2Data::addPendingRmaOperation(LocationS& location, double time, std::int32_t messageType,
    OTF2_AttributeList* attributes, std::uint32_t win, std::uint32_t remote, std::uint64_t matchingId,
    std::uint64_t bytes)
{
    if (m_ignoredRmaWindows.count(win))
        return;
    const OpenRmaWindow open = lookupRmaWindow(location, win);
    const RankLocation target = rankToLocation(location, open.definition.communicator->id, remote, false);
    std::int32_t peer = target.location;
    const ParadigmCommS* paradigm = paradigmOf(open.definition);
    if (paradigm && paradigm->overLocationGroups) {
        // The rank names a process: its first location is the target.
        const auto node = hierarchyNodes.find(peer);
        if (node == hierarchyNodes.end() || node->second.memberLocations.empty()) {
            eventHead() << "No location for target rank #" << remote << " of RMA window #" << win;
            flushEventWarning(recordTime, UniFmt::EventIgnored);
            throw Otf2Exception { 2 };
        }
        peer = node->second.memberLocations.front();
    }
    // Messages of RMA transfers carry no attribute values, only the source.
    std::unordered_map<std::int32_t, double> discarded;
    std::int32_t sourceCodeLocation = -1;
    readEventAttributes(attributes, discarded, &sourceCodeLocation);
    open.state.wait(matchingId, { messageType, time, peer, bytes, sourceCodeLocation });
}

// The three completions differ only in how the origin waited.
OTF2_CallbackCode Otf2Data::HandleRmaOpCompleteBlocking(
    LocationS& location, double time, OTF2_AttributeList*, std::uint32_t win, std::uint64_t matchingId)
{
    completeRmaOperations(location, time, win, matchingId);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleRmaOpCompleteNonBlocking(
    LocationS& location, double time, OTF2_AttributeList*, std::uint32_t win, std::uint64_t matchingId)
{
    completeRmaOperations(location, time, win, matchingId);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleRmaOpCompleteRemote(
    LocationS& location, double time, OTF2_AttributeList*, std::uint32_t win, std::uint64_t matchingId)
{
    completeRmaOperations(location, time, win, matchingId);
    return OTF2_CALLBACK_SUCCESS;
}

void Otf2Data::completeRmaOperations(LocationS& location, double time, std::uint32_t win, std::uint64_t matchingId)
{
    if (m_ignoredRmaWindows.count(win))
        return;
    const OpenRmaWindow open = lookupRmaWindow(location, win);
    // Taken first: nothing waits any more whatever the store does.
    const std::optional<std::vector<Otf2OpenRmaWindows::Transfer>> operations = open.state.take(matchingId);
    if (!operations) {
        eventHead() << "Unused RMA matching number #" << matchingId;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return;
    }
    for (const Otf2OpenRmaWindows::Transfer& operation : *operations) {
        UniFmtTypes::MessageData message;
        message.communicator = open.definition.storeId;
        message.type = operation.messageType;
        message.tag = -1;
        const UniFmtTypes::MessageEnd own { location.number, 0.0, operation.bytes, -1 };
        const UniFmtTypes::MessageEnd target { operation.peer, 0.0, operation.bytes, -1 };
        // A get's data comes from the target: the target is the sender.
        const bool isGet = operation.messageType == rmaGetType;
        message.origin = isGet ? target : own;
        message.destination = isGet ? own : target;
        message.origin.time = operation.time;
        message.destination.time = time;
        (isGet ? message.destination : message.origin).sourceCodeLocation = operation.sourceCodeLocation;
        format->addMessage(std::move(message));
    }
}

std::uint64_t Otf2Data::pendingRmaOperationCount() const
{
    std::uint64_t count = 0;
    for (const LocationS* location : locationList)
        if (location)
            count += location->rmaWindows.waitingCount();
    for (const auto& [ref, group] : locationGroups)
        count += group.rmaWindows.waitingCount();
    return count;
}
