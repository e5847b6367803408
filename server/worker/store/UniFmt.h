#pragma once

#include "worker/statedb/StateDefinitions.h"
#include "worker/store/CounterStore.h"
#include "worker/store/LoadSelection.h"
#include "worker/store/MessageMatching.h"
#include "worker/store/OwnerRule.h"
#include "worker/store/SessionInterface.h"
#include "worker/store/ThumbnailTypes.h"
#include "worker/store/TraceStoreExchange.h"
#include "worker/store/UniFmtTypes.h"
#include "worker/store/UnmatchedMessage.h"

#include "serialization/WarningTable.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// The trace store of one worker and the base of every trace reader. A reader
// walks its files and hands each definition and event to the operations
// below; the store keeps what this worker owns, queues what other workers
// own for shipment to them, keeps the load warnings and numbers collective
// operations. One store per worker and opened trace, filled by one thread.
//
// The order a reader follows:
//   1. definitions: defineLocation ..., setOwnerKey for every location whose
//      owner follows another id (its location group), identically on every
//      worker; then finishDefinitions().
//   2. events: the add... operations; after each batch exchangeDuringReading().
//   3. exchangeAtEndOfReading(), or abandonExchange() when reading failed.
class UniFmt {
public:
    using Thumbnails = Ctp::Thumbnail::Thumbnails;

    // The state of a location owned by another worker whose events this
    // worker numbers while forwarding them.
    // The numbers are those the owner's state database gives the events:
    // both forms begin every location with an initial event 0, so the first
    // forwarded event is number 1.
    struct ForwardedLocationState {
        std::uint64_t eventCount = 1;
        // Numbers of the forwarded enters still open (both forms).
        std::deque<std::uint64_t> openTreeEvents;
        // One per stack-form enter still open: 1 when it was filtered.
        std::deque<std::uint8_t> openStackFlags;
    };

    // Warning types (the client shows their texts).
    enum WarningType : std::int32_t {
        RecordOrderCorrupted = 3,
        PropertyIgnored = 4,
        PropertyRedefined = 5,
        PropertyUndefined = 6,
        EventIgnored = 7,
        EventMatchingIrregular = 8,
        FeatureUnsupported = 9,
        RangeViolated = 10,
        PrecisionReduced = 11,
        TraceVersionMismatch = 12,
        MessageSizeMismatch = 13,
        PendingMessages = 14,
        IoWithoutCompletion = 15,
        UnknownRecords = 16,
    };

    UniFmt(std::string traceFileName, Worker::SessionInterface* session);
    virtual ~UniFmt();
    UniFmt(const UniFmt&) = delete;
    UniFmt& operator=(const UniFmt&) = delete;

    // --- Reading (the readers') -------------------------------------------
    // A file that cannot be opened or read fails with Ctp::Error.
    virtual void openFiles() = 0;
    virtual void closeEventFiles() { }
    virtual bool readDefinitions(bool full) = 0;
    virtual bool readEvents() = 0;
    virtual void readThumbnails(Thumbnails& thumbnails) { (void)thumbnails; }
    virtual void setTimeInterval(double start, double end) { (void)start, (void)end; }
    // Locations whose events are not to be read.
    virtual void excludeLocations(const std::vector<std::int32_t>& locations) { (void)locations; }

    // --- Event classes to load (all on after construction) ------------------
    virtual void disableFunctionEvents() { m_loadFunctionEvents = false; }
    virtual void disableMessageEvents() { m_loadMessages = false; }
    virtual void disableIoEvents() { m_loadIoEvents = false; }
    virtual void disableCollectiveEvents() { m_loadCollectiveOperations = false; }
    virtual bool loadsMessageEvents() const { return m_loadMessages; }
    virtual bool loadsIoEvents() const { return m_loadIoEvents; }
    virtual bool loadsCollectiveEvents() const { return m_loadCollectiveOperations; }
    virtual void disableCounterEvents() { m_loadCounters = false; }
    bool loadsFunctionEvents() const { return m_loadFunctionEvents; }
    bool loadsCounterEvents() const { return m_loadCounters; }

    // A block of data a reader shares between workers; none by default.
    virtual std::vector<char> takeSharedData(bool& complete);
    virtual void setSharedData(std::vector<char> data, bool complete);

