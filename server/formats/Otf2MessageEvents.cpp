// MPI point-to-point messages, non-blocking requests and collective
// operations. Halves of a message reach the trace store's matcher in the
// order in which their process started them: an operation that conflicts
// with an unfinished request of its process waits behind that request.

#include "formats/Otf2CallbackForwarding.h"
#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include "worker/store/MessageMatching.h"
#include "worker/store/UniFmtTypes.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace {

using LocationS = Otf2Data::LocationS;
using MessageEventS = Otf2PendingRequests::Message;
using CollectiveEventS = Otf2PendingRequests::Collective;
using PendingEvent = Otf2PendingRequests::Event;
using RequestKind = Otf2PendingRequests::Kind;

constexpr std::uint32_t groupFlagGlobalMembers = 1;
// Root values of collective operations that name no rank or the caller.
constexpr std::uint32_t rootNone = 0xFFFFFFFF;
constexpr std::uint32_t rootNull = 0xFFFFFFFD;
constexpr std::uint32_t rootSelf = 0xFFFFFFFE;

// What the end record of a collective operation, blocking or not, tells.
void endCollective(CollectiveEventS& operation, const LocationS& location, double time, std::uint32_t type,
    std::uint32_t communicator, std::uint32_t root, std::uint64_t sizeSent, std::uint64_t sizeReceived)
{
    operation.endTime = time;
    operation.root = root;
    operation.communicator = communicator;
    operation.collectiveType = type;
    operation.sizeSent = sizeSent;
    operation.sizeReceived = sizeReceived;
    operation.location = location.number;
}

} // namespace

void registerMessageEventCallbacks(Otf2CallbackSets& sets)
{
    ORVANE_SET_EVENT(sets, MpiSend, otf2callbacks::forward<"MpiSend", &Otf2Data::HandleMpiSend>);
    ORVANE_SET_EVENT(sets, MpiRecv, otf2callbacks::forward<"MpiRecv", &Otf2Data::HandleMpiRecv>);
    ORVANE_SET_EVENT(sets, MpiIsend, otf2callbacks::forward<"MpiIsend", &Otf2Data::HandleMpiIsend>);
    ORVANE_SET_EVENT(
        sets, MpiIsendComplete, otf2callbacks::forward<"MpiIsendComplete", &Otf2Data::HandleMpiIsendComplete>);
    ORVANE_SET_EVENT(
        sets, MpiIrecvRequest, otf2callbacks::forward<"MpiIrecvRequest", &Otf2Data::HandleMpiIrecvRequest>);
    ORVANE_SET_EVENT(sets, MpiIrecv, otf2callbacks::forward<"MpiIrecv", &Otf2Data::HandleMpiIrecv>);
    ORVANE_SET_EVENT(
        sets, MpiRequestCancelled, otf2callbacks::forward<"MpiRequestCancelled", &Otf2Data::HandleMpiRequestCancelled>);
    ORVANE_SET_EVENT(
        sets, MpiCollectiveBegin, otf2callbacks::forward<"MpiCollectiveBegin", &Otf2Data::HandleMpiCollectiveBegin>);
    ORVANE_SET_EVENT(
        sets, MpiCollectiveEnd, otf2callbacks::forward<"MpiCollectiveEnd", &Otf2Data::HandleMpiCollectiveEnd>);
    ORVANE_SET_EVENT(sets, NonBlockingCollectiveRequest,
        otf2callbacks::forward<"NonBlockingCollectiveRequest", &Otf2Data::HandleNonBlockingCollectiveRequest>);
    ORVANE_SET_EVENT(sets, NonBlockingCollectiveComplete,
        otf2callbacks::forward<"NonBlockingCollectiveComplete", &Otf2Data::HandleNonBlockingCollectiveComplete>);
}

// --- Translation of ranks -------------------------------------------------------

Otf2Data::LocationS* Otf2Data::locationByNumber(std::int32_t number)
{
    if (number < 0 || static_cast<std::size_t>(number) >= locationList.size())
        return nullptr;
    LocationS* location = locationList[static_cast<std::size_t>(number)];
    return location && location->number == number ? location : nullptr;
}

