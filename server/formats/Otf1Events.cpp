// The event records of an OTF trace: what each becomes in the trace store,
// and how the halves of messages, one-sided transfers, collective and file
// operations that arrive as separate records are paired. The store decides
// per event which worker keeps it and ships the rest.

#include "formats/Otf1Format.h"
#include "formats/Otf1ReaderState.h"

#include "serialization/CtpError.h"
#include "worker/store/MessageMatching.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace {

using Otf1::id32;
using Otf1::preciseTickLimit;
using Otf1::saturatingAdd;

constexpr std::uint64_t recordsPerStep = 10000;

std::int32_t sourceOf(std::uint32_t source)
{
    return source == 0 ? -1 : id32(source);
}

template <typename To, typename From> To bitsAs(From value)
{
    static_assert(sizeof(To) <= sizeof(From));
    To result;
    std::memcpy(&result, &value, sizeof(To));
    return result;
}

// A counter value as the counter's value-type bits say it was written.
double counterValue(std::int32_t valueBits, std::uint64_t raw)
{
    switch (valueBits) {
    case 0x20:
    case 0x60:
    case 0xA0:
        return static_cast<double>(static_cast<std::int64_t>(raw));
    case 0x100:
        return static_cast<double>(bitsAs<float>(static_cast<std::uint32_t>(raw)));
    case 0x120:
        return bitsAs<double>(raw);
    default:
        return static_cast<double>(raw);
    }
}

// One (first, current, last) position report: how far reading has come.
struct Position {
    bool known = false;
    std::uint64_t first = 0, current = 0, last = 0;

    bool usable() const { return known && first < current && current <= last; }
};

} // namespace

// ------------------------------------------------------------------ helpers

double OtfFormat::storeTime(std::uint64_t raw)
{
    const ReaderState& state = *m_state;
    // A time stamp before the trace's start would wrap around.
    if (raw < state.m_timeOffset) {
        recordWarning(RangeViolated, std::string(), 1, 0.0);
        return 0.0;
    }
    const std::uint64_t ticks = raw - state.m_timeOffset;
    if (ticks > preciseTickLimit)
        recordWarning(PrecisionReduced, std::string(), 1, static_cast<double>(ticks));
    return static_cast<double>(ticks);
}

bool OtfFormat::isLocation(std::uint32_t process) const
{
    return m_state->m_locations.count(id32(process)) != 0;
}

bool OtfFormat::checkLocation(std::uint32_t process, double time)
{
    if (isLocation(process))
        return true;
    recordWarning(PropertyUndefined, std::string(), 1, time);
    return false;
}

void OtfFormat::ensureGroupUsed(std::uint32_t group)
{
    const auto found = m_state->m_groups.find(id32(group));
    if (found == m_state->m_groups.end() || found->second.used)
        return;
    found->second.used = true;
    ensureCommunicator(id32(group));
}

void OtfFormat::keyValueListToAttributes(OTF_KeyValueList* list, UniFmtTypes::PropertyMap& attributes, double time)
{
    if (!list)
        return;
    const std::uint32_t count = OTF_KeyValueList_getCount(list);
    for (std::uint32_t index = 0; index < count; ++index) {
        OTF_KeyValuePair* pair = nullptr;
        if (OTF_KeyValueList_getPairByIndex(list, index, &pair) != 0 || !pair)
            continue;
        const auto definition = m_state->m_keys.find(pair->key);
        if (definition == m_state->m_keys.end()) {
            recordWarning(PropertyUndefined, std::string(), 1, time);
            continue;
        }
        if (!definition->second.valid)
            continue;
        if (pair->type != definition->second.valueType) {
            recordWarning(PropertyIgnored, std::string(), 1, time);
            continue;
        }
        const OTF_Value& value = pair->value;
        double number = 0.0;
        switch (pair->type) {
        case OTF_CHAR:
        case OTF_UINT8:
            number = value.otf_uint8;
            break;
        case OTF_INT8:
            number = value.otf_int8;
            break;
        case OTF_INT16:
            number = value.otf_int16;
            break;
        case OTF_UINT16:
            number = value.otf_uint16;
            break;
        case OTF_INT32:
            number = value.otf_int32;
            break;
        case OTF_UINT32:
            number = value.otf_uint32;
            break;
        case OTF_INT64:
            number = static_cast<double>(value.otf_int64);
            break;
        case OTF_UINT64:
            number = static_cast<double>(value.otf_uint64);
            break;
        case OTF_FLOAT:
            number = value.otf_float;
            break;
        case OTF_DOUBLE:
            number = value.otf_double;
            break;
        default:
            continue;
        }
        attributes[id32(pair->key)] = number;
    }
}