    // --- Ownership ----------------------------------------------------------
    // The worker that owns a location; the store's rule unless a reader maps
    // the id first.
    virtual std::uint32_t workerOfLocation(std::int32_t location) const;
    // The store's own rule, which every decision of the store itself uses.
    std::uint32_t ownerOf(std::int32_t location) const;
    bool ownsLocation(std::int32_t location) const;
    // Keys the owner of location by key (its location group). Must be done
    // identically on every worker while the definitions are read; a second,
    // different key for a location is refused with a "Property redefined"
    // warning (reported once for the trace) and the first one kept.
    // std::logic_error once ownership has been decided for an event.
    bool setOwnerKey(std::int32_t location, std::int32_t key);
    const OwnerRule& ownerRule() const { return m_ownerRule; }
    // Ends the definitions: the owner keys are fixed and the session learns
    // which of the defined locations it owns.
    void finishDefinitions();
    bool ownerKeysFixed() const { return m_ownerKeysFixed; }

    // --- Definitions ----------------------------------------------------------
    void defineLocation(std::int32_t location, std::string name);
    void setLocationType(std::int32_t location, std::int32_t type);
    void setLocationParent(std::int32_t location, std::int32_t parent);
    void setLocationRepresentative(std::int32_t location, std::int32_t representative);
    void defineFunction(std::int32_t id, FunctionDefinition definition);
    void defineCallingContext(
        std::int32_t id, std::int32_t function, std::int32_t parent, bool sample, std::int32_t sourceCodeLocation);
    void setCallingContextProperties(std::int32_t id, const UniFmtTypes::PropertyMap& properties);
    void defineSourceCodeLocation(std::int32_t id, std::int32_t file, std::int32_t line);
    // On the owner: merged into the location's properties when the location
    // is known (else dropped), and the location gets its state parts.
    void addLocationProperties(UniFmtTypes::LocationProperties record);

    // --- Trace properties --------------------------------------------------------
    // Kept in the session's definition tables (see WorkerDefinitionTables.h).
    void addTraceFeature(std::int32_t feature);
    void setStartUnixTime(double seconds);
    void setTraceIdLong(std::uint64_t value);
    // Also the floor below which no state event time is recorded.
    void setTimeRange(double start, double stop);
    bool hasTimeRange() const;
    void setClockPeriod(double secondsPerTick);
    void setSystemTreeRoot(std::uint32_t node);
    void setCreator(std::string text);
    void setVersion(std::uint8_t major, std::uint8_t minor, std::uint8_t sub);
    void setVersionString(std::string text);
    void setTraceId(std::string text);
    const std::string& traceId() const;
    void setTotalEventCount(std::uint64_t count);
    // Comments are kept by the master worker only, so that merged contexts
    // hold each once.
    void addComment(const std::string& text);
    std::uint64_t maxOpenFiles() const;
    std::optional<std::string> attributeString(std::int32_t id) const;

    // --- Definition tables --------------------------------------------------------
    // Unless noted, a redefinition replaces the earlier definition.
    void defineStateGroup(std::int32_t id, std::string name);
    void defineCommunicator(std::int32_t id, std::string name);
    void defineAttributeString(std::int32_t id, std::string text);
    // Parallel when the paradigm's class is 1, operating-system level from bit 0 of its flags.
    void defineIoParadigm(std::int32_t id, std::string name, std::int32_t paradigmClass, std::int32_t flags);
    void defineIoOperation(std::int32_t id, std::string name, bool isMeta);
    // The first name of a collective type stays.
    void defineCollectiveType(std::int32_t id, std::string name);
    void defineAttribute(
        std::int32_t id, std::int32_t type, std::int32_t source, std::string name, std::string description);
    // A redefined file loses its properties.
    void defineIoFile(std::int32_t id, std::string name, std::int32_t type, std::int32_t systemTreeNode);
    // Keys the file has keep their values.
    void setIoFileProperties(std::int32_t id, const UniFmtTypes::PropertyMap& properties);
    void defineIoFlag(std::int32_t id, std::string name);
    void defineIoHandle(const UniFmtTypes::IoHandleDefinition& handle);
    // The first definition of a counter stays.
    void defineCounter(std::int32_t id, std::int32_t group, std::string name, std::string unit,
        std::int32_t accumulated, std::int32_t timing);
    void defineCounterGroup(std::int32_t id, std::string name);
    void defineCounterAssignment(std::int32_t id, std::vector<std::int32_t> members);
    void defineMarkerGroup(std::int32_t id, std::string name);
    void defineMarker(std::int32_t id, std::string name, std::int32_t group, std::int32_t severity);
    // The first definition of a message type stays.
    void defineMessageType(std::int32_t id, std::int32_t kind, std::string name);
    void defineOperationName(std::uint64_t category, std::uint64_t id, std::string name);
    void defineSourceFile(std::int32_t id, std::string name);
    // The group's record, created empty on first use.
    Ctp::Context::LocationGroup& ensureCommunicator(std::int32_t id);
    // Stored on every worker; a type of 0 keeps the stored type. The owner
    // of the group id notes that it keeps the group's records.
    void defineLocationGroup(std::int32_t id, Ctp::Context::LocationGroup group);

