// File I/O: handle and file records become I/O events at once; a begun
// transfer waits in its location's pending table until its completion (an
// I/O event from begin to completion) or its cancellation (nothing stored).
// A completion or cancellation on a handle that stands for every handle of
// its paradigm ends all operations of that paradigm on the location.

#include "formats/Otf2CallbackForwarding.h"
#include "formats/Otf2CallbackSets.h"
#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include "worker/store/UniFmtTypes.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using LocationS = Otf2Data::LocationS;
using IoOperationKey = Otf2PendingIo::Key;
using otf2callbacks::forward;

constexpr std::uint32_t collectiveOperationFlag = OTF2_IO_OPERATION_FLAG_COLLECTIVE;

// An Open, Close or lock inside an I/O metadata function spans that function
// from its enter; anywhere else it is a point.
double metadataBeginTime(const Otf2Data& data, const LocationS& location, double time)
{
    if (location.callStack.empty())
        return time;
    const Otf2Data::CallFrame& innermost = location.callStack.back();
    return data.m_ioMetadataRegions.count(innermost.region) ? innermost.enterTime : time;
}

// The collective bit of the handle's operations: set when its definition
// names a communicator. A handle without definition gets an empty record.
std::uint32_t collectiveWord(Otf2Data& data, std::uint32_t handle)
{
    const auto record = data.m_ioHandles.try_emplace(handle).first;
    return record->second.communicator != -1 ? collectiveOperationFlag : 0;
}

// Events of a handle the archive never defines are kept, under no
// paradigm, where no I/O query looks: said once per handle and record kind.
void noteUndefinedHandle(Otf2Data& data, std::uint32_t handle, double time)
{
    if (data.m_ioHandleRefs.contains(static_cast<location_t>(handle)))
        return;
    data.format->recordWarning(UniFmt::PropertyUndefined,
        std::string(data.recordName) + ": I/O handle #" + std::to_string(handle) + " undefined", 1, time);
}

// An event of a handle record, its kind named, stored as a point or over its
// metadata function.
UniFmtTypes::IoEvent handleEvent(Otf2Data& data, const LocationS& location, double time, const char* kind,
    std::uint32_t handle, OTF2_AttributeList* attributes)
{
    if (std::string_view(kind) != "Delete")
        noteUndefinedHandle(data, handle, time);
    UniFmtTypes::IoEvent event;
    event.location = location.number;
    event.startTime = metadataBeginTime(data, location, time);
    event.endTime = time;
    event.handle = static_cast<std::int32_t>(handle);
    event.operation = data.m_ioOperationIds.at(kind);
    data.readEventAttributes(attributes, event.attributes);
    return event;
}

OTF2_CallbackCode lockEvent(Otf2Data& data, LocationS& location, double time, OTF2_AttributeList* attributes,
    const char* kind, std::uint32_t handle, std::uint8_t lockType)
{
    UniFmtTypes::IoEvent event = handleEvent(data, location, time, kind, handle, attributes);
    if (lockType == OTF2_LOCK_SHARED)
        event.flags.push_back(data.m_sharedLockFlagId);
    data.format->addIoEvent(std::move(event));
    return OTF2_CALLBACK_SUCCESS;
}

// The paradigm of a handle's definition; -1 for a handle without one.
std::int32_t handleParadigm(const Otf2Data& data, std::uint32_t handle)
{
    const auto record = data.m_ioHandles.find(handle);
    return record == data.m_ioHandles.end() ? -1 : record->second.paradigm;
}

// The paradigm whose pending operations an operation on the handle ends as
// well: that of a handle standing for all handles of its paradigm.
std::int32_t proxiedParadigm(const Otf2Data& data, std::uint32_t handle)
{
    const auto record = data.m_ioHandles.find(handle);
    if (record == data.m_ioHandles.end() || !(record->second.flags & OTF2_IO_HANDLE_FLAG_ALL_PROXY))
        return -1;
    return record->second.paradigm;
}

// The location's pending operations on handles of the paradigm, in key
// order, taken once: ending them never walks the table again.
std::vector<IoOperationKey> pendingOfParadigm(const Otf2Data& data, const LocationS& location, std::int32_t paradigm)
{
    return location.pendingIo.keysOfHandles(
        [&](std::uint32_t handle) { return handleParadigm(data, handle) == paradigm; });
}

// Stores the ended operation as an I/O event ending at time; the
// completion's attribute values replace those of the begin.
void storeOperation(Otf2Data& data, const LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint32_t handle, Otf2PendingIo::Operation operation, std::uint64_t bytes)
{
    data.readEventAttributes(attributes, operation.attributes);
    UniFmtTypes::IoEvent event;
    event.location = location.number;
    event.startTime = operation.beginTime;
    event.endTime = time;
    event.handle = static_cast<std::int32_t>(handle);
    event.operation = operation.operation;
    event.flags = std::move(operation.operationFlagIds);
    event.bytes = bytes;
    event.attributes = std::move(operation.attributes);
    data.format->addIoEvent(std::move(event));
}

} // namespace