// ------------------------------------------------------------------ reading

bool OtfFormat::readEvents()
{
    ReaderState& state = *m_state;
    OTF_Reader_setRecordLimit(state.m_reader, recordsPerStep);
    if (!state.m_hasLocationsToRead)
        return false;
    for (const std::int32_t location : state.m_excludedLocations)
        OTF_Reader_setProcessStatus(state.m_reader, static_cast<std::uint32_t>(location), 0);

    double done = 0.0;
    double total = 1.0;
    for (;;) {
        const std::uint64_t read = OTF_Reader_readEvents(state.m_reader, state.m_handlers);
        state.rethrowPendingException();
        if (read == 0)
            break;
        if (read == OTF_READ_ERROR)
            throw Ctp::Error(Ctp::Error::TraceReadFailed, "Please, check the integrity of the file with otfprint.");
        if (session().isAborted())
            break;
        exchangeDuringReading();

        Position time, bytes;
        time.known = OTF_Reader_eventTimeProgress(state.m_reader, &time.first, &time.current, &time.last) != 0;
        bytes.known = OTF_Reader_eventBytesProgress(state.m_reader, &bytes.first, &bytes.current, &bytes.last) != 0;
        double d = 0.0, e = 1.0, b = 0.0;
        if (time.usable()) {
            d = static_cast<double>(std::min(time.current - time.first, time.last - time.first));
            e = static_cast<double>(time.last - time.first);
        }
        if (bytes.usable())
            b = static_cast<double>(std::min(bytes.current - bytes.first, bytes.last - bytes.first)) * e
                / static_cast<double>(bytes.last - bytes.first);
        const double candidate = (d + b) / 2.0;
        if (done <= candidate) {
            done = candidate;
            total = e;
        }
        session().setLoadStatus(1, 0.03 + 0.93 * std::min(std::max(done, 0.0), total) / total);
    }
    flushPendingCollectives();
    return true;
}

void OtfFormat::flushPendingCollectives()
{
    // Operations that ended behind one that never did are stored all the
    // same; the open ones are reported once.
    std::uint64_t unended = 0;
    for (auto& [process, queue] : m_state->m_pendingCollectives) {
        for (const PendingCollective& pending : queue) {
            if (!pending.ended) {
                ++unended;
                continue;
            }
            collectiveOperation(pending.beginTime, process, pending.operation, pending.communicator, pending.root,
                pending.sent, pending.received, pending.duration, pending.source);
        }
        queue.clear();
    }
    if (unended != 0)
        recordWarning(EventIgnored, "Collective operations without an end: " + std::to_string(unended), unended, 0.0);
}

// ------------------------------------------------------------ state events

void OtfFormat::enter(
    std::uint64_t time, std::uint32_t function, std::uint32_t process, std::uint32_t source, OTF_KeyValueList* list)
{
    const double t = storeTime(time);
    if (!checkLocation(process, t))
        return;
    std::vector<bool>& open = m_state->m_openCalls[id32(process)];
    // An undefined function would be defined on its owner only; its leave
    // goes with it.
    if (!m_state->m_functions.count(id32(function))) {
        recordWarning(PropertyUndefined, std::string(), 1, t);
        open.push_back(false);
        return;
    }
    UniFmtTypes::PropertyMap attributes;
    keyValueListToAttributes(list, attributes, t);
    addStackStateEvent({ id32(process), t, id32(function), sourceOf(source), std::move(attributes) });
    open.push_back(true);
}