    // --- Events -------------------------------------------------------------
    // Each keeps the record when this worker owns its location (for a
    // message: its origin; for group properties: the group) and otherwise
    // queues it for the owner. A state event returns the index the owner's
    // state database gives it (a leave: that of the enter it closes), also
    // when it is forwarded, or TdbState::notRecorded when it is not
    // recorded (a filtered enter and its leave).
    std::uint64_t addStackStateEvent(UniFmtTypes::StackStateEvent event);
    std::uint64_t addTreeStateEvent(UniFmtTypes::TreeStateEvent event);
    void addStateAttributes(UniFmtTypes::StateAttributes record);
    void addLocationGroupProperties(UniFmtTypes::LocationGroupProperties record);
    void addCounterSample(UniFmtTypes::CounterSample sample);
    // An event refused by the I/O store (a flag never defined) is dropped
    // with an "Event ignored" warning.
    void addIoEvent(UniFmtTypes::IoEvent event);
    // Kept on the owner when both ends are in the location selection.
    void addMessage(UniFmtTypes::MessageData message);
    // The halves of a point-to-point message, keyed by the ids of the
    // sending and receiving side (locations, or their location groups). A
    // send is matched where it is read; a receive where its sender's owner
    // is, shipped there when read elsewhere (its attributes move along). A
    // matched message is stored with addMessage; an irregular match (send
    // after receive) moves the waiting half's time next to the other one
    // and records warning 8.
    void addMessageSend(std::int32_t sender, std::int32_t receiver, UniFmtTypes::MessageData& send);
    void addMessageReceive(std::int32_t sender, std::int32_t receiver, UniFmtTypes::MessageData& receive);
    // Records warning 14 for the halves still waiting: one per matching key
    // (its oldest half) and one more counting the rest. Once per store.
    void reportPendingMessages();
    const PendingMessageTable& messageMatcher() const { return m_messageMatcher; }
    // Numbers an unnumbered event per (process, communicator), writing the
    // number back, then keeps or queues it.
    void addCollectiveOperationEvent(UniFmtTypes::CollectiveOperationEvent& event);
    // The next number of a pair; a pair that has one keeps it ("Property
    // redefined").
    void setCollectiveSequenceStart(std::int32_t process, std::int32_t communicator, std::int64_t next);
    void addMarkerEvent(std::int32_t scope, std::int32_t marker, std::string text, double time, double duration);
    // Queues a receive half for the worker that owns its sender.
    // std::logic_error when that is this worker: match it here instead.
    void queueUnmatchedMessage(Worker::UnmatchedMessage half);

    // --- Warnings -------------------------------------------------------------
    void recordWarning(std::int32_t type, std::string message, std::uint64_t count, double time);
    // Facts about the whole trace: recorded on the master worker only.
    void recordGlobalWarning(std::int32_t type, std::string message);
    const WarningTable& warnings() const { return m_warnings; }
    WarningTable& warnings() { return m_warnings; }

    // --- Exchange -------------------------------------------------------------
    ForwardedLocationState& forwardedLocationState(std::int32_t location);
    Worker::PendingEvents& outgoingEvents() { return m_outgoingEvents; }
    Worker::PendingUnmatchedMessages& outgoingUnmatchedMessages() { return m_outgoingUnmatchedMessages; }
    TraceStoreExchange& exchange() { return m_exchange; }
    // After a batch of events: ships what has grown past the threshold and
    // matches and files what other workers sent so far.
    void exchangeDuringReading();
    // After reading: ships everything, one final batch of each kind to every
    // other worker, waits for every other worker's final batches and files
    // them. Ctp::Error (type 0) when the load is aborted while waiting. Once
    // per store (std::logic_error after that).
    void exchangeAtEndOfReading();
    // After a failed read: the final batches that are still owed, empty, so
    // that no other worker waits for them. Never throws.
    void abandonExchange() noexcept;
    // Files what other workers have sent so far.
    void applyReceivedEvents();
    // Matches the receive halves other workers sent against this worker's
    // pending sends; a complete message goes to the owner of its sender.
    void matchReceivedUnmatchedMessages();

