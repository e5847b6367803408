// Fork/join and create/wait threading. A fork-join region becomes a "FORK"
// and a "JOIN" collective operation on every member of its thread team; a
// thread create and the begin of the created thread (a wait and the end of
// the awaited thread) become "THREAD_CREATE" ("THREAD_WAIT") operations
// that share a sequence index made from the archive's sequence count.

#include "formats/Otf2CallbackForwarding.h"
#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include "worker/store/UniFmtTypes.h"

#include <optional>

namespace {

using LocationS = Otf2Data::LocationS;
using CommunicatorS = Otf2Data::CommunicatorS;

constexpr std::uint64_t undefinedSequence = ~std::uint64_t { 0 };
constexpr std::uint8_t roleThreadCreate = 32;
constexpr std::uint8_t roleThreadWait = 33;

std::uint8_t paradigmOf(const CommunicatorS& communicator)
{
    if (!communicator.group || !communicator.group->paradigmComm)
        return 0;
    return static_cast<std::uint8_t>(communicator.group->paradigmComm->paradigm);
}

// The thread that forks the team: the first member of its group. None for
// a group without members.
std::optional<std::int32_t> firstMember(const CommunicatorS& team)
{
    if (!team.group || team.group->members.empty())
        return std::nullopt;
    return team.group->members.front();
}

// A thread operation of the location; the fields the reader never fills
// keep their defaults (no source location, no second reference, flags 0).
UniFmtTypes::CollectiveOperationEvent threadOperation(const LocationS& location, std::int32_t type,
    std::int32_t communicator, std::int32_t root, std::int64_t sequence, double begin, double end)
{
    UniFmtTypes::CollectiveOperationEvent event;
    event.process = location.number;
    event.location = location.number;
    event.sequence = sequence;
    event.startTime = begin;
    event.endTime = end;
    event.type = type;
    event.communicator = communicator;
    event.root = root;
    return event;
}

// The end of the location's current calling context, as an undefined
// sample marks it.
void endCallingContext(UniFmt& store, LocationS& location, double time)
{
    store.addTreeStateEvent({ location.number, time, -1, 0, {} });
    location.lastCallingContext = -1;
}

} // namespace

void registerThreadEventCallbacks(Otf2CallbackSets& sets)
{
    ORVANE_SET_EVENT(sets, ThreadFork, otf2callbacks::forward<"ThreadFork", &Otf2Data::HandleThreadFork>);
    ORVANE_SET_EVENT(sets, ThreadJoin, otf2callbacks::forward<"ThreadJoin", &Otf2Data::HandleThreadJoin>);
    ORVANE_SET_EVENT(
        sets, ThreadTeamBegin, otf2callbacks::forward<"ThreadTeamBegin", &Otf2Data::HandleThreadTeamBegin>);
    ORVANE_SET_EVENT(sets, ThreadTeamEnd, otf2callbacks::forward<"ThreadTeamEnd", &Otf2Data::HandleThreadTeamEnd>);
    ORVANE_SET_EVENT(sets, ThreadCreate, otf2callbacks::forward<"ThreadCreate", &Otf2Data::HandleThreadCreate>);
    ORVANE_SET_EVENT(sets, ThreadBegin, otf2callbacks::forward<"ThreadBegin", &Otf2Data::HandleThreadBegin>);
    ORVANE_SET_EVENT(sets, ThreadWait, otf2callbacks::forward<"ThreadWait", &Otf2Data::HandleThreadWait>);
    ORVANE_SET_EVENT(sets, ThreadEnd, otf2callbacks::forward<"ThreadEnd", &Otf2Data::HandleThreadEnd>);
}

const Otf2Data::CommunicatorS* Otf2Data::checkThreadCommunicator(const LocationS& location, OTF2_CommRef communicator)
{
    const CommunicatorS* record = findCommunicator(communicator);
    if (!record) {
        eventHead() << "Invalid communicator #" << communicator;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return nullptr;
    }
    const std::uint8_t paradigm = paradigmOf(*record);
    if (!location.paradigmRanks.count(paradigm)) {
        const bool named = record->group && record->group->paradigmComm;
        eventHead() << "Invalid " << (named ? record->group->paradigmComm->name : paradigmName(paradigm, undefinedRef))
                    << " paradigm event";
        flushEventWarning(recordTime, UniFmt::RangeViolated);
    }
    return record;
}