void OtfFormat::leave(std::uint64_t time, std::uint32_t process, OTF_KeyValueList* list)
{
    const double t = storeTime(time);
    if (!checkLocation(process, t))
        return;
    std::vector<bool>& open = m_state->m_openCalls[id32(process)];
    if (open.empty()) {
        recordWarning(RecordOrderCorrupted, std::string(), 1, t);
        return;
    }
    const bool stored = open.back();
    open.pop_back();
    if (!stored)
        return;
    UniFmtTypes::PropertyMap attributes;
    keyValueListToAttributes(list, attributes, t);
    addStackStateEvent({ id32(process), t, UniFmtTypes::StackStateEvent::leaveFunction, -1, std::move(attributes) });
}

int OtfFormat::handleEnter(void* userData, std::uint64_t time, std::uint32_t function, std::uint32_t process,
    std::uint32_t source, OTF_KeyValueList* list)
{
    return guarded(
        userData, [&](OtfFormat& format, ReaderState&) { format.enter(time, function, process, source, list); });
}

int OtfFormat::handleLeave(
    void* userData, std::uint64_t time, std::uint32_t, std::uint32_t process, std::uint32_t, OTF_KeyValueList* list)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) { format.leave(time, process, list); });
}

int OtfFormat::ignoreRecord(void*, std::uint64_t, std::uint32_t, OTF_KeyValueList*)
{
    return 0;
}

int OtfFormat::handleEndProcess(void* userData, std::uint64_t time, std::uint32_t process, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        const auto open = state.m_openCalls.find(id32(process));
        // The calls still open end with the process.
        while (open != state.m_openCalls.end() && !open->second.empty())
            format.leave(time, process, nullptr);
    });
}

int OtfFormat::handleCounter(void* userData, std::uint64_t time, std::uint32_t process, std::uint32_t counter,
    std::uint64_t value, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        const double t = format.storeTime(time);
        if (!format.checkLocation(process, t))
            return;
        const auto valueType = state.m_counterValueTypes.find(id32(counter));
        if (valueType == state.m_counterValueTypes.end()) {
            format.recordWarning(PropertyUndefined, std::string(), 1, t);
            return;
        }
        format.addCounterSample({ id32(process), t, id32(counter), counterValue(valueType->second, value), true });
    });
}

int OtfFormat::handleMarker(void* userData, std::uint64_t time, std::uint32_t process, std::uint32_t marker,
    const char* text, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        const double t = format.storeTime(time);
        format.addMarkerEvent(process == 0 ? -1 : id32(process), id32(marker), text ? text : "", t, 0.0);
    });
}

// ---------------------------------------------------------------- messages

std::optional<UniFmtTypes::MessageData> OtfFormat::messageHalf(double time, std::uint32_t sender,
    std::uint32_t receiver, std::uint32_t group, std::uint32_t tag, std::int32_t type)
{
    if (!checkLocation(sender, time) || !checkLocation(receiver, time))
        return std::nullopt;
    ensureGroupUsed(group);
    UniFmtTypes::MessageData message;
    message.communicator = id32(group);
    message.type = type;
    message.tag = id32(tag);
    // The other half's end is not known yet.
    message.origin = { id32(sender), 0.0, PendingMessageTable::unfilledSize, -1 };
    message.destination = { id32(receiver), 0.0, PendingMessageTable::unfilledSize, -1 };
    return message;
}

void OtfFormat::sendMessage(std::uint64_t time, std::uint32_t sender, std::uint32_t receiver, std::uint32_t group,
    std::uint32_t tag, std::uint32_t length, std::uint32_t source, OTF_KeyValueList* list)
{
    ReaderState& state = *m_state;
    const double t = storeTime(time);
    std::optional<UniFmtTypes::MessageData> message
        = messageHalf(t, sender, receiver, group, tag, UniFmtTypes::MessageData::pointToPoint);
    if (!message)
        return;
    message->origin = { id32(sender), t, length, sourceOf(source) };
    if (state.m_receivedTimeKey != 0) {
        // The send record carries its receive.
        std::uint64_t received = 0;
        if (!list || OTF_KeyValueList_getUint64(list, state.m_receivedTimeKey, &received) != 0)
            return;
        std::int32_t receiveSource = -1;
        std::uint32_t scl = 0;
        if (state.m_receivedSourceKey != 0 && OTF_KeyValueList_getUint32(list, state.m_receivedSourceKey, &scl) == 0)
            receiveSource = sourceOf(scl);
        message->destination = { id32(receiver), storeTime(received), length, receiveSource };
        addMessage(std::move(*message));
        return;
    }
    if (loadsMessageEvents())
        addMessageSend(id32(sender), id32(receiver), *message);
}