const Otf2Data::LocationS* Otf2Data::commSpeaker(const LocationS& location, std::uint8_t paradigm)
{
    if (location.paradigmRanks.count(paradigm))
        return &location;
    const auto key = std::make_pair(location.locationGroupRef, paradigm);
    const auto cached = m_commSpeakers.find(key);
    if (cached != m_commSpeakers.end())
        return cached->second;
    const LocationS* speaker = nullptr;
    for (const LocationS* candidate : locationList) {
        if (candidate && candidate->locationGroupRef == location.locationGroupRef
            && candidate->paradigmRanks.count(paradigm)) {
            speaker = candidate;
            break;
        }
    }
    m_commSpeakers.emplace(key, speaker);
    return speaker;
}

std::int32_t Otf2Data::ownCommLocation(const LocationS& location, std::uint8_t paradigm)
{
    if (const LocationS* speaker = commSpeaker(location, paradigm))
        return static_cast<std::int32_t>(speaker->paradigmRanks.at(paradigm));
    // A process outside the paradigm cannot take part in its communication.
    eventHead() << "Invalid " << paradigmName(paradigm, undefinedRef) << " paradigm event";
    flushEventWarning(recordTime, UniFmt::RangeViolated);
    throw Otf2Exception { 1 };
}

Otf2Data::RankLocation Otf2Data::rankToLocation(
    LocationS& location, std::uint32_t communicator, std::uint32_t rank, bool rootValues)
{
    LocationS::ResolvedCommunicator& known = location.lastCommunicator;
    if (known.ref != communicator) {
        known = resolveCommunicator(location, communicator);
        known.ref = communicator;
    }
    RankLocation result = known.resolved;
    if (known.commSelf) {
        result.location = rootValues && rank == rootNone ? -1 : result.own;
        return result;
    }
    if (rootValues && (rank == rootNone || rank == rootNull)) {
        result.location = -1;
        return result;
    }
    if (rootValues && rank == rootSelf) {
        result.location = result.own;
        return result;
    }
    if (rank >= known.members->size()) {
        eventHead() << "Invalid rank #" << rank << " in communicator #" << communicator;
        flushEventWarning(recordTime, UniFmt::RangeViolated);
        throw Otf2Exception { 1 };
    }
    result.location = (*known.members)[rank];
    return result;
}

Otf2Data::LocationS::ResolvedCommunicator Otf2Data::resolveCommunicator(
    const LocationS& location, std::uint32_t communicator)
{
    LocationS::ResolvedCommunicator resolved;
    RankLocation& result = resolved.resolved;
    if (m_commSelfCommunicators.count(communicator)) {
        result.paradigm = paradigmMpi;
        const LocationS* speaker = commSpeaker(location, paradigmMpi);
        result.communicator = speaker ? speaker->selfCommunicator : -1;
        if (result.communicator < 0) {
            eventHead() << "Invalid " << paradigmName(paradigmMpi, undefinedRef) << " paradigm event";
            flushEventWarning(recordTime, UniFmt::RangeViolated);
            throw Otf2Exception { 1 };
        }
        result.own = ownCommLocation(location, paradigmMpi);
        resolved.commSelf = true;
        return resolved;
    }
    const auto found = m_communicators.find(communicator);
    if (found == m_communicators.end() || !found->second || !found->second->group
        || !found->second->group->paradigmComm) {
        // Reported rather than dropped silently: the message would be lost.
        eventHead() << "Invalid communicator #" << communicator;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        throw Otf2Exception { 1 };
    }
    const CommunicatorS& comm = *found->second;
    const CommGroupS& group = *comm.group;
    const ParadigmCommS& paradigm = *group.paradigmComm;
    result.paradigm = static_cast<std::uint8_t>(paradigm.paradigm);
    result.communicator = comm.storeId;
    result.own = ownCommLocation(location, result.paradigm);
    resolved.members = &group.members;
    if (group.flags & groupFlagGlobalMembers) {
        resolved.members = &paradigm.commLocations;
    } else if (comm.remoteGroup
        && std::find(group.members.begin(), group.members.end(), result.own) != group.members.end()) {
        // On an inter-communicator a rank names a member of the other side.
        resolved.members = &comm.remoteGroup->members;
    }
    return resolved;
}

