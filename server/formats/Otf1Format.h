#pragma once

#include "worker/store/UniFmt.h"

#include <otf.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The trace-store reader of OTF (version 1) traces, named by their anchor
// file (".otf"). Every worker reads all definitions and switches on in the
// OTF library only the processes it owns; the library then calls one
// handler per record, and the handlers fill the store through UniFmt's
// intake. The handlers are static: the library passes this object as their
// first argument. None lets an exception into the library: the first one is
// kept and rethrown once the library call has returned.
class OtfFormat : public UniFmt {
public:
    // Location kinds of an OTF process or group (attribute value - 1).
    static constexpr std::int32_t groupLocationKind = 4;
    static constexpr std::int32_t locationKind = 5;
    static constexpr std::int32_t communicatorKind = 6;

    OtfFormat(std::string fileName, Worker::SessionInterface* session);
    ~OtfFormat() override;

    // Ctp::Error 2 when the file manager cannot be opened, 3 when the trace
    // cannot be opened.
    void openFiles() override;
    void closeEventFiles() override;
    // Ctp::Error 3/4, naming the file, when the definitions or the event
    // files' time range cannot be read, or the definitions file is empty or
    // yields no process; faulty definition records are warnings.
    bool readDefinitions(bool full) override;
    // False when this worker owns nothing to read. Ctp::Error 4 when the
    // event files cannot be read.
    bool readEvents() override;
    void readThumbnails(Thumbnails& thumbnails) override;
    void setTimeInterval(double start, double stop) override;
    void excludeLocations(const std::vector<std::int32_t>& locations) override;
    void disableMessageEvents() override;
    void disableIoEvents() override;
    void disableCollectiveEvents() override;
    // The global definitions file, which the master hands the other workers.
    std::vector<char> takeSharedData(bool& compressed) override;
    void setSharedData(std::vector<char> data, bool compressed) override;

    struct ProcessRecord;
    struct GroupRecord;
    struct KeyDefinition;
    struct PendingCollective;
    struct PendingFileOperation;
    struct ReaderState;

private:
    void registerHandlers();
    void setHandlers(std::initializer_list<std::uint32_t> recordTypes, OTF_FunctionPointer* handler);
    void removeHandlers(std::initializer_list<std::uint32_t> recordTypes);
    void stopSnapshotHandling();
    bool setUpLocations();
    // Ctp::Error 4: the definitions named after the trace cannot be read.
    [[noreturn]] void failDefinitions(const std::string& why) const;
    // A damaged master file leaves locations without their event streams: a
    // warning, or Ctp::Error 4 when no location has a stream left.
    void checkStreamMapping();
    void findTimeRangeFromEvents();
    // Owner keys of every process, identically on every worker.
    void setOwnerKeys();

    // Raw ticks to store time: relative to the time offset, checked.
    double storeTime(std::uint64_t raw);
    bool isLocation(std::uint32_t process) const;
    bool checkLocation(std::uint32_t process, double time);
    void keyValueListToAttributes(OTF_KeyValueList* list, UniFmtTypes::PropertyMap& attributes, double time);
    void ensureGroupUsed(std::uint32_t group);