void OtfFormat::receiveMessage(std::uint64_t time, std::uint32_t receiver, std::uint32_t sender, std::uint32_t group,
    std::uint32_t tag, std::uint32_t length, std::uint32_t source)
{
    if (m_state->m_receivedTimeKey != 0)
        return;
    const double t = storeTime(time);
    std::optional<UniFmtTypes::MessageData> message = messageHalf(t, sender, receiver, group, tag, -1);
    if (!message)
        return;
    message->destination = { id32(receiver), t, length, sourceOf(source) };
    addMessageReceive(id32(sender), id32(receiver), *message);
}

int OtfFormat::handleSendMsg(void* userData, std::uint64_t time, std::uint32_t sender, std::uint32_t receiver,
    std::uint32_t group, std::uint32_t tag, std::uint32_t length, std::uint32_t source, OTF_KeyValueList* list)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        format.sendMessage(time, sender, receiver, group, tag, length, source, list);
    });
}

int OtfFormat::handleRecvMsg(void* userData, std::uint64_t time, std::uint32_t receiver, std::uint32_t sender,
    std::uint32_t group, std::uint32_t tag, std::uint32_t length, std::uint32_t source, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        format.receiveMessage(time, receiver, sender, group, tag, length, source);
    });
}

// ------------------------------------------------------ one-sided transfers

namespace {

UniFmtTypes::MessageData transfer(std::int32_t type, std::uint32_t communicator, std::uint32_t tag,
    UniFmtTypes::MessageEnd origin, std::int32_t destination, std::uint64_t bytes)
{
    UniFmtTypes::MessageData message;
    message.communicator = id32(communicator);
    message.type = type;
    message.tag = id32(tag);
    message.origin = origin;
    message.destination = { destination, -1.0, bytes, -1 };
    return message;
}

} // namespace

void OtfFormat::pendTransfer(bool put, std::uint64_t time, std::uint32_t process, std::uint32_t target,
    std::uint32_t communicator, std::uint32_t tag, std::uint64_t bytes, std::uint32_t source)
{
    const double t = storeTime(time);
    if (!checkLocation(process, t) || !checkLocation(target, t))
        return;
    ensureGroupUsed(communicator);
    // A put's data flow from the process to the target, a get's back.
    const std::int32_t from = put ? id32(process) : id32(target);
    const std::int32_t to = put ? id32(target) : id32(process);
    m_state->m_pendingTransfers[{ id32(process), id32(communicator), id32(tag) }].push_back(
        transfer(put ? -3 : -4, communicator, tag, { from, t, bytes, sourceOf(source) }, to, bytes));
}

int OtfFormat::handleRmaPut(void* userData, std::uint64_t time, std::uint32_t process, std::uint32_t origin,
    std::uint32_t target, std::uint32_t communicator, std::uint32_t tag, std::uint64_t bytes, std::uint32_t source,
    OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        if (process == origin)
            format.pendTransfer(true, time, process, target, communicator, tag, bytes, source);
    });
}

int OtfFormat::handleRmaGet(void* userData, std::uint64_t time, std::uint32_t process, std::uint32_t origin,
    std::uint32_t target, std::uint32_t communicator, std::uint32_t tag, std::uint64_t bytes, std::uint32_t source,
    OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        if (origin == 0 || origin == process)
            format.pendTransfer(false, time, process, target, communicator, tag, bytes, source);
    });
}