void registerIoEventCallbacks(Otf2CallbackSets& sets)
{
    ORVANE_SET_EVENT(sets, IoCreateHandle, forward<"IoCreateHandle", &Otf2Data::HandleIoCreateHandle>);
    ORVANE_SET_EVENT(sets, IoDestroyHandle, forward<"IoDestroyHandle", &Otf2Data::HandleIoDestroyHandle>);
    ORVANE_SET_EVENT(sets, IoDuplicateHandle, forward<"IoDuplicateHandle", &Otf2Data::HandleIoDuplicateHandle>);
    ORVANE_SET_EVENT(sets, IoSeek, forward<"IoSeek", &Otf2Data::HandleIoSeek>);
    ORVANE_SET_EVENT(sets, IoChangeStatusFlags, forward<"IoChangeStatusFlags", &Otf2Data::HandleIoChangeStatusFlags>);
    ORVANE_SET_EVENT(sets, IoDeleteFile, forward<"IoDeleteFile", &Otf2Data::HandleIoDeleteFile>);
    ORVANE_SET_EVENT(sets, IoOperationBegin, forward<"IoOperationBegin", &Otf2Data::HandleIoOperationBegin>);
    ORVANE_SET_EVENT(sets, IoOperationComplete, forward<"IoOperationComplete", &Otf2Data::HandleIoOperationComplete>);
    ORVANE_SET_EVENT(
        sets, IoOperationCancelled, forward<"IoOperationCancelled", &Otf2Data::HandleIoOperationCancelled>);
    ORVANE_SET_EVENT(sets, IoAcquireLock, forward<"IoAcquireLock", &Otf2Data::HandleIoAcquireLock>);
    ORVANE_SET_EVENT(sets, IoReleaseLock, forward<"IoReleaseLock", &Otf2Data::HandleIoReleaseLock>);
    ORVANE_SET_EVENT(sets, IoTryLock, forward<"IoTryLock", &Otf2Data::HandleIoTryLock>);
}

// --- Handle and file records ---------------------------------------------------