// --- Emitting to the trace store --------------------------------------------------

OTF2_CallbackCode Otf2Data::emitMessageSend(LocationS& location, MessageEventS& half)
{
    const RankLocation receiver = rankToLocation(location, half.communicator, half.peer, false);
    const std::int32_t sender = receiver.own;
    UniFmtTypes::MessageData message;
    message.communicator = receiver.communicator;
    message.type = UniFmtTypes::MessageData::pointToPoint;
    message.tag = static_cast<std::int32_t>(half.tag);
    message.attributes = std::move(half.attributes);
    message.origin = { half.location, half.time, half.size, -1 };
    message.destination = { -1, 0.0, PendingMessageTable::unfilledSize, -1 };
    format->addMessageSend(sender, receiver.location, message);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::emitMessageReceive(LocationS& location, MessageEventS& half)
{
    const RankLocation sender = rankToLocation(location, half.communicator, half.peer, false);
    const std::int32_t receiver = sender.own;
    UniFmtTypes::MessageData message;
    message.communicator = sender.communicator;
    message.type = -1;
    message.tag = static_cast<std::int32_t>(half.tag);
    message.attributes = std::move(half.attributes);
    message.origin = { -1, 0.0, PendingMessageTable::unfilledSize, -1 };
    message.destination = { half.location, half.time, half.size, -1 };
    format->addMessageReceive(sender.location, receiver, message);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::emitCollectiveOperation(LocationS& location, const CollectiveEventS& operation)
{
    const RankLocation root = rankToLocation(location, operation.communicator, operation.root, true);
    UniFmtTypes::CollectiveOperationEvent event;
    event.process = root.own;
    event.location = location.number;
    event.sequence = UniFmtTypes::CollectiveOperationEvent::unnumbered;
    event.startTime = operation.beginTime;
    event.endTime = operation.endTime;
    event.type = static_cast<std::int32_t>(operation.collectiveType);
    event.communicator = root.communicator;
    event.root = root.location;
    event.bytesSent = operation.sizeSent;
    event.bytesReceived = operation.sizeReceived;
    event.flags = operation.issueMark;
    format->addCollectiveOperationEvent(event);
    return OTF2_CALLBACK_SUCCESS;
}

void Otf2Data::emitPendingEvent(PendingEvent& event)
{
    // Each event is translated with the location that recorded it (an irecv
    // and a non-blocking collective: the completing one), so that events
    // held back behind another thread's request keep their own location.
    // A failing event is dropped alone, after its warning.
    try {
        if (auto* half = std::get_if<MessageEventS>(&event)) {
            LocationS* recorder = locationByNumber(half->location);
            if (!recorder)
                return;
            // A send's placeholder peer never reaches here: sends know it.
            if (half->isSend)
                emitMessageSend(*recorder, *half);
            else
                emitMessageReceive(*recorder, *half);
            return;
        }
        CollectiveEventS& operation = std::get<CollectiveEventS>(event);
        if (LocationS* recorder = locationByNumber(operation.location))
            emitCollectiveOperation(*recorder, operation);
    } catch (const Otf2Exception&) {
    }
}

// --- Requests ------------------------------------------------------------------------

void Otf2Data::issueRequest(LocationS& location, RequestKind kind, std::uint64_t requestId, PendingEvent event)
{
    auto group = locationGroups.find(location.locationGroupRef);
    if (group == locationGroups.end())
        return;
    if (!group->second.pendingRequests.issue(kind, requestId, std::move(event))) {
        eventHead() << "Got a request ID twice: " << requestId;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
    }
}

OTF2_CallbackCode Otf2Data::completeRequest(
    LocationS& location, RequestKind kind, std::uint64_t requestId, const RequestUpdate& update)
{
    auto group = locationGroups.find(location.locationGroupRef);
    if (group == locationGroups.end())
        return OTF2_CALLBACK_SUCCESS;
    Otf2PendingRequests& requests = group->second.pendingRequests;
    const std::optional<Otf2PendingRequests::Found> request = requests.find(requestId);
    if (!request) {
        eventHead() << "Missing pending event for request " << requestId;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (request->kind != kind) {
        eventHead() << "Request type mismatch, expected " << static_cast<std::int32_t>(kind) << ", but got "
                    << static_cast<std::int32_t>(request->kind) << ": " << requestId;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    update(request->own);
    for (PendingEvent& event : requests.close(requestId, Otf2PendingRequests::OwnEvent::Keep))
        emitPendingEvent(event);
    return OTF2_CALLBACK_SUCCESS;
}

void Otf2Data::flushPendingRequests()
{
    std::vector<std::uint32_t> refs;
    for (const auto& [ref, group] : locationGroups)
        if (!group.pendingRequests.empty())
            refs.push_back(ref);
    std::sort(refs.begin(), refs.end());
    std::uint64_t count = 0;
    for (const std::uint32_t ref : refs) {
        // The requests' own operations are incomplete; what waited behind
        // them is whole and is stored in issue order.
        Otf2PendingRequests::Abandoned abandoned = locationGroups[ref].pendingRequests.abandonAll();
        count += abandoned.requests;
        for (PendingEvent& event : abandoned.waiting)
            emitPendingEvent(event);
    }
    if (count > 0)
        format->recordWarning(UniFmt::PendingMessages,
            "Non-blocking requests never completed; their own operations are not stored", count, recordTime);
}

// --- Handlers ------------------------------------------------------------------------

OTF2_CallbackCode Otf2Data::HandleMpiSend(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint32_t receiver, std::uint32_t communicator, std::uint32_t msgTag, std::uint64_t msgLength)
{
    auto group = locationGroups.find(location.locationGroupRef);
    if (group == locationGroups.end())
        return OTF2_CALLBACK_SUCCESS;
    PendingEvent half = MessageEventS { location.number, time, receiver, communicator, msgTag, msgLength, {}, true };
    readEventAttributes(attributes, std::get<MessageEventS>(half).attributes);
    if (group->second.pendingRequests.holdBack(RequestKind::Isend, half))
        return OTF2_CALLBACK_SUCCESS;
    return emitMessageSend(location, std::get<MessageEventS>(half));
}

OTF2_CallbackCode Otf2Data::HandleMpiRecv(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint32_t sender, std::uint32_t communicator, std::uint32_t msgTag, std::uint64_t msgLength)
{
    auto group = locationGroups.find(location.locationGroupRef);
    if (group == locationGroups.end())
        return OTF2_CALLBACK_SUCCESS;
    PendingEvent half = MessageEventS { location.number, time, sender, communicator, msgTag, msgLength, {}, false };
    readEventAttributes(attributes, std::get<MessageEventS>(half).attributes);
    // An unfinished irecv does not know its sender yet: any one holds.
    if (group->second.pendingRequests.holdBack(RequestKind::Irecv, half))
        return OTF2_CALLBACK_SUCCESS;
    return emitMessageReceive(location, std::get<MessageEventS>(half));
}

OTF2_CallbackCode Otf2Data::HandleMpiIsend(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint32_t receiver, std::uint32_t communicator, std::uint32_t msgTag, std::uint64_t msgLength,
    std::uint64_t requestId)
{
    MessageEventS half { location.number, time, receiver, communicator, msgTag, msgLength, {}, true };
    readEventAttributes(attributes, half.attributes);
    issueRequest(location, RequestKind::Isend, requestId, std::move(half));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleMpiIrecvRequest(
    LocationS& location, double time, OTF2_AttributeList* attributes, std::uint64_t requestId)
{
    (void)time;
    MessageEventS half;
    half.isSend = false;
    half.time = -1.0;
    readEventAttributes(attributes, half.attributes);
    issueRequest(location, RequestKind::Irecv, requestId, std::move(half));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleMpiIsendComplete(
    LocationS& location, double time, OTF2_AttributeList* attributes, std::uint64_t requestId)
{
    (void)time;
    return completeRequest(location, RequestKind::Isend, requestId,
        [&](PendingEvent& own) { readEventAttributes(attributes, std::get<MessageEventS>(own).attributes); });
}

OTF2_CallbackCode Otf2Data::HandleMpiIrecv(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint32_t sender, std::uint32_t communicator, std::uint32_t msgTag, std::uint64_t msgLength,
    std::uint64_t requestId)
{
    return completeRequest(location, RequestKind::Irecv, requestId, [&](PendingEvent& own) {
        MessageEventS& half = std::get<MessageEventS>(own);
        half.location = location.number;
        half.time = time;
        half.peer = sender;
        half.communicator = communicator;
        half.tag = msgTag;
        half.size = msgLength;
        readEventAttributes(attributes, half.attributes);
    });
}

OTF2_CallbackCode Otf2Data::HandleNonBlockingCollectiveComplete(LocationS& location, double time,
    OTF2_AttributeList* attributes, std::uint8_t collectiveOp, std::uint32_t communicator, std::uint32_t root,
    std::uint64_t sizeSent, std::uint64_t sizeReceived, std::uint64_t requestId)
{
    (void)attributes;
    const auto type = static_cast<std::uint32_t>(collectiveKindBase() + collectiveOp);
    return completeRequest(location, RequestKind::NonBlockingCollective, requestId, [&](PendingEvent& own) {
        endCollective(
            std::get<CollectiveEventS>(own), location, time, type, communicator, root, sizeSent, sizeReceived);
    });
}

OTF2_CallbackCode Otf2Data::HandleMpiRequestCancelled(
    LocationS& location, double time, OTF2_AttributeList* attributes, std::uint64_t requestId)
{
    (void)time;
    (void)attributes;
    auto group = locationGroups.find(location.locationGroupRef);
    if (group == locationGroups.end())
        return OTF2_CALLBACK_SUCCESS;
    Otf2PendingRequests& requests = group->second.pendingRequests;
    if (!requests.find(requestId)) {
        eventHead() << "Invalid request ID " << requestId << " to cancel";
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    for (PendingEvent& event : requests.close(requestId, Otf2PendingRequests::OwnEvent::Drop))
        emitPendingEvent(event);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleMpiCollectiveBegin(LocationS& location, double time, OTF2_AttributeList* attributes)
{
    (void)attributes;
    if (location.collectiveBeginTime < 0.0) {
        location.collectiveBeginTime = time;
        return OTF2_CALLBACK_SUCCESS;
    }
    eventHead() << "Multiple pending MPI collectives";
    flushEventWarning(recordTime, UniFmt::EventIgnored);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleRmaCollectiveBegin(LocationS& location, double time, OTF2_AttributeList* attributes)
{
    (void)attributes;
    if (location.rmaCollectiveBeginTime < 0.0) {
        location.rmaCollectiveBeginTime = time;
        return OTF2_CALLBACK_SUCCESS;
    }
    eventHead() << "Already pending RMA collective";
    flushEventWarning(recordTime, UniFmt::EventIgnored);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleMpiCollectiveEnd(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint8_t collectiveOp, std::uint32_t communicator, std::uint32_t root, std::uint64_t sizeSent,
    std::uint64_t sizeReceived)
{
    (void)attributes;
    if (location.collectiveBeginTime < 0.0) {
        eventHead() << "End of MPI collectives without begin";
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    auto group = locationGroups.find(location.locationGroupRef);
    if (group == locationGroups.end())
        return OTF2_CALLBACK_SUCCESS;
    CollectiveEventS operation;
    operation.beginTime = location.collectiveBeginTime;
    operation.issueMark = 1;
    endCollective(operation, location, time, static_cast<std::uint32_t>(collectiveKindBase() + collectiveOp),
        communicator, root, sizeSent, sizeReceived);
    location.collectiveBeginTime = -1.0;
    PendingEvent event = std::move(operation);
    if (group->second.pendingRequests.holdBack(RequestKind::NonBlockingCollective, event))
        return OTF2_CALLBACK_SUCCESS;
    return emitCollectiveOperation(location, std::get<CollectiveEventS>(event));
}

OTF2_CallbackCode Otf2Data::HandleNonBlockingCollectiveRequest(
    LocationS& location, double time, OTF2_AttributeList* attributes, std::uint64_t requestId)
{
    (void)attributes;
    CollectiveEventS operation;
    operation.beginTime = time;
    operation.issueMark = 0;
    issueRequest(location, RequestKind::NonBlockingCollective, requestId, operation);
    return OTF2_CALLBACK_SUCCESS;
}