    // Event steps shared by the event and the snapshot handlers.
    void enter(std::uint64_t time, std::uint32_t function, std::uint32_t process, std::uint32_t source,
        OTF_KeyValueList* list);
    void leave(std::uint64_t time, std::uint32_t process, OTF_KeyValueList* list);
    // A message half with both ends checked, its ends' times and sizes
    // still open; none when an end is no location.
    std::optional<UniFmtTypes::MessageData> messageHalf(double time, std::uint32_t sender, std::uint32_t receiver,
        std::uint32_t group, std::uint32_t tag, std::int32_t type);
    void sendMessage(std::uint64_t time, std::uint32_t sender, std::uint32_t receiver, std::uint32_t group,
        std::uint32_t tag, std::uint32_t length, std::uint32_t source, OTF_KeyValueList* list);
    void receiveMessage(std::uint64_t time, std::uint32_t receiver, std::uint32_t sender, std::uint32_t group,
        std::uint32_t tag, std::uint32_t length, std::uint32_t source);
    void collectiveOperation(std::uint64_t time, std::uint32_t process, std::uint32_t operation,
        std::uint32_t communicator, std::uint32_t root, std::uint64_t sent, std::uint64_t received,
        std::uint64_t duration, std::uint32_t source);
    void beginCollectiveOperation(std::uint64_t time, std::uint32_t process, std::uint32_t operation,
        std::uint64_t matchingId, std::uint32_t communicator, std::uint32_t root, std::uint64_t sent,
        std::uint64_t received, std::uint32_t source);
    void fileOperation(std::uint64_t time, std::uint32_t file, std::uint32_t process, std::uint32_t operation,
        std::uint64_t bytes, std::uint64_t duration, std::uint32_t source);
    void beginFileOperation(std::uint64_t time, std::uint32_t process, std::uint64_t matchingId, std::uint32_t source);
    // A one-sided put or get, waiting for the end record of its key.
    void pendTransfer(bool put, std::uint64_t time, std::uint32_t process, std::uint32_t target,
        std::uint32_t communicator, std::uint32_t tag, std::uint64_t bytes, std::uint32_t source);
    // At the end of reading: the collective operations still held back.
    void flushPendingCollectives();
    // Snapshot records of another snapshot end the replay.
    bool isChosenSnapshot(std::uint64_t time);

    // Runs a handler's body; an exception is kept and stops the reading.
    template <typename Body> static int guarded(void* userData, Body&& body);

    // Definition records.
    static int handleDefTimerResolution(
        void* userData, std::uint32_t stream, std::uint64_t ticksPerSecond, OTF_KeyValueList* list);
    static int handleDefProcess(void* userData, std::uint32_t stream, std::uint32_t process, const char* name,
        std::uint32_t parent, OTF_KeyValueList* list);
    static int handleDefProcessGroup(void* userData, std::uint32_t stream, std::uint32_t group, const char* name,
        std::uint32_t count, const std::uint32_t* members, OTF_KeyValueList* list);
    static int handleDefFunction(void* userData, std::uint32_t stream, std::uint32_t function, const char* name,
        std::uint32_t group, std::uint32_t source, OTF_KeyValueList* list);
    static int handleDefFunctionGroup(
        void* userData, std::uint32_t stream, std::uint32_t group, const char* name, OTF_KeyValueList* list);
    static int handleDefCounter(void* userData, std::uint32_t stream, std::uint32_t counter, const char* name,
        std::uint32_t properties, std::uint32_t group, const char* unit, OTF_KeyValueList* list);
    static int handleDefCounterGroup(
        void* userData, std::uint32_t stream, std::uint32_t group, const char* name, OTF_KeyValueList* list);
    static int handleDefCollectiveOperation(void* userData, std::uint32_t stream, std::uint32_t operation,
        const char* name, std::uint32_t type, OTF_KeyValueList* list);
    static int handleDefSclFile(
        void* userData, std::uint32_t stream, std::uint32_t file, const char* name, OTF_KeyValueList* list);
    static int handleDefVersion(void* userData, std::uint32_t stream, std::uint8_t major, std::uint8_t minor,
        std::uint8_t sub, const char* text);
    static int handleDefCreator(void* userData, std::uint32_t stream, const char* text, OTF_KeyValueList* list);
    static int handleDefFile(void* userData, std::uint32_t stream, std::uint32_t file, const char* name,
        std::uint32_t group, OTF_KeyValueList* list);
    static int handleDefFileGroup(
        void* userData, std::uint32_t stream, std::uint32_t group, const char* name, OTF_KeyValueList* list);
    static int handleDefinitionComment(void* userData, std::uint32_t stream, const char* text, OTF_KeyValueList* list);
    static int handleDefMarker(void* userData, std::uint32_t stream, std::uint32_t marker, const char* name,
        std::uint32_t type, OTF_KeyValueList* list);
    static int handleDefAttributeList(void* userData, std::uint32_t stream, std::uint32_t list, std::uint32_t count,
        OTF_ATTR_TYPE* values, OTF_KeyValueList* pairs);
    static int handleDefProcessOrGroupAttributes(
        void* userData, std::uint32_t stream, std::uint32_t id, std::uint32_t list, OTF_KeyValueList* pairs);
    static int handleDefKeyValue(void* userData, std::uint32_t stream, std::uint32_t key, OTF_Type type,
        const char* name, const char* description, OTF_KeyValueList* list);
    static int handleDefTimeRange(
        void* userData, std::uint32_t stream, std::uint64_t minimum, std::uint64_t maximum, OTF_KeyValueList* list);
    static int handleDefCounterAssignments(void* userData, std::uint32_t stream, std::uint32_t counter,
        std::uint32_t count, const std::uint32_t* members, OTF_KeyValueList* list);
    static int handleDefProcessSubstitutes(void* userData, std::uint32_t stream, std::uint32_t representative,
        std::uint32_t count, const std::uint32_t* processes, OTF_KeyValueList* list);
    static int handleDefUniqueId(void* userData, std::uint32_t stream, std::uint64_t id);
    // Lines the library cannot parse (a damaged file).
    static int handleUnknownRecord(void* userData, std::uint64_t time, std::uint32_t process, const char* record);
    static int handleDefAuxSamplePoint(
        void* userData, std::uint32_t stream, std::uint64_t time, OTF_AuxSamplePointType type, OTF_KeyValueList* list);
    // Source-code locations: the store's rule decides about repeated ids and
    // undefined files.
    static int onSourceCodeLocation(void* userData, std::uint32_t stream, std::uint32_t source, std::uint32_t file,
        std::uint32_t line, OTF_KeyValueList* list);