void Otf2Data::checkThreadParadigm(const LocationS& location, OTF2_Paradigm paradigm)
{
    auto group = m_commLocationsByParadigm.find(paradigm);
    const bool known = group != m_commLocationsByParadigm.end() && group->second;
    if (known && location.paradigmRanks.count(paradigm))
        return;
    // Without a group of its locations the paradigm is named by its code.
    eventHead() << "Invalid " << (known ? group->second->name : paradigmName(paradigm, undefinedRef))
                << " paradigm event";
    flushEventWarning(recordTime, UniFmt::RangeViolated);
}

OTF2_CallbackCode Otf2Data::HandleThreadFork(
    LocationS& location, double time, OTF2_AttributeList*, OTF2_Paradigm model, std::uint32_t)
{
    checkThreadParadigm(location, model);
    if (location.threads.forkPending()) {
        eventHead() << "Pending fork/join";
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    location.threads.setFork(time);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleThreadTeamBegin(
    LocationS& location, double time, OTF2_AttributeList* attributes, OTF2_CommRef threadTeam)
{
    location.callingContextMode = 0;
    const CommunicatorS* team = checkThreadCommunicator(location, threadTeam);
    if (!team)
        return OTF2_CALLBACK_SUCCESS;
    const std::optional<std::int32_t> root = firstMember(*team);
    if (!root) {
        eventHead() << "Thread team #" << threadTeam << " without members";
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    double begin = time;
    if (location.number == *root) {
        if (!location.threads.forkPending()) {
            eventHead() << "No previous Fork";
            flushEventWarning(recordTime, UniFmt::EventIgnored);
            return OTF2_CALLBACK_SUCCESS;
        }
        begin = location.threads.takeFork();
    }
    location.threads.beginTeam({ team->storeId, paradigmOf(*team), -1.0 });
    auto fork = threadOperation(location, threadCollectiveType("FORK"), team->storeId, *root,
        UniFmtTypes::CollectiveOperationEvent::unnumbered, begin, time);
    format->addCollectiveOperationEvent(fork);
    addThreadIdProperty(location, attributes);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleThreadTeamEnd(
    LocationS& location, double time, OTF2_AttributeList*, OTF2_CommRef threadTeam)
{
    if (!location.threads.inTeam()) {
        eventHead() << "Invalid thread team end";
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    const CommunicatorS* team = findCommunicator(threadTeam);
    if (!team) {
        eventHead() << "Invalid communicator #" << threadTeam;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    if (location.threads.innermostTeam().communicatorId != team->storeId) {
        eventHead() << "Thread team events are not properly nested: #" << threadTeam;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    // The forking thread leaves the team at its join.
    const std::optional<std::int32_t> root = firstMember(*team);
    if (root && location.number == *root) {
        if (location.threads.forkPending()) {
            eventHead() << "Pending fork/join";
            flushEventWarning(recordTime, UniFmt::EventIgnored);
            return OTF2_CALLBACK_SUCCESS;
        }
        location.threads.setFork(time);
        return OTF2_CALLBACK_SUCCESS;
    }
    location.threads.endTeam();
    if (location.callingContextMode == 1) {
        endCallingContext(*format, location, time);
        location.callingContextMode = 2;
    }
    auto join = threadOperation(location, threadCollectiveType("JOIN"), team->storeId, root.value_or(-1),
        UniFmtTypes::CollectiveOperationEvent::unnumbered, time, time);
    format->addCollectiveOperationEvent(join);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleThreadJoin(LocationS& location, double time, OTF2_AttributeList*, OTF2_Paradigm model)
{
    checkThreadParadigm(location, model);
    if (!location.threads.inTeam()) {
        eventHead() << "Invalid join";
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    const Otf2ThreadState::Team team = location.threads.endTeam();
    if (!location.threads.forkPending()) {
        eventHead() << "No previous ThreadTeamEnd";
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    auto join = threadOperation(location, threadCollectiveType("JOIN"), team.communicatorId, location.number,
        UniFmtTypes::CollectiveOperationEvent::unnumbered, location.threads.takeFork(), time);
    format->addCollectiveOperationEvent(join);
    return OTF2_CALLBACK_SUCCESS;
}

std::int32_t Otf2Data::threadCollectiveType(const char* name) const
{
    auto found = collectiveTypeIds.find(name);
    return found == collectiveTypeIds.end() ? -1 : found->second;
}

std::int64_t Otf2Data::threadOperationIndex(const char* typeName, std::uint64_t sequenceCount)
{
    // Create and wait pairs of every count get distinct indexes as long as
    // nothing wraps.
    const auto types = static_cast<std::uint64_t>(collectiveTypeIds.size());
    const auto id = static_cast<std::uint64_t>(static_cast<std::int64_t>(threadCollectiveType(typeName)));
    const std::uint64_t index = id + sequenceCount * types;
    if (sequenceCount > index)
        format->recordWarning(UniFmt::RangeViolated, "Sequence overflow for thread collectives", 1, recordTime);
    return static_cast<std::int64_t>(index);
}

OTF2_CallbackCode Otf2Data::completeThreadOperation(
    LocationS& location, double time, OTF2_CommRef threadContingent, std::uint64_t sequenceCount, bool create)
{
    const CommunicatorS* contingent = checkThreadCommunicator(location, threadContingent);
    if (!contingent)
        return OTF2_CALLBACK_SUCCESS;
    const std::uint8_t role = create ? roleThreadCreate : roleThreadWait;
    const std::optional<Otf2ThreadState::Operation>& pending = location.threads.pendingOperation();
    if (!pending || pending->role != role || pending->paradigm != paradigmOf(*contingent)) {
        eventHead() << (create ? "Thread create" : "Thread wait") << " event without corresponding enter event";
        flushEventWarning(recordTime, UniFmt::RecordOrderCorrupted);
        return OTF2_CALLBACK_SUCCESS;
    }
    const double begin = location.threads.takeOperation()->time;
    if (sequenceCount == undefinedSequence)
        return OTF2_CALLBACK_SUCCESS;
    const char* type = create ? "THREAD_CREATE" : "THREAD_WAIT";
    auto operation = threadOperation(location, threadCollectiveType(type), contingent->storeId,
        create ? location.number : -1, threadOperationIndex(type, sequenceCount), begin, time);
    format->addCollectiveOperationEvent(operation);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleThreadCreate(
    LocationS& location, double time, OTF2_AttributeList*, OTF2_CommRef threadContingent, std::uint64_t sequenceCount)
{
    return completeThreadOperation(location, time, threadContingent, sequenceCount, true);
}

OTF2_CallbackCode Otf2Data::HandleThreadWait(
    LocationS& location, double time, OTF2_AttributeList*, OTF2_CommRef threadContingent, std::uint64_t sequenceCount)
{
    return completeThreadOperation(location, time, threadContingent, sequenceCount, false);
}

OTF2_CallbackCode Otf2Data::HandleThreadBegin(LocationS& location, double time, OTF2_AttributeList* attributes,
    OTF2_CommRef threadContingent, std::uint64_t sequenceCount)
{
    location.callingContextMode = 0;
    const CommunicatorS* contingent = checkThreadCommunicator(location, threadContingent);
    if (!contingent)
        return OTF2_CALLBACK_SUCCESS;
    if (sequenceCount != undefinedSequence) {
        auto operation = threadOperation(location, threadCollectiveType("THREAD_CREATE"), contingent->storeId, -1,
            threadOperationIndex("THREAD_CREATE", sequenceCount), time, time);
        format->addCollectiveOperationEvent(operation);
    }
    addThreadIdProperty(location, attributes);
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleThreadEnd(
    LocationS& location, double time, OTF2_AttributeList*, OTF2_CommRef threadContingent, std::uint64_t sequenceCount)
{
    const CommunicatorS* contingent = checkThreadCommunicator(location, threadContingent);
    if (!contingent)
        return OTF2_CALLBACK_SUCCESS;
    // Unlike a team end, the calling-context state stays as it is.
    if (location.callingContextMode == 1)
        endCallingContext(*format, location, time);
    if (sequenceCount == undefinedSequence)
        return OTF2_CALLBACK_SUCCESS;
    auto operation = threadOperation(location, threadCollectiveType("THREAD_WAIT"), contingent->storeId, -1,
        threadOperationIndex("THREAD_WAIT", sequenceCount), time, time);
    format->addCollectiveOperationEvent(operation);
    return OTF2_CALLBACK_SUCCESS;
}

void Otf2Data::addThreadIdProperty(const LocationS& location, OTF2_AttributeList* attributes)
{
    auto named = m_namedAttributes.find("ThreadId");
    if (named == m_namedAttributes.end() || !attributes
        || !OTF2_AttributeList_TestAttributeByID(attributes, named->second))
        return;
    auto attribute = m_attributes.find(named->second);
    if (attribute == m_attributes.end())
        return;
    // A value of another type is not read and stays all bits set.
    std::uint64_t value = ~std::uint64_t { 0 };
    OTF2_AttributeList_GetUint64(attributes, named->second, &value);
    if (value == ~std::uint64_t { 0 })
        return;
    format->addLocationProperties({ location.number, { { attribute->second, static_cast<double>(value) } } });
}