OTF2_CallbackCode Otf2Data::HandleIoCreateHandle(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint32_t handle, std::uint8_t mode, std::uint32_t creationFlags, std::uint32_t statusFlags)
{
    UniFmtTypes::IoEvent event = handleEvent(*this, location, time, "Open", handle, attributes);
    appendIoFlagIds(event.flags, collectiveWord(*this, handle), statusFlags, creationFlags);
    // An access mode the tables do not know stands as flag 0.
    event.flags.push_back(m_ioAccessModeIds.try_emplace(mode, 0).first->second);
    format->addIoEvent(std::move(event));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleIoDestroyHandle(
    LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t handle)
{
    UniFmtTypes::IoEvent event = handleEvent(*this, location, time, "Close", handle, attributes);
    appendIoFlagIds(event.flags, collectiveWord(*this, handle), 0, 0);
    format->addIoEvent(std::move(event));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleIoDuplicateHandle(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint32_t oldHandle, std::uint32_t newHandle, std::uint32_t statusFlags)
{
    (void)oldHandle;
    UniFmtTypes::IoEvent event = handleEvent(*this, location, time, "Duplicate", newHandle, attributes);
    appendIoFlagIds(event.flags, collectiveWord(*this, newHandle), statusFlags, 0);
    format->addIoEvent(std::move(event));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleIoChangeStatusFlags(
    LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t handle, std::uint32_t statusFlags)
{
    UniFmtTypes::IoEvent event = handleEvent(*this, location, time, "Change Flags", handle, attributes);
    appendIoFlagIds(event.flags, 0, statusFlags, 0);
    format->addIoEvent(std::move(event));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleIoAcquireLock(
    LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t handle, std::uint8_t lockType)
{
    return lockEvent(*this, location, time, attributes, "Lock", handle, lockType);
}

OTF2_CallbackCode Otf2Data::HandleIoReleaseLock(
    LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t handle, std::uint8_t lockType)
{
    return lockEvent(*this, location, time, attributes, "Unlock", handle, lockType);
}

OTF2_CallbackCode Otf2Data::HandleIoTryLock(
    LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t handle, std::uint8_t lockType)
{
    return lockEvent(*this, location, time, attributes, "Trylock", handle, lockType);
}

OTF2_CallbackCode Otf2Data::HandleIoDeleteFile(
    LocationS& location, double time, OTF2_AttributeList* attributes, std::uint8_t ioParadigm, std::uint32_t file)
{
    // Only files the archive defines have a delete handle: an undefined
    // number could name another pair's handle.
    if (!m_ioFiles.count(file)) {
        eventHead() << "I/O file unknown for delete #" << file;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    const auto paradigm = m_ioParadigms.find(ioParadigm);
    if (paradigm == m_ioParadigms.end()) {
        eventHead() << "I/O paradigm unknown for delete #" << static_cast<std::uint32_t>(ioParadigm);
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    // One block of handles per paradigm above every handle of the archive,
    // one number per file; computed wide so that no number wraps onto
    // another handle.
    const std::uint64_t wide = (std::uint64_t { ioParadigm } + 1) * m_ioFileRefLimit + m_ioHandleRefLimit + file;
    if (wide >= undefinedRef) {
        eventHead() << "No delete handle for I/O file #" << file;
        flushEventWarning(recordTime, UniFmt::RangeViolated);
        return OTF2_CALLBACK_SUCCESS;
    }
    const auto handle = static_cast<std::uint32_t>(wide);
    UniFmtTypes::IoEvent event = handleEvent(*this, location, time, "Delete", handle, attributes);
    if (m_ioHandles.try_emplace(handle, IoHandleS { static_cast<std::int32_t>(file), 0, ioParadigm, -1 }).second) {
        // The first delete of the pair brings the handle's definition along.
        event.handleDefinition = UniFmtTypes::IoHandleDefinition { static_cast<std::int32_t>(handle),
            paradigm->second.name + " Delete Handle #" + std::to_string(file), static_cast<std::int32_t>(file),
            ioParadigm, -1, -1 };
    }
    format->addIoEvent(std::move(event));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleIoSeek(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint32_t handle, std::int64_t offsetRequest, std::uint8_t whence, std::uint64_t offsetResult)
{
    (void)offsetRequest;
    (void)whence;
    (void)offsetResult;
    format->addIoEvent(handleEvent(*this, location, time, "Seek", handle, attributes));
    return OTF2_CALLBACK_SUCCESS;
}

// --- Operations ---------------------------------------------------------------

OTF2_CallbackCode Otf2Data::HandleIoOperationBegin(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint32_t handle, std::uint8_t mode, std::uint32_t operationFlags, std::uint64_t bytesRequest,
    std::uint64_t matchingId)
{
    noteUndefinedHandle(*this, handle, time);
    Otf2PendingIo::Operation operation;
    operation.beginTime = time;
    operation.operation = m_ioOperationModeIds.try_emplace(mode, 0).first->second;
    appendIoFlagIds(operation.operationFlagIds, operationFlags, 0, 0);
    operation.bytesRequested = bytesRequest;
    readEventAttributes(attributes, operation.attributes);
    location.pendingIo.begin({ handle, matchingId }, std::move(operation));
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleIoOperationComplete(LocationS& location, double time, OTF2_AttributeList* attributes,
    std::uint32_t handle, std::uint64_t bytesResult, std::uint64_t matchingId)
{
    std::optional<Otf2PendingIo::Operation> operation = location.pendingIo.take({ handle, matchingId });
    if (!operation) {
        eventHead() << "No pending I/O op found for handle " << handle << " and matching " << matchingId;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    storeOperation(*this, location, time, attributes, handle, std::move(*operation), bytesResult);
    const std::int32_t paradigm = proxiedParadigm(*this, handle);
    if (paradigm < 0)
        return OTF2_CALLBACK_SUCCESS;
    // The rest of the paradigm ends with the requested byte counts and the
    // values of their begins.
    for (const IoOperationKey& other : pendingOfParadigm(*this, location, paradigm)) {
        Otf2PendingIo::Operation rest = std::move(*location.pendingIo.take(other));
        const std::uint64_t requested = rest.bytesRequested;
        storeOperation(*this, location, time, nullptr, other.handle, std::move(rest), requested);
    }
    return OTF2_CALLBACK_SUCCESS;
}

OTF2_CallbackCode Otf2Data::HandleIoOperationCancelled(
    LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t handle, std::uint64_t matchingId)
{
    (void)time;
    (void)attributes;
    if (!location.pendingIo.take({ handle, matchingId })) {
        eventHead() << "No pending I/O op found for handle " << handle << " and matching " << matchingId;
        flushEventWarning(recordTime, UniFmt::EventIgnored);
        return OTF2_CALLBACK_SUCCESS;
    }
    const std::int32_t paradigm = proxiedParadigm(*this, handle);
    if (paradigm < 0)
        return OTF2_CALLBACK_SUCCESS;
    for (const IoOperationKey& other : pendingOfParadigm(*this, location, paradigm))
        location.pendingIo.take(other);
    return OTF2_CALLBACK_SUCCESS;
}

std::uint64_t Otf2Data::pendingIoOperationCount() const
{
    std::uint64_t count = 0;
    for (const LocationS* location : locationList)
        if (location)
            count += location->pendingIo.size();
    return count;
}

void Otf2Data::reportUnfinishedOperations()
{
    if (const std::uint64_t count = pendingIoOperationCount())
        format->recordWarning(UniFmt::IoWithoutCompletion, "I/O operations without completion call", count, recordTime);
    if (const std::uint64_t count = pendingRmaOperationCount())
        format->recordWarning(
            UniFmt::PendingMessages, "RMA transfers never completed; they are not stored", count, recordTime);
}