    // Event records.
    static int handleEnter(void* userData, std::uint64_t time, std::uint32_t function, std::uint32_t process,
        std::uint32_t source, OTF_KeyValueList* list);
    static int handleLeave(void* userData, std::uint64_t time, std::uint32_t function, std::uint32_t process,
        std::uint32_t source, OTF_KeyValueList* list);
    static int handleCounter(void* userData, std::uint64_t time, std::uint32_t process, std::uint32_t counter,
        std::uint64_t value, OTF_KeyValueList* list);
    static int handleSendMsg(void* userData, std::uint64_t time, std::uint32_t sender, std::uint32_t receiver,
        std::uint32_t group, std::uint32_t tag, std::uint32_t length, std::uint32_t source, OTF_KeyValueList* list);
    static int handleRecvMsg(void* userData, std::uint64_t time, std::uint32_t receiver, std::uint32_t sender,
        std::uint32_t group, std::uint32_t tag, std::uint32_t length, std::uint32_t source, OTF_KeyValueList* list);
    static int handleCollectiveOperation(void* userData, std::uint64_t time, std::uint32_t process,
        std::uint32_t operation, std::uint32_t communicator, std::uint32_t root, std::uint32_t sent,
        std::uint32_t received, std::uint64_t duration, std::uint32_t source, OTF_KeyValueList* list);
    static int handleBeginCollectiveOperation(void* userData, std::uint64_t time, std::uint32_t process,
        std::uint32_t operation, std::uint64_t matchingId, std::uint32_t communicator, std::uint32_t root,
        std::uint64_t sent, std::uint64_t received, std::uint32_t source, OTF_KeyValueList* list);
    static int handleEndCollectiveOperation(
        void* userData, std::uint64_t time, std::uint32_t process, std::uint64_t matchingId, OTF_KeyValueList* list);
    // BeginProcess records carry nothing the store keeps.
    static int ignoreRecord(void* userData, std::uint64_t time, std::uint32_t process, OTF_KeyValueList* list);
    static int handleEndProcess(void* userData, std::uint64_t time, std::uint32_t process, OTF_KeyValueList* list);
    static int handleFileOperation(void* userData, std::uint64_t time, std::uint32_t file, std::uint32_t process,
        std::uint64_t handle, std::uint32_t operation, std::uint64_t bytes, std::uint64_t duration,
        std::uint32_t source, OTF_KeyValueList* list);
    static int handleBeginFileOperation(void* userData, std::uint64_t time, std::uint32_t process,
        std::uint64_t matchingId, std::uint32_t source, OTF_KeyValueList* list);
    static int handleEndFileOperation(void* userData, std::uint64_t time, std::uint32_t process, std::uint32_t file,
        std::uint64_t matchingId, std::uint64_t handle, std::uint32_t operation, std::uint64_t bytes,
        std::uint32_t source, OTF_KeyValueList* list);
    static int handleMarker(void* userData, std::uint64_t time, std::uint32_t process, std::uint32_t marker,
        const char* text, OTF_KeyValueList* list);
    static int handleRmaPut(void* userData, std::uint64_t time, std::uint32_t process, std::uint32_t origin,
        std::uint32_t target, std::uint32_t communicator, std::uint32_t tag, std::uint64_t bytes, std::uint32_t source,
        OTF_KeyValueList* list);
    static int handleRmaPutRemoteEnd(void* userData, std::uint64_t time, std::uint32_t process, std::uint32_t origin,
        std::uint32_t target, std::uint32_t communicator, std::uint32_t tag, std::uint64_t bytes, std::uint32_t source,
        OTF_KeyValueList* list);
    static int handleRmaGet(void* userData, std::uint64_t time, std::uint32_t process, std::uint32_t origin,
        std::uint32_t target, std::uint32_t communicator, std::uint32_t tag, std::uint64_t bytes, std::uint32_t source,
        OTF_KeyValueList* list);
    static int handleRmaEnd(void* userData, std::uint64_t time, std::uint32_t process, std::uint32_t remote,
        std::uint32_t communicator, std::uint32_t tag, std::uint32_t source, OTF_KeyValueList* list);