    // --- Message halves ---------------------------------------------------
    // The pending half of a message, as the end-of-load report shows it.
    struct PendingHalf {
        bool isSend = false;
        std::int32_t location = -1;
        double time = 0.0;
        std::int32_t type = -1;
        std::int32_t sender = -1;
        std::int32_t receiver = -1;
        std::int32_t communicator = -1;
        std::int32_t tag = -1;
    };
    struct PendingHalves {
        // Pending halves in total.
        std::uint64_t total = 0;
        // The oldest half of every (sender, receiver, communicator, tag)
        // channel with halves, in ascending channel order.
        std::vector<PendingHalf> oldestPerChannel;
    };
    // Completes message with the pending send of (sender, receiver): 0 no
    // send pending (the half stays pending), 1 matched, 2 matched although
    // the send is later than the receive (text explains). The message
    // store's matching does it; a reader with its own matching overrides.
    virtual int matchReceiveHalf(
        std::int32_t sender, std::int32_t receiver, UniFmtTypes::MessageData& message, std::string& text);
    virtual PendingHalves pendingMessageHalves() const;

    // The counter curves of this worker's samples, filled in time order at
    // the end of the exchange, alike for any number of workers.
    Worker::CounterStore& counterStore();
    const Worker::CounterStore& counterStore() const;
    // Refills the counter store from the counters defined and the samples
    // this worker owns.
    void buildCounterStore();

    // What the current load keeps (set before reading).
    LoadSelection& loadSelection() { return m_loadSelection; }
    const LoadSelection& loadSelection() const { return m_loadSelection; }
    // readEvents() and then exchangeAtEndOfReading(); when either fails,
    // abandonExchange() before the error leaves, so that no other worker
    // waits for this one.
    bool readEventsAndExchange();

    const std::string& traceFileName() const { return m_traceFileName; }
    Worker::SessionInterface& session() const { return *m_session; }

private:
    void fixOwnerKeys() { m_ownerKeysFixed = true; }
    // The owner of a record's location, deciding ownership for an event.
    std::uint32_t eventOwner(std::int32_t location);
    UniFmtTypes::EventsPerWorker& outgoingFor(std::uint32_t worker);
    void ensureEntriesForEveryWorker();
    // A received record whose location this worker does not own means the
    // workers' owner keys differ: refused rather than lost.
    void checkReceivedOwner(std::uint32_t owner, std::int32_t location) const;

    // Filing on the owner.
    std::uint64_t fileStackStateEvent(UniFmtTypes::StackStateEvent& event);
    std::uint64_t fileTreeStateEvent(UniFmtTypes::TreeStateEvent& event);
    void fileStateAttributes(const UniFmtTypes::StateAttributes& record);
    void fileLocationProperties(UniFmtTypes::LocationProperties& record);
    void fileCollectiveOperation(const UniFmtTypes::CollectiveOperationEvent& event);
    void fileMessage(const UniFmtTypes::MessageData& message);
    void fileIoEvent(const UniFmtTypes::IoEvent& event);
    // The store's matching of a receive half with a pending send; an
    // irregular match moves the send time to one tick before the receive
    // (not below 0), wherever the receive was read.
    int matchReceiveWithPendingSend(
        std::int32_t sender, std::int32_t receiver, UniFmtTypes::MessageData& message, std::string& text);
    PendingHalves pendingHalvesOfMatcher() const;
    // Records the warning of an irregular match, settles the sizes and
    // stores a matched message.
    void finishMatch(int result, UniFmtTypes::MessageData& message, std::string& text);
    void createStateParts(std::int32_t location);

    std::string m_traceFileName;
    Worker::SessionInterface* m_session;
    WarningTable m_warnings;
    std::map<std::pair<std::int32_t, std::int32_t>, std::int64_t> m_collectiveCounters;
    Worker::PendingEvents m_outgoingEvents;
    Worker::PendingUnmatchedMessages m_outgoingUnmatchedMessages;
    TraceStoreExchange m_exchange;
    std::unordered_map<std::int32_t, ForwardedLocationState> m_forwardedLocations;
    OwnerRule m_ownerRule;
    bool m_ownerKeysFixed = false;
    // eventOwner's answers by location id.
    std::vector<std::uint32_t> m_eventOwners;
    PendingMessageTable m_messageMatcher;
    bool m_pendingMessagesReported = false;
    // Peers that have had their final batch of each kind.
    std::set<std::uint32_t> m_finalHalvesSent;
    std::set<std::uint32_t> m_finalEventsSent;
    bool m_unmatchedMessagesFinished = false;
    bool m_eventsFinished = false;
    bool m_loadFunctionEvents = true;
    bool m_loadMessages = true;
    bool m_loadIoEvents = true;
    bool m_loadCollectiveOperations = true;
    bool m_loadCounters = true;
    LoadSelection m_loadSelection;
};