int OtfFormat::handleRmaPutRemoteEnd(void* userData, std::uint64_t time, std::uint32_t, std::uint32_t, std::uint32_t,
    std::uint32_t, std::uint32_t, std::uint64_t, std::uint32_t, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) { format.storeTime(time); });
}

int OtfFormat::handleRmaEnd(void* userData, std::uint64_t time, std::uint32_t process, std::uint32_t remote,
    std::uint32_t communicator, std::uint32_t tag, std::uint32_t source, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        if (remote != 0)
            return;
        const double t = format.storeTime(time);
        const auto pending = state.m_pendingTransfers.find({ id32(process), id32(communicator), id32(tag) });
        if (pending == state.m_pendingTransfers.end())
            return;
        std::vector<UniFmtTypes::MessageData> transfers = std::move(pending->second);
        state.m_pendingTransfers.erase(pending);
        if (!format.loadsMessageEvents())
            return;
        for (UniFmtTypes::MessageData& message : transfers) {
            message.destination.time = t;
            message.destination.sourceCodeLocation = sourceOf(source);
            format.addMessage(std::move(message));
        }
    });
}

// ---------------------------------------------------- collective operations

void OtfFormat::collectiveOperation(std::uint64_t time, std::uint32_t process, std::uint32_t operation,
    std::uint32_t communicator, std::uint32_t root, std::uint64_t sent, std::uint64_t received, std::uint64_t duration,
    std::uint32_t source)
{
    const double t = storeTime(time);
    if (!checkLocation(process, t))
        return;
    ensureGroupUsed(communicator);
    UniFmtTypes::CollectiveOperationEvent event;
    event.process = id32(process);
    event.location = id32(process);
    event.startTime = t;
    event.endTime = storeTime(saturatingAdd(time, duration));
    event.type = id32(operation);
    event.communicator = id32(communicator);
    event.root = root == 0 ? -1 : id32(root);
    event.bytesSent = sent;
    event.bytesReceived = received;
    event.sourceCodeLocation = sourceOf(source);
    addCollectiveOperationEvent(event);
}

void OtfFormat::beginCollectiveOperation(std::uint64_t time, std::uint32_t process, std::uint32_t operation,
    std::uint64_t matchingId, std::uint32_t communicator, std::uint32_t root, std::uint64_t sent,
    std::uint64_t received, std::uint32_t source)
{
    const auto saturate
        = [](std::uint64_t bytes) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, 0xffffffffu)); };
    m_state->m_pendingCollectives[process].push_back(
        { time, operation, matchingId, communicator, root, saturate(sent), saturate(received), 0, false, source });
}

int OtfFormat::handleCollectiveOperation(void* userData, std::uint64_t time, std::uint32_t process,
    std::uint32_t operation, std::uint32_t communicator, std::uint32_t root, std::uint32_t sent, std::uint32_t received,
    std::uint64_t duration, std::uint32_t source, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        format.collectiveOperation(time, process, operation, communicator, root, sent, received, duration, source);
    });
}

int OtfFormat::handleBeginCollectiveOperation(void* userData, std::uint64_t time, std::uint32_t process,
    std::uint32_t operation, std::uint64_t matchingId, std::uint32_t communicator, std::uint32_t root,
    std::uint64_t sent, std::uint64_t received, std::uint32_t source, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        format.beginCollectiveOperation(
            time, process, operation, matchingId, communicator, root, sent, received, source);
    });
}

int OtfFormat::handleEndCollectiveOperation(
    void* userData, std::uint64_t time, std::uint32_t process, std::uint64_t matchingId, OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        const auto found = state.m_pendingCollectives.find(process);
        if (found == state.m_pendingCollectives.end() || found->second.empty()) {
            format.recordWarning(RecordOrderCorrupted, std::string(), 1, format.storeTime(time));
            return;
        }
        std::deque<PendingCollective>& queue = found->second;
        for (PendingCollective& pending : queue) {
            if (pending.ended || pending.matchingId != matchingId)
                continue;
            pending.duration = time > pending.beginTime ? time - pending.beginTime : 0;
            pending.ended = true;
            break;
        }
        // In begin order: one that ends early waits for those before it.
        while (!queue.empty() && queue.front().ended) {
            const PendingCollective done = queue.front();
            queue.pop_front();
            format.collectiveOperation(done.beginTime, process, done.operation, done.communicator, done.root, done.sent,
                done.received, done.duration, done.source);
        }
    });
}