    // Snapshot records.
    static int handleEnterSnapshot(void* userData, std::uint64_t time, std::uint64_t beginTime, std::uint32_t function,
        std::uint32_t process, std::uint32_t source, OTF_KeyValueList* list);
    static int handleSendSnapshot(void* userData, std::uint64_t time, std::uint64_t beginTime, std::uint32_t sender,
        std::uint32_t receiver, std::uint32_t group, std::uint32_t tag, std::uint32_t length, std::uint32_t source,
        OTF_KeyValueList* list);
    static int handleOpenFileSnapshot(void* userData, std::uint64_t time, std::uint64_t beginTime, std::uint32_t file,
        std::uint32_t process, std::uint64_t handle, std::uint32_t source, OTF_KeyValueList* list);
    static int handleBeginCollopSnapshot(void* userData, std::uint64_t time, std::uint64_t beginTime,
        std::uint32_t process, std::uint32_t operation, std::uint64_t matchingId, std::uint32_t communicator,
        std::uint32_t root, std::uint64_t sent, std::uint64_t received, std::uint32_t source, OTF_KeyValueList* list);
    static int handleBeginFileOpSnapshot(void* userData, std::uint64_t time, std::uint64_t beginTime,
        std::uint32_t process, std::uint64_t matchingId, std::uint32_t source, OTF_KeyValueList* list);
    static int handleCollopCountSnapshot(void* userData, std::uint64_t time, std::uint32_t process,
        std::uint32_t communicator, std::uint64_t count, OTF_KeyValueList* list);

    std::unique_ptr<ReaderState> m_state;
};