// ---------------------------------------------------------- file operations

namespace {

std::tuple<std::int32_t, std::int32_t, std::int32_t> fileOperationKey(std::uint32_t process, std::uint64_t matchingId)
{
    return { id32(process), static_cast<std::int32_t>(static_cast<std::uint32_t>(matchingId)), 0 };
}

} // namespace

void OtfFormat::fileOperation(std::uint64_t time, std::uint32_t file, std::uint32_t process, std::uint32_t operation,
    std::uint64_t bytes, std::uint64_t duration, std::uint32_t source)
{
    const double t = storeTime(time);
    if (!checkLocation(process, t))
        return;
    UniFmtTypes::IoEvent event;
    event.location = id32(process);
    event.startTime = t;
    event.endTime = storeTime(saturatingAdd(time, duration));
    event.handle = id32(file);
    event.operation = static_cast<std::int32_t>(operation & 0x1F);
    event.bytes = bytes;
    event.beginSourceCodeLocation = sourceOf(source);
    event.endSourceCodeLocation = sourceOf(source);
    addIoEvent(std::move(event));
}

void OtfFormat::beginFileOperation(
    std::uint64_t time, std::uint32_t process, std::uint64_t matchingId, std::uint32_t source)
{
    const bool added
        = m_state->m_pendingFileOperations
              .try_emplace(fileOperationKey(process, matchingId), PendingFileOperation { time, id32(process), source })
              .second;
    // The earlier begin stays.
    if (!added)
        recordWarning(EventMatchingIrregular, std::string(), 1, storeTime(time));
}

int OtfFormat::handleFileOperation(void* userData, std::uint64_t time, std::uint32_t file, std::uint32_t process,
    std::uint64_t, std::uint32_t operation, std::uint64_t bytes, std::uint64_t duration, std::uint32_t source,
    OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState&) {
        format.fileOperation(time, file, process, operation, bytes, duration, source);
    });
}

int OtfFormat::handleBeginFileOperation(void* userData, std::uint64_t time, std::uint32_t process,
    std::uint64_t matchingId, std::uint32_t source, OTF_KeyValueList*)
{
    return guarded(userData,
        [&](OtfFormat& format, ReaderState&) { format.beginFileOperation(time, process, matchingId, source); });
}

int OtfFormat::handleEndFileOperation(void* userData, std::uint64_t time, std::uint32_t process, std::uint32_t file,
    std::uint64_t matchingId, std::uint64_t, std::uint32_t operation, std::uint64_t bytes, std::uint32_t source,
    OTF_KeyValueList*)
{
    return guarded(userData, [&](OtfFormat& format, ReaderState& state) {
        const double t = format.storeTime(time);
        const auto pending = state.m_pendingFileOperations.find(fileOperationKey(process, matchingId));
        if (pending == state.m_pendingFileOperations.end()) {
            format.recordWarning(EventMatchingIrregular, std::string(), 1, t);
            return;
        }
        const PendingFileOperation begin = pending->second;
        state.m_pendingFileOperations.erase(pending);
        if (!format.checkLocation(process, t))
            return;
        UniFmtTypes::IoEvent event;
        for (const std::uint32_t flag : { 0x20u, 0x40u, 0x80u, 0x100u, 0x200u, 0x400u }) {
            if (operation & flag)
                event.flags.push_back(static_cast<std::int32_t>(flag));
        }
        event.location = id32(process);
        event.startTime = format.storeTime(begin.beginTime);
        event.endTime = t;
        event.handle = id32(file);
        event.operation = static_cast<std::int32_t>(operation & 0x1F);
        event.bytes = bytes;
        event.beginSourceCodeLocation = sourceOf(begin.source);
        event.endSourceCodeLocation = sourceOf(source);
        format.addIoEvent(std::move(event));
    });
}
