#pragma once

#include "formats/Otf2OpenRmaWindows.h"
#include "formats/Otf2PendingIo.h"
#include "formats/Otf2PendingRequests.h"
#include "formats/Otf2ThreadState.h"

#include "utils/CompressedSet.h"
#include "utils/Types.h"

#include <otf2/otf2.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class Otf2Format;
class UniFmt;
class Otf2CallbackSets;

// (device, context) of a GPU location named in the CUDA scheme, the first
// "CUDA[<device>:<context>]" anywhere in the name; empty otherwise.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parseCudaLocationName(const std::string& name);

// Everything the reading of one OTF2 archive needs. The owning Otf2Format
// creates one; it is the user data of every OTF2 callback. Each callback
// runs the frame (definitionCallback / eventCallback) around a member
// handler Handle<Record> (formats/Otf2CallbackForwarding.h). Members that
// only one handler uses are grouped by the file that handles them; what a
// location or process keeps between events of threads, RMA windows, I/O
// operations and non-blocking requests lives in classes of its own.
class Otf2Data {
public:
    static constexpr std::uint64_t undefinedLocation = std::numeric_limits<std::uint64_t>::max();
    static constexpr std::uint32_t undefinedRef = std::numeric_limits<std::uint32_t>::max();

    // Abandons the handling of one record; the frame drops the record.
    struct Otf2Exception {
        std::int32_t code = 0;
    };

    // One region the location is in (enter/leave stack).
    struct CallFrame {
        double enterTime = 0.0;
        std::uint32_t region = undefinedRef;
        // What the state-event intake returned for the enter; droppedEnter
        // for an enter that was refused, so that its leave is dropped too.
        std::int64_t eventNumber = -1;
        // Calling context of a calling-context enter, -1 for a plain enter.
        std::int64_t callingContext = -1;
        static constexpr std::int64_t droppedEnter = -2;
    };

    // Where a rank of a communicator leads (rankToLocation).
    struct RankLocation {
        // -1: none (a collective without root).
        std::int32_t location = -1;
        // Trace-store index of the communicator.
        std::int32_t communicator = -1;
        std::uint8_t paradigm = 0;
        // The reading location's own process in the paradigm.
        std::int32_t own = -1;
    };

    // One location of the archive.
    struct LocationS {
        std::uint64_t locationRef = 0;
        // Trace-store id; -1 for a virtual (metric) location.
        std::int32_t number = -1;
        bool skipEvents = false;
        std::int32_t ordinal = -1;
        std::uint32_t locationGroupRef = undefinedRef;
        OTF2_EvtReader* eventReader = nullptr;
        // Open only while a time window's snapshots are read.
        OTF2_SnapReader* snapReader = nullptr;
        std::uint32_t nameRef = undefinedRef;
        std::uint8_t locationType = 0;
        std::uint64_t eventsRead = 0;
        std::uint64_t numberOfEvents = 0;
        std::uint64_t expectedEvents = 0;
        std::uint32_t snapshotEndsSeen = 0;
        // Event position where the first snapshot after the window end
        // continues; the location's event count when there is none.
        std::uint64_t endPosition = 0;
        // Chosen for this worker's event reading: counts in the progress.
        bool selectedForReading = false;
        double collectiveBeginTime = -1.0;
        double rmaCollectiveBeginTime = -1.0;
        std::int32_t selfCommunicator = -1;
        bool interruptionPending = false;
        double interruptionBegin = -1.0;
        double interruptionEnd = -1.0;
        std::deque<CallFrame> callStack;
        std::int64_t currentTask = -1;
        std::unordered_map<std::uint8_t, std::uint32_t> paradigmRanks;
        // The communicator this location's records named last, resolved:
        // its records mostly name the same one again.
        struct ResolvedCommunicator {
            std::uint32_t ref = undefinedRef;
            bool commSelf = false;
            RankLocation resolved;
            // Whom a rank names; null on a self communicator.
            const std::vector<std::int32_t>* members = nullptr;
        } lastCommunicator;
        Otf2ThreadState threads;
        bool usesCallingContexts = false;
        std::uint32_t callingContextMode = 0;
        std::int32_t lastCallingContext = -1;
        std::unordered_map<std::int32_t, double> properties;
        // RMA windows open here when the paradigm's ranks are locations.
        Otf2OpenRmaWindows rmaWindows;
        Otf2PendingIo pendingIo;
    };

    explicit Otf2Data(Otf2Format* owner);
    ~Otf2Data();
    Otf2Data(const Otf2Data&) = delete;
    Otf2Data& operator=(const Otf2Data&) = delete;

    // --- Warnings -------------------------------------------------------------
    // The text in messageStream becomes a trace-wide warning (master only).
    void flushDefinitionWarning(std::int32_t type);
    // The text in messageStream becomes a warning of this worker at time.
    void flushEventWarning(double time, std::int32_t type);
    // Writes "<recordName>: <recordLocation>@<tick>: " into messageStream,
    // tick rebuilt from recordTime.
    std::ostream& eventHead();
    // Writes "<recordName>: ".
    std::ostream& definitionHead();
    // How warnings print a definition's reference: as the signed 32-bit number
    // the library's tools print, and flags or types as "0x.." (zero as "0").
    static std::int32_t asSigned(std::uint64_t value);
    static std::string hexText(std::uint64_t value);
    static constexpr std::uint8_t paradigmMpi = OTF2_PARADIGM_MPI;

    // --- Frames -----------------------------------------------------------------
    // Definition frame: names the record, runs handler() and keeps any
    // exception from unwinding into the C library.
    template <typename Handler> OTF2_CallbackCode definitionCallback(const char* name, Handler&& handler) noexcept;
    // Event frame: window stop, time conversion, location lookup, virtual
    // locations, then handler(LocationS&, double time). Exceptions other than
    // Otf2Exception are kept and the reading is stopped.
    // passVirtual lets records of virtual locations reach the handler (the
    // recorders of metric instances).
    template <typename Handler>
    OTF2_CallbackCode eventCallback(const char* name, OTF2_LocationRef location, OTF2_TimeStamp time, Handler&& handler,
        bool passVirtual = false) noexcept;
    // The trace-store time of a raw timestamp, with the range and precision
    // warnings.
    double convertTime(std::uint64_t timestamp);
    // Rethrows an exception a callback kept, once the OTF2 call returned.
    void rethrowPendingException();
    // Keeps the current exception for rethrowPendingException.
    OTF2_CallbackCode keepException() noexcept;
    // The frames' warnings about a record's location: one the archive does
    // not define, and a virtual (metric) one whose events are not read.
    void warnInvalidLocation(std::uint64_t location, double time);
    void warnVirtualLocation(std::uint64_t location, std::uint64_t timestamp);

    // --- Archive and location readers --------------------------------------------
    // Opens the event reader of one location and reads its local
    // definitions; with a time window also places its snapshot reader at the
    // last snapshot at or before the window start, after finding where the
    // window ends. false when that fails.
    bool openLocationReaders(LocationS& location);
    // Finds m_localFilesDirectory once the archive is open.
    void locateLocalFiles();
    // false only when the location's local definitions file is known to hold
    // no record: the library's reader of it costs a buffer of a whole
    // definition chunk (often 4 MiB), cleared, for each location.
    bool mayHaveLocalDefinitions(const LocationS& location) const;
    // Which of the locations have a snapshot file (m_locationsWithSnapshots).
    void findSnapshotFiles(const std::vector<LocationS*>& locations);
    // Events read so far and expected, over the locations being read.
    void loadProgress(double& done, double& total) const;
    // After the global definitions: the reader's own regions, functions,
    // calling contexts, owner keys and this worker's locations
    // (Otf2DefinitionStages.cpp).
    void finishDefinitionTables();
    // Owner keys of all locations; definitions of the ones this worker owns.
    void defineWorkerLocations();
    // A location's name as shown: a default for unnamed locations, numbered
    // within the process, and ":rank" when names repeat across processes.
    std::string locationDisplayName(const LocationS& location) const;
    // The first location of the location's process (for an accelerator of a
    // newer archive: of the process that created its group); -1 for none.
    std::int32_t locationParent(const LocationS& location);

    // --- Accelerator locations (Otf2DefGpuLocations.cpp) -----------------------
    // Where a GPU location runs: its context, its device and the host (the
    // nearest shared-memory node) that holds the device.
    struct GpuLocationKeys {
        std::int32_t contextKey = -1;
        std::int32_t deviceKey = -1;
        std::int32_t hostNode = -1;
        friend bool operator==(const GpuLocationKeys&, const GpuLocationKeys&) = default;
    };
    // Empty for a location that is no GPU location or cannot be placed (the
    // latter reported as a trace-wide warning).
    std::optional<GpuLocationKeys> resolveGpuLocation(const LocationS& location);
    // Resolves every GPU location, in number order, into the tables below;
    // alike on every worker.
    void resolveGpuLocations();
    // The id whose owner a location shares: for a GPU location the location
    // group of its device's first location, so that a device's streams stay
    // on one worker; otherwise its own location group; -1 for none.
    std::int32_t ownerGroupOf(const LocationS& location) const;
    // Hands the GPU keys of this worker's own locations to the session's
    // location table (the idle summary's grouping).
    void storeGpuGrouping();
    // Location number to (deviceKey, hostNode).
    std::unordered_map<std::int32_t, std::pair<std::int32_t, std::int32_t>> gpuLocationKeys;
    // Location number to contextKey.
    std::unordered_map<std::int32_t, std::int32_t> gpuContexts;
    // (deviceKey, hostNode) to the first location number of that device.
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> gpuStreams;
    // Location number of a GPU location to the first location of its device.
    std::unordered_map<std::int32_t, std::int32_t> gpuStreamRepresentatives;

    // --- Lookups ----------------------------------------------------------------
    LocationS* findLocation(std::uint64_t ref);

    // --- Handlers of the frame files ------------------------------------------
    OTF2_CallbackCode HandleString(OTF2_StringRef ref, const char* text);
    OTF2_CallbackCode HandleUnknownDefinition();
    OTF2_CallbackCode HandleUnknownEvent(LocationS& location, double time, OTF2_AttributeList* attributes);
    OTF2_CallbackCode HandleUnknownMarker();

    // --- Snapshots (Otf2SnapshotEvents.cpp) -----------------------------------
    // A snapshot's record count becomes the location's expected events.
    OTF2_CallbackCode HandleSnapshotStart(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint64_t numberOfRecords);
    // The first two ends (per-location pass) find the window's end
    // position; later ones move the event reader to the snapshot's
    // continue position. true interrupts the reading.
    bool HandleSnapshotEnd(LocationS& location, double time, OTF2_AttributeList* attributes, std::uint64_t contReadPos);

    // --- State path (Otf2StateEvents.cpp) ----------------------------------------
    OTF2_CallbackCode HandleEnter(
        LocationS& location, double time, OTF2_AttributeList* attributes, OTF2_RegionRef region);
    OTF2_CallbackCode HandleLeave(
        LocationS& location, double time, OTF2_AttributeList* attributes, OTF2_RegionRef region);
    OTF2_CallbackCode HandleCallingContextEnter(LocationS& location, double time, OTF2_AttributeList* attributes,
        OTF2_CallingContextRef callingContext, std::uint32_t unwindDistance);
    OTF2_CallbackCode HandleCallingContextLeave(
        LocationS& location, double time, OTF2_AttributeList* attributes, OTF2_CallingContextRef callingContext);
    OTF2_CallbackCode HandleCallingContextSample(LocationS& location, double time, OTF2_AttributeList* attributes,
        OTF2_CallingContextRef callingContext, std::uint32_t unwindDistance,
        OTF2_InterruptGeneratorRef interruptGenerator);
    OTF2_CallbackCode HandleMeasurementOnOff(
        LocationS& location, double time, OTF2_AttributeList* attributes, OTF2_MeasurementMode mode);
    OTF2_CallbackCode HandleBufferFlush(
        LocationS& location, double time, OTF2_AttributeList* attributes, OTF2_TimeStamp stopTime);
    // Stores the location's pending buffer-flush interval.
    void emitPendingBufferFlush(LocationS& location);
    // Pending thread create/wait operations of enters and leaves.
    void trackThreadOperation(LocationS& location, std::uint32_t region, double time, bool enter);
    // Barrier waits of the innermost open thread team, from enters and leaves.
    void trackBarrier(LocationS& location, std::uint32_t region, double time, bool enter);
    // A leave that names another region than the innermost open one still
    // closes that one; counted per location as a warning, since the
    // location's states are then approximate.
    void noteUnmatchedLeave(const LocationS& location, const char* what, std::uint32_t left, std::uint32_t innermost);
    // The trace-store calling context of an OTF2 one; -1 when undefined.
    std::int32_t callingContextId(std::uint32_t ref) const;

    // --- Event attributes (Otf2EventAttributes.cpp) ---------------------------
    // Empties the event's attribute list into values; the source code
    // location and call-site attributes go to *sourceCodeLocation instead
    // (when given), which keeps its value when the event names none.
    void readEventAttributes(OTF2_AttributeList* attributes, std::unordered_map<std::int32_t, double>& values,
        std::int32_t* sourceCodeLocation = nullptr);
    // One value as the trace store keeps it (references resolved); false,
    // with a trace-wide warning and 0.0, for a reference naming nothing.
    bool convertAttributeValue(OTF2_Type type, const OTF2_AttributeValue& value, double& result);

    // --- I/O name tables (Otf2IoNameTables.cpp) -------------------------------
    // The reader's own I/O operation kinds and flags, before the archive's
    // definitions.
    void defineIoNames();
    std::int32_t defineIoOperationKind(const std::string& name, bool isMeta);
    void defineIoOperationModes();
    void defineIoFlags();
    std::int32_t defineNextIoFlag(const std::string& name);
    // Appends the flag ids of the set bits the tables know, lowest first.
    void appendIoFlagIds(std::vector<std::int32_t>& out, std::uint32_t operationFlags, std::uint32_t statusFlags,
        std::uint32_t creationFlags) const;
    std::unordered_map<std::string, std::int32_t> m_ioOperationIds;
    std::unordered_map<std::uint8_t, std::int32_t> m_ioOperationModeIds;
    std::uint32_t m_ioFlagCount = 0;
    std::unordered_map<std::uint32_t, std::int32_t> m_ioOperationFlagIds;
    std::unordered_map<std::uint32_t, std::int32_t> m_ioStatusFlagIds;
    std::unordered_map<std::uint32_t, std::int32_t> m_ioCreationFlagIds;
    std::unordered_map<std::uint8_t, std::int32_t> m_ioAccessModeIds;
    std::int32_t m_sharedLockFlagId = -1;

    // After the definitions: counter assignments and I/O file properties
    // reach the trace store (Otf2IoNameTables.cpp).
    void defineCounterAssignments();
    void defineIoFileProperties();

    // --- Reader state and handles -------------------------------------------
    Otf2Format* format;
    std::uint8_t majorVersion = 0;
    std::uint64_t m_totalEvents = 0;
    OTF2_Reader* m_reader = nullptr;
    OTF2_GlobalEvtReader* m_globalEvtReader = nullptr;
    bool m_hasLocalDefinitions = false;
    // Where the library keeps one plain file per location (an uncompressed
    // POSIX archive); empty otherwise (set by locateLocalFiles).
    std::string m_localFilesDirectory;
    // Library files open during event reading; closed by closeEventFiles.
    bool m_eventFilesOpen = false;
    bool m_snapshotFilesOpen = false;
    std::unordered_set<std::uint64_t> m_locationsWithSnapshots;
    // The location findLocation found last (event reading only).
    std::uint64_t m_lastLocationRef = undefinedLocation;
    LocationS* m_lastLocation = nullptr;
    std::unique_ptr<Otf2CallbackSets> m_callbacks;
    bool m_definitionsRead = false;
    // An exception a callback caught; rethrown after the OTF2 call.
    std::exception_ptr pendingException;

    // --- Context of the record being processed ------------------------------
    double recordTime = 0.0;
    std::ostringstream messageStream;
    const char* recordName = "";
    std::uint64_t recordLocation = undefinedLocation;
    std::uint64_t rawTimestamp = 0;

    // --- Clock and time window ------------------------------------------------
    bool hasClockProperties = false;
    std::uint64_t globalOffset = 0;
    std::uint64_t traceLength = 0;
    bool hasTimeInterval = false;
    std::uint64_t intervalStart = 0;
    std::uint64_t intervalEnd = 0;

    // --- Strings ------------------------------------------------------------------
    std::unordered_map<std::uint32_t, std::string> m_strings;
    std::uint32_t m_maxStringId = undefinedRef;
    std::unordered_map<std::string, std::uint32_t> m_extraStrings;

    // --- Locations --------------------------------------------------------------
    std::unordered_map<std::uint64_t, std::unique_ptr<LocationS>> locationStates;
    std::vector<LocationS*> locationList;
    std::uint32_t nextLocationNumber = 0;
    std::uint32_t numberOfLocations = 0;
    std::unordered_set<std::string> locationNames;
    bool locationNamesUnique = true;
    std::uint32_t nextHierarchyIndex = 0;
    std::uint32_t nextProcessRank = 0;

    // --- Regions and calling contexts read by the state path -----------------
    // Filled by the Region and CallingContext definitions (and the load
    // driver for the reader's own regions); read by the event handlers.
    // Region references of Region definitions; an event naming another is dropped.
    std::unordered_set<std::uint32_t> definedRegions;
    // Calling-context reference to the region of the calling context.
    std::unordered_map<std::uint32_t, std::uint32_t> callingContextRegions;
    std::unordered_set<std::uint32_t> taskRegions;
    // Region to paradigm: barrier regions of a fork/join paradigm.
    std::unordered_map<std::uint32_t, std::uint8_t> barrierRegions;
    // Region to (paradigm, role): thread create/wait regions.
    std::unordered_map<std::uint32_t, std::pair<std::uint8_t, std::uint8_t>> threadOperationRegions;
    std::unordered_map<std::string, std::int32_t> collectiveTypeIds;
    std::unordered_map<std::string, std::int32_t> syntheticAttributes;
    // Largest region reference seen; the reader's own regions follow it.
    std::uint32_t m_maxRegionId = undefinedRef;
    std::uint32_t bufferFlushRegion = undefinedRef;
    std::uint32_t bufferFlushCallingContext = undefinedRef;
    std::uint32_t measurementOffRegion = undefinedRef;
    std::uint32_t measurementOffCallingContext = undefinedRef;

    // --- Definition tables (filled by the definition handlers) ---------------
    // (the definition files add their members here)

    // === Definitions (Otf2Def*.cpp) ===========================================
    // Records are never freed while the reader lives: a redefinition makes a
    // new record and re-points the table, so that anything holding the old
    // one (a communicator's group, a paradigm's communicators) stays valid.

    // Trace-store access for the definition handlers.
    UniFmt& traceStore();
    // The text of a string reference, empty without a warning when the
    // archive does not define it (names that may be absent by design).
    const std::string& stringText(std::uint32_t ref) const;

    // Locations, location groups and the system tree (Otf2DefLocations.cpp).
    // One node of the hierarchy: a system tree node, a location group or a
    // group of locations.
    struct HierarchyNodeS {
        std::string name;
        std::int32_t parent = -1;
        std::vector<std::int32_t> children;
        std::vector<std::int32_t> memberLocations;
        std::unordered_map<std::int32_t, double> properties;
        bool isSystemTreeNode = false;
        std::unordered_set<std::uint8_t> domains;
    };
    // --- Point-to-point messages, requests and collectives ------------------
    // (Otf2MessageEvents.cpp)
    using RequestKind = Otf2PendingRequests::Kind;
    using PendingEvent = Otf2PendingRequests::Event;
    // A rank of a communicator as a communication location.
    using RequestUpdate = std::function<void(PendingEvent&)>;

    OTF2_CallbackCode HandleMpiSend(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t receiver, std::uint32_t communicator, std::uint32_t msgTag, std::uint64_t msgLength);
    OTF2_CallbackCode HandleMpiRecv(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t sender, std::uint32_t communicator, std::uint32_t msgTag, std::uint64_t msgLength);
    OTF2_CallbackCode HandleMpiIsend(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t receiver, std::uint32_t communicator, std::uint32_t msgTag, std::uint64_t msgLength,
        std::uint64_t requestId);
    OTF2_CallbackCode HandleMpiIrecvRequest(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint64_t requestId);
    OTF2_CallbackCode HandleMpiIsendComplete(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint64_t requestId);
    OTF2_CallbackCode HandleMpiIrecv(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t sender, std::uint32_t communicator, std::uint32_t msgTag, std::uint64_t msgLength,
        std::uint64_t requestId);
    OTF2_CallbackCode HandleMpiRequestCancelled(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint64_t requestId);
    OTF2_CallbackCode HandleMpiCollectiveBegin(LocationS& location, double time, OTF2_AttributeList* attributes);
    OTF2_CallbackCode HandleMpiCollectiveEnd(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint8_t collectiveOp, std::uint32_t communicator, std::uint32_t root, std::uint64_t sizeSent,
        std::uint64_t sizeReceived);
    OTF2_CallbackCode HandleRmaCollectiveBegin(LocationS& location, double time, OTF2_AttributeList* attributes);
    OTF2_CallbackCode HandleNonBlockingCollectiveRequest(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint64_t requestId);
    OTF2_CallbackCode HandleNonBlockingCollectiveComplete(LocationS& location, double time,
        OTF2_AttributeList* attributes, std::uint8_t collectiveOp, std::uint32_t communicator, std::uint32_t root,
        std::uint64_t sizeSent, std::uint64_t sizeReceived, std::uint64_t requestId);
    // Shared by the three completions: finds the request, updates its own
    // event, then holds its events back behind the nearest older conflicting
    // request or emits them.
    OTF2_CallbackCode completeRequest(
        LocationS& location, RequestKind kind, std::uint64_t requestId, const RequestUpdate& update);
    // Appends a new request unless the process has one with the id already.
    void issueRequest(LocationS& location, RequestKind kind, std::uint64_t requestId, PendingEvent event);
    // The events' attributes move into the store.
    void emitPendingEvent(PendingEvent& event);
    OTF2_CallbackCode emitMessageSend(LocationS& location, Otf2PendingRequests::Message& half);
    OTF2_CallbackCode emitMessageReceive(LocationS& location, Otf2PendingRequests::Message& half);
    OTF2_CallbackCode emitCollectiveOperation(LocationS& location, const Otf2PendingRequests::Collective& operation);
    // Throws Otf2Exception for an unknown communicator, a rank beyond it or a
    // location outside the communicator's paradigm (after a warning).
    RankLocation rankToLocation(LocationS& location, std::uint32_t communicator, std::uint32_t rank, bool rootValues);
    // What rankToLocation keeps of a communicator for the location's next
    // records; throws as rankToLocation does.
    LocationS::ResolvedCommunicator resolveCommunicator(const LocationS& location, std::uint32_t communicator);
    // The location's communication location in the paradigm. A thread
    // outside the paradigm speaks for its process through the first location
    // of its location group that is inside; with none, a warning and
    // Otf2Exception.
    std::int32_t ownCommLocation(const LocationS& location, std::uint8_t paradigm);
    const LocationS* commSpeaker(const LocationS& location, std::uint8_t paradigm);
    std::map<std::pair<std::uint32_t, std::uint8_t>, const LocationS*> m_commSpeakers;
    // At the end of reading: what still waits behind requests that were
    // never completed is stored, in issue order, and counted in one warning.
    void flushPendingRequests();
    LocationS* locationByNumber(std::int32_t number);
    std::int32_t collectiveKindBase() const { return static_cast<std::int32_t>(collectiveTypeIds.size()); }

    struct LocationGroupS {
        std::uint8_t groupType = 0xFF;
        std::int32_t hierarchyIndex = -1;
        std::unordered_map<std::uint8_t, std::uint32_t> locationTypeCounts;
        std::uint32_t rank = 0;
        std::uint32_t creatingGroupRef = undefinedRef;
        Otf2PendingRequests pendingRequests;
        // RMA windows open here when the paradigm's ranks are processes.
        Otf2OpenRmaWindows rmaWindows;
    };
    struct SystemTreeNodeS {
        std::int32_t hierarchyIndex = -1;
        std::string domains;
    };
    OTF2_CallbackCode HandleLocation(std::uint64_t self, std::uint32_t name, std::uint8_t locationType,
        std::uint64_t numberOfEvents, std::uint32_t locationGroup);
    OTF2_CallbackCode HandleLocationGroup(std::uint32_t self, std::uint32_t name, std::uint8_t locationGroupType,
        std::uint32_t systemTreeParent, std::uint32_t creatingLocationGroup);
    OTF2_CallbackCode HandleSystemTreeNodeDomain(std::uint32_t node, std::uint8_t domain);
    OTF2_CallbackCode HandleSystemTreeNodeDefinition(
        std::uint32_t self, std::uint32_t name, std::uint32_t className, std::uint32_t parent);
    // The id of a synthetic attribute, defined in the trace store on first use.
    std::int32_t ensureSyntheticAttribute(
        const std::string& name, std::int32_t kind, std::int32_t source, const std::string& description);
    const LocationGroupS* findLocationGroup(std::uint32_t ref) const;
    std::unordered_map<std::uint32_t, LocationGroupS> locationGroups;
    std::unordered_map<std::int32_t, HierarchyNodeS> hierarchyNodes;
    std::unordered_map<std::uint32_t, SystemTreeNodeS> systemTreeNodes;

    // Paradigm naming (Otf2DefParadigms.cpp).
    struct ParadigmNamingS {
        std::uint8_t paradigmClass = 255;
        std::string commNameTemplate = "{0} COMM {1}";
        std::string interCommNameTemplate = "{0} INTER_COMM {1}";
        std::string rmaWinNameTemplate = "{0} WIN {1}";
        bool rmaOnly = false;
    };
    static std::unordered_map<std::uint8_t, ParadigmNamingS> builtInParadigmNaming();
    // Find-or-create: a paradigm without a row gets the default row.
    ParadigmNamingS& paradigmNamingRow(std::uint8_t paradigm);
    std::string paradigmName(std::uint32_t code, std::uint32_t nameRef);
    std::int32_t sourceCodeLocationId(std::uint32_t file, std::uint32_t line);
    OTF2_CallbackCode HandleParadigm(std::uint8_t paradigm, std::uint32_t name, std::uint8_t paradigmClass);
    OTF2_CallbackCode HandleParadigmProperty(
        std::uint8_t paradigm, std::uint8_t property, std::uint8_t type, OTF2_AttributeValue value);
    OTF2_CallbackCode HandleSourceCodeLocation(std::uint32_t self, std::uint32_t file, std::uint32_t lineNumber);
    OTF2_CallbackCode HandleCallingContext(
        std::uint32_t self, std::uint32_t region, std::uint32_t sourceCodeLocation, std::uint32_t parent);
    std::unordered_map<std::uint8_t, ParadigmNamingS> paradigmNaming = builtInParadigmNaming();
    std::unordered_map<std::uint32_t, std::int32_t> m_sourceCodeLocations;
    std::int32_t m_nextSourceCodeLocationId = 0;
    std::uint32_t m_sourceFileBound = 0;
    std::uint32_t m_nextCallingContextId = 0;

    // Clock and interrupt generators (Otf2DefClock.cpp).
    OTF2_CallbackCode HandleClockProperties(std::uint64_t timerResolution, std::uint64_t globalOffset,
        std::uint64_t traceLength, std::uint64_t realtimeTimestamp);
    OTF2_CallbackCode HandleInterruptGenerator(std::uint32_t self, std::uint32_t name, std::uint32_t mode,
        std::uint32_t base, std::int64_t exponent, std::uint64_t period);

    // Regions and state groups (Otf2DefRegions.cpp).
    struct RegionS {
        std::uint32_t id = 0;
        std::string name;
        std::uint32_t canonicalName = undefinedRef;
        std::uint8_t role = 0;
        std::uint8_t paradigm = 0;
        std::uint32_t flags = 0;
        std::uint32_t sourceFile = undefinedRef;
        std::uint32_t line = 0;
    };
    OTF2_CallbackCode HandleRegionDefinition(std::uint32_t self, std::uint32_t name, std::uint32_t canonicalName,
        std::uint32_t description, std::uint8_t regionRole, std::uint8_t paradigm, std::uint32_t regionFlags,
        std::uint32_t sourceFile, std::uint32_t beginLineNumber, std::uint32_t endLineNumber);
    void classifyRegion(std::uint32_t region, std::uint8_t role, std::uint8_t paradigm);
    std::int32_t regionGroupId(std::uint32_t region, const std::string& name, const std::string& canonicalName,
        std::uint8_t role, std::uint8_t paradigm, std::uint32_t flags, std::uint32_t sourceFile, std::uint32_t line);
    void defineRegionFunction(const RegionS& region);
    // Appends the reader's own regions ("TRACE BUFFER FLUSH", "MEASUREMENT
    // OFF") when the archive lacks them; run once after the definitions.
    void addSyntheticRegions();
    std::int32_t stateGroupId(const std::string& name);
    void defineDefaultStateGroups();
    std::vector<RegionS> m_regions;
    CompressedSet<location_t> m_regionRefs;
    std::unordered_map<std::uint32_t, std::uint32_t> m_regionSourceFiles;
    std::unordered_set<std::uint32_t> m_taskCreateRegions;
    std::unordered_set<std::uint32_t> m_samplingRegions;
    std::unordered_set<std::uint32_t> m_ioMetadataRegions;
    std::unordered_map<std::string, std::int32_t> m_stateGroups;
    // Function-grouping rules: (name, canonical name, source file) to a
    // group name, empty when no rule matches; unset without rules.
    std::function<std::string(const std::string&, const std::string&, const std::string&)> functionGroupMatcher;
    // I/O paradigms (Otf2DefIo.cpp).
    struct IoParadigmS {
        std::string name;
        std::uint32_t unnamedHandleCount = 0;
    };
    OTF2_CallbackCode HandleIoParadigmDefinition(std::uint8_t self, std::uint32_t identification, std::uint32_t name,
        std::uint8_t ioParadigmClass, std::uint32_t ioParadigmFlags);
    struct IoFileS {
        std::string name;
        std::int32_t kind = 1;
        std::int32_t parent = -1;
        std::unordered_map<std::int32_t, double> properties;
    };
    struct IoHandleS {
        std::int32_t file = -1;
        std::uint32_t flags = 0;
        std::int32_t paradigm = -1;
        std::int32_t communicator = -1;
    };
    OTF2_CallbackCode HandleIoFileDefinition(
        std::uint32_t self, std::uint32_t name, std::uint32_t scope, bool directory);
    OTF2_CallbackCode HandleIoHandleDefinition(std::uint32_t self, std::uint32_t name, std::uint32_t file,
        std::uint8_t ioParadigm, std::uint32_t ioHandleFlags, std::uint32_t comm, std::uint32_t parent);
    OTF2_CallbackCode HandleIoFileProperty(
        std::uint32_t file, std::uint32_t name, std::uint8_t type, OTF2_AttributeValue value);
    void addIoFile(std::uint32_t self, const std::string& name, std::int32_t kind, std::int32_t parent);
    void addIoHandle(std::uint32_t self, const std::string& name, std::uint32_t file, std::uint8_t ioParadigm,
        std::uint32_t flags, std::uint32_t parent, std::int32_t communicator);
    std::unordered_map<std::uint32_t, IoFileS> m_ioFiles;
    std::uint32_t m_ioFileRefLimit = 0;
    std::unordered_map<std::uint32_t, IoHandleS> m_ioHandles;
    CompressedSet<location_t> m_ioHandleRefs;
    std::uint32_t m_ioHandleRefLimit = 0;
    std::unordered_map<std::string, std::int32_t> ioFilePropertyAttributes;
    std::unordered_map<std::uint8_t, IoParadigmS> m_ioParadigms;
    std::unordered_map<std::uint32_t, std::uint8_t> m_ioParadigmsByIdentification;

    // Groups and communicators (Otf2DefGroups.cpp).
    // The communication record of one paradigm (its COMM_LOCATIONS or
    // COMM_LOCATION_GROUPS group).
    struct ParadigmCommS {
        std::uint32_t paradigm = 0;
        std::int32_t index = -1;
        std::string name;
        bool overLocationGroups = false;
        std::vector<std::uint64_t> locationRefs;
        std::vector<std::uint32_t> locationGroupRefs;
        std::vector<std::int32_t> commLocations;
        std::vector<std::int32_t> rootCommunicators;
        std::uint32_t communicatorCount = 0;
        std::uint32_t windowCount = 0;
        void reset();
    };
    struct CommGroupS {
        std::uint32_t flags = 0;
        ParadigmCommS* paradigmComm = nullptr;
        std::vector<std::int32_t> members;
    };
    struct CommunicatorS {
        std::uint32_t id = 0;
        std::int32_t storeId = -1;
        std::uint32_t paradigmNumber = 0;
        std::string name;
        CommGroupS* group = nullptr;
        CommGroupS* remoteGroup = nullptr;
        std::vector<std::int32_t> children;
    };
    OTF2_CallbackCode HandleGroupDefinition(std::uint32_t self, std::uint32_t name, std::uint8_t groupType,
        std::uint8_t paradigm, std::uint32_t groupFlags, std::uint32_t numberOfMembers, const std::uint64_t* members);
    OTF2_CallbackCode HandleCommDefinition(
        std::uint32_t self, std::uint32_t name, std::uint32_t group, std::uint32_t parent);
    OTF2_CallbackCode HandleInterCommDefinition(std::uint32_t self, std::uint32_t name, std::uint32_t groupA,
        std::uint32_t groupB, std::uint32_t commonCommunicator);
    void defineParadigmComm(std::uint32_t self, std::uint32_t name, std::uint8_t groupType, std::uint8_t paradigm,
        std::uint32_t numberOfMembers, const std::uint64_t* members);
    void defineCommGroup(std::uint32_t self, std::uint8_t paradigm, std::uint32_t groupFlags,
        std::uint32_t numberOfMembers, const std::uint64_t* members);
    void defineLocationsGroup(
        std::uint32_t self, std::uint32_t name, std::uint32_t numberOfMembers, const std::uint64_t* members);
    void linkCommunicator(CommunicatorS& communicator, std::uint32_t self, std::uint32_t parent,
        ParadigmCommS& paradigmComm, const char* parentWord);
    // The hierarchy index of a defined location group, -1 when undefined.
    std::int32_t locationGroupHierarchyIndex(std::uint32_t locationGroup) const;
    const CommunicatorS* findCommunicator(std::uint32_t ref) const;
    // RMA windows: a window of a paradigm that is not RMA-only is a group of
    // its own below its communicator; otherwise it is its communicator.
    struct RmaWindowS {
        std::int32_t storeId = -1;
        CommunicatorS* communicator = nullptr;
        std::string name;
        std::uint32_t flags = 0;
    };
    OTF2_CallbackCode HandleRmaWinDefinition(
        std::uint32_t self, std::uint32_t name, std::uint32_t comm, std::uint32_t flags);
    std::unordered_map<std::uint32_t, RmaWindowS> m_rmaWindows;
    CompressedSet<location_t> m_rmaWindowIds;
    std::unordered_set<std::uint32_t> m_ignoredRmaWindows;
    // LOCATIONS group reference to its entry in hierarchyNodes.
    std::unordered_map<std::uint32_t, std::int32_t> m_groupSystemTreeEntries;
    std::unordered_set<std::uint32_t> m_definedGroups;
    std::unordered_map<std::uint32_t, std::uint32_t> m_regionGroupNames;
    std::unordered_map<std::uint8_t, std::unique_ptr<ParadigmCommS>> m_commLocationsByParadigm;
    std::vector<std::unique_ptr<CommGroupS>> m_commGroupRecords;
    std::unordered_map<std::uint32_t, CommGroupS*> m_commGroups;
    std::unordered_set<std::uint32_t> m_commSelfGroups;
    std::vector<std::unique_ptr<CommunicatorS>> m_communicatorRecords;
    std::unordered_map<std::uint32_t, CommunicatorS*> m_communicators;
    std::unordered_set<std::uint32_t> m_commSelfCommunicators;
    CompressedSet<location_t> m_communicatorIds;
    // Set once a COMM_LOCATION_GROUPS group with members is read.
    bool commOverLocationGroups = false;

    // Attributes and parameters (Otf2DefAttributes.cpp).
    struct ParameterS {
        std::uint8_t type = 0;
        std::int32_t attributeId = -1;
    };
    OTF2_CallbackCode HandleAttributeDefinition(
        std::uint32_t self, std::uint32_t name, std::uint32_t description, std::uint8_t type);
    OTF2_CallbackCode HandleParameterDefinition(std::uint32_t self, std::uint32_t name, std::uint8_t parameterType);
    std::int32_t m_nextAttributeId = 0;
    std::unordered_map<std::uint32_t, std::int32_t> m_attributes;
    std::unordered_map<std::string, std::uint32_t> m_namedAttributes;
    std::uint32_t m_sourceCodeLocationAttribute = undefinedRef;
    std::uint32_t m_callsiteRegionAttribute = undefinedRef;
    std::uint32_t m_callsiteLineAttribute = undefinedRef;
    std::unordered_map<std::uint32_t, ParameterS> m_parameters;

    // Metric members, classes and instances (Otf2DefMetrics.cpp).
    struct MetricMemberS {
        std::uint32_t name = undefinedRef;
        std::uint32_t description = undefinedRef;
        std::uint8_t metricType = 0;
        std::uint8_t metricMode = 0;
        std::uint8_t valueType = 0;
        double scale = 1.0;
        std::uint32_t unit = undefinedRef;
        std::int32_t timing = 0;
        std::int32_t accumulated = 0;
        std::uint32_t useCount = 0;
    };
    struct MetricSlotS {
        const MetricMemberS* member = nullptr;
        std::int32_t counterId = -1;
    };
    struct MetricClassS {
        std::int32_t groupId = -1;
        std::vector<MetricSlotS> memberSlots; // "slots" is a Qt keyword
        CompressedSet<int> locations;
        bool scopable = true;
    };
    struct MetricInstanceS {
        std::uint32_t metricClass = undefinedRef;
        std::uint64_t recorder = undefinedLocation;
        std::int32_t scopeIndex = -1;
    };
    OTF2_CallbackCode HandleMetricMemberDefinition(std::uint32_t self, std::uint32_t name, std::uint32_t description,
        std::uint8_t metricType, std::uint8_t metricMode, std::uint8_t valueType, std::uint8_t base,
        std::int64_t exponent, std::uint32_t unit);
    OTF2_CallbackCode HandleMetricClassDefinition(std::uint32_t self, std::uint8_t numberOfMembers,
        const std::uint32_t* members, std::uint8_t occurrence, std::uint8_t recorderKind);
    OTF2_CallbackCode HandleMetricInstanceDefinition(std::uint32_t self, std::uint32_t metricClass,
        std::uint64_t recorder, std::uint8_t scopeKind, std::uint64_t scope);
    // Records stay alive for the reader's life (slots point at members);
    // the tables name the current definition of each reference.
    std::vector<std::unique_ptr<MetricMemberS>> m_metricMemberRecords;
    std::vector<std::unique_ptr<MetricClassS>> m_metricClassRecords;
    std::unordered_map<std::uint32_t, MetricMemberS*> m_metricMembers;
    std::unordered_map<std::uint32_t, MetricClassS*> m_metricClasses;
    std::unordered_map<std::uint32_t, MetricInstanceS> m_metricInstances;
    std::int32_t m_nextCounterId = 0;

    // After the definitions (Otf2DefStoreGroups.cpp): communicators, the
    // MPI_COMM_SELF groups, paradigm records and the hierarchy become groups
    // of the trace store.
    void defineStoreGroups();
    // After the definitions: a calling context whose parent the archive never
    // defines is reported and made a root, so that the tree stays whole.
    void checkCallingContextParents();
    // Calling-context reference to (parent, definition) as last defined.
    struct CallingContextS {
        std::uint32_t region = undefinedRef;
        std::uint32_t parent = undefinedRef;
        bool sampled = false;
        std::int32_t sourceCodeLocation = -1;
    };
    std::unordered_map<std::uint32_t, CallingContextS> m_callingContextDefinitions;

    // Definition properties (Otf2DefProperties.cpp).
    OTF2_CallbackCode HandleSystemTreeNodeProperty(
        std::uint32_t node, std::uint32_t name, std::uint8_t type, OTF2_AttributeValue value);
    OTF2_CallbackCode HandleLocationGroupProperty(
        std::uint32_t group, std::uint32_t name, std::uint8_t type, OTF2_AttributeValue value);
    OTF2_CallbackCode HandleLocationProperty(
        std::uint64_t location, std::uint32_t name, std::uint8_t type, OTF2_AttributeValue value);
    OTF2_CallbackCode HandleCallingContextProperty(
        std::uint32_t callingContext, std::uint32_t name, std::uint8_t type, OTF2_AttributeValue value);
    // The attribute of a name in one family of properties, defined in the
    // trace store on first use.
    std::int32_t ensureSyntheticAttribute(std::unordered_map<std::string, std::int32_t>& family,
        const std::string& name, std::int32_t kind, std::int32_t source, const std::string& description);
    std::unordered_map<std::string, std::int32_t> systemTreePropertyAttributes;
    std::unordered_map<std::string, std::int32_t> locationPropertyAttributes;
    std::unordered_map<std::string, std::int32_t> callingContextPropertyAttributes;
    std::unordered_set<std::uint32_t> m_definedAttributeStrings;

    // Collective and RMA atomic type names (Otf2DefTypeNames.cpp); run after
    // the named thread operations are in collectiveTypeIds.
    void defineCollectiveTypes();
    void defineRmaAtomicTypes();

    // Marker definitions and markers (Otf2DefMarkers.cpp), read once by the
    // master worker after the definitions.
    OTF2_CallbackCode HandleDefMarker(
        std::uint32_t self, const std::string& markerGroup, const std::string& markerCategory, std::uint32_t severity);
    OTF2_CallbackCode HandleMarker(std::uint64_t timestamp, std::uint64_t duration, std::uint32_t marker,
        std::uint32_t scope, std::uint64_t scopeRef, const std::string& text);
    std::unordered_map<std::string, std::int32_t> m_markerGroups;
    // Metrics, parameters and program begin (Otf2MetricEvents.cpp).
    OTF2_CallbackCode HandleMetric(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t metric, std::uint8_t numberOfMetrics, const OTF2_Type* typeIDs,
        const OTF2_MetricValue* metricValues);
    OTF2_CallbackCode HandleParameterString(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t parameter, std::uint32_t string);
    OTF2_CallbackCode HandleParameterInt(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t parameter, std::int64_t value);
    OTF2_CallbackCode HandleParameterUnsignedInt(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t parameter, std::uint64_t value);
    OTF2_CallbackCode HandleProgramBegin(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t programName, std::uint32_t numberOfArguments, const std::uint32_t* programArguments);
    // The parameter's attribute id when it is defined with that type; a
    // trace-wide warning and -1 otherwise.
    std::int32_t parameterAttribute(std::uint32_t parameter, std::uint8_t type);
    // Attaches the values to the innermost open call of the location, on
    // whichever worker owns it; dropped when no call is open.
    void addCallAttributes(LocationS& location, std::unordered_map<std::int32_t, double> attributes);
    // The virtual recorders of metric instances this worker reads: each one
    // on exactly one worker, the owner of its first instance's scope.
    std::vector<LocationS*> metricRecordersToRead();

    // RMA window events and transfers (Otf2RmaEvents.cpp).
    OTF2_CallbackCode HandleRmaWinCreate(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t win);
    OTF2_CallbackCode HandleRmaWinDestroy(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t win);
    OTF2_CallbackCode HandleRmaCollectiveEnd(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint8_t collectiveOp, std::uint32_t syncLevel, std::uint32_t win, std::uint32_t root,
        std::uint64_t bytesSent, std::uint64_t bytesReceived);
    OTF2_CallbackCode HandleRmaPut(LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t win,
        std::uint32_t remote, std::uint64_t bytes, std::uint64_t matchingId);
    OTF2_CallbackCode HandleRmaGet(LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t win,
        std::uint32_t remote, std::uint64_t bytes, std::uint64_t matchingId);
    OTF2_CallbackCode HandleRmaAtomic(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t win, std::uint32_t remote, std::uint8_t type, std::uint64_t bytesSent,
        std::uint64_t bytesReceived, std::uint64_t matchingId);
    OTF2_CallbackCode HandleRmaOpCompleteBlocking(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t win, std::uint64_t matchingId);
    OTF2_CallbackCode HandleRmaOpCompleteNonBlocking(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t win, std::uint64_t matchingId);
    OTF2_CallbackCode HandleRmaOpCompleteRemote(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t win, std::uint64_t matchingId);
    // Shared by the three completions and the destroy event.
    void completeRmaOperations(LocationS& location, double time, std::uint32_t win, std::uint64_t matchingId);
    void addPendingRmaOperation(LocationS& location, double time, std::int32_t messageType,
        OTF2_AttributeList* attributes, std::uint32_t win, std::uint32_t remote, std::uint64_t matchingId,
        std::uint64_t bytes);
    // Opens the window at its home for the location (Otf2Exception when it
    // is open there already).
    void openRmaWindow(LocationS& location, std::uint32_t win);
    struct OpenRmaWindow {
        const RmaWindowS& definition;
        Otf2OpenRmaWindows::Window& state;
    };
    // The window and its state at its home; a window without create and
    // destroy events is opened on first use. Otf2Exception, after a warning,
    // for an undefined window or one that is not open.
    OpenRmaWindow lookupRmaWindow(LocationS& location, std::uint32_t win);
    void closeRmaWindow(LocationS& location, std::uint32_t win);

    // I/O handle, file and operation events (Otf2IoEvents.cpp).
    OTF2_CallbackCode HandleIoCreateHandle(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t handle, std::uint8_t mode, std::uint32_t creationFlags, std::uint32_t statusFlags);
    OTF2_CallbackCode HandleIoDestroyHandle(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t handle);
    OTF2_CallbackCode HandleIoDuplicateHandle(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t oldHandle, std::uint32_t newHandle, std::uint32_t statusFlags);
    OTF2_CallbackCode HandleIoChangeStatusFlags(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t handle, std::uint32_t statusFlags);
    OTF2_CallbackCode HandleIoAcquireLock(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t handle, std::uint8_t lockType);
    OTF2_CallbackCode HandleIoReleaseLock(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t handle, std::uint8_t lockType);
    OTF2_CallbackCode HandleIoTryLock(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint32_t handle, std::uint8_t lockType);
    OTF2_CallbackCode HandleIoDeleteFile(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint8_t ioParadigm, std::uint32_t file);
    OTF2_CallbackCode HandleIoSeek(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t handle, std::int64_t offsetRequest, std::uint8_t whence, std::uint64_t offsetResult);
    OTF2_CallbackCode HandleIoOperationBegin(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t handle, std::uint8_t mode, std::uint32_t operationFlags, std::uint64_t bytesRequest,
        std::uint64_t matchingId);
    OTF2_CallbackCode HandleIoOperationComplete(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t handle, std::uint64_t bytesResult, std::uint64_t matchingId);
    OTF2_CallbackCode HandleIoOperationCancelled(LocationS& location, double time, OTF2_AttributeList* attributes,
        std::uint32_t handle, std::uint64_t matchingId);
    // I/O operations begun on the locations read and never completed.
    std::uint64_t pendingIoOperationCount() const;
    // RMA transfers still waiting on open windows.
    std::uint64_t pendingRmaOperationCount() const;
    // At the end of reading: one warning counting the I/O operations, one
    // counting the RMA transfers that never completed.
    void reportUnfinishedOperations();
    // --- Threads and tasks (Otf2ThreadEvents.cpp, Otf2TaskEvents.cpp) --------
    OTF2_CallbackCode HandleThreadFork(LocationS& location, double time, OTF2_AttributeList* attributes,
        OTF2_Paradigm model, std::uint32_t numberOfRequestedThreads);
    OTF2_CallbackCode HandleThreadJoin(
        LocationS& location, double time, OTF2_AttributeList* attributes, OTF2_Paradigm model);
    OTF2_CallbackCode HandleThreadTeamBegin(
        LocationS& location, double time, OTF2_AttributeList* attributes, OTF2_CommRef threadTeam);
    OTF2_CallbackCode HandleThreadTeamEnd(
        LocationS& location, double time, OTF2_AttributeList* attributes, OTF2_CommRef threadTeam);
    OTF2_CallbackCode HandleThreadCreate(LocationS& location, double time, OTF2_AttributeList* attributes,
        OTF2_CommRef threadContingent, std::uint64_t sequenceCount);
    OTF2_CallbackCode HandleThreadBegin(LocationS& location, double time, OTF2_AttributeList* attributes,
        OTF2_CommRef threadContingent, std::uint64_t sequenceCount);
    OTF2_CallbackCode HandleThreadWait(LocationS& location, double time, OTF2_AttributeList* attributes,
        OTF2_CommRef threadContingent, std::uint64_t sequenceCount);
    OTF2_CallbackCode HandleThreadEnd(LocationS& location, double time, OTF2_AttributeList* attributes,
        OTF2_CommRef threadContingent, std::uint64_t sequenceCount);
    OTF2_CallbackCode HandleOmpTaskSwitch(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint64_t taskId);
    OTF2_CallbackCode HandleThreadTaskSwitch(LocationS& location, double time, OTF2_AttributeList* attributes,
        OTF2_CommRef threadTeam, std::uint32_t creatingThread, std::uint32_t generationNumber);
    OTF2_CallbackCode HandleOmpTaskCreate(
        LocationS& location, double time, OTF2_AttributeList* attributes, std::uint64_t taskId);
    OTF2_CallbackCode HandleThreadTaskCreate(LocationS& location, double time, OTF2_AttributeList* attributes,
        OTF2_CommRef threadTeam, std::uint32_t creatingThread, std::uint32_t generationNumber);
    // The communicator of a thread record; null, after a warning, when the
    // archive does not define it. A location outside the communicator's
    // paradigm is only warned about.
    const CommunicatorS* checkThreadCommunicator(const LocationS& location, OTF2_CommRef communicator);
    // Warns when the location takes no part in the paradigm.
    void checkThreadParadigm(const LocationS& location, OTF2_Paradigm paradigm);
    // The collective type id of one of the reader's thread operations.
    std::int32_t threadCollectiveType(const char* name) const;
    // The sequence index shared by the two records of a create (wait) pair.
    std::int64_t threadOperationIndex(const char* typeName, std::uint64_t sequenceCount);
    // ThreadCreate and ThreadWait: the operation of the pending region.
    OTF2_CallbackCode completeThreadOperation(
        LocationS& location, double time, OTF2_CommRef threadContingent, std::uint64_t sequenceCount, bool create);
    // The record's "ThreadId" attribute as a property of the location.
    void addThreadIdProperty(const LocationS& location, OTF2_AttributeList* attributes);
    // === End of definitions ===================================================
};

// --- Frames (templates) ---------------------------------------------------------

template <typename Handler> OTF2_CallbackCode Otf2Data::definitionCallback(const char* name, Handler&& handler) noexcept
{
    recordName = name;
    recordLocation = undefinedLocation;
    recordTime = -1.0;
    try {
        return handler();
    } catch (const Otf2Exception&) {
        return OTF2_CALLBACK_SUCCESS;
    } catch (...) {
        return keepException();
    }
}

template <typename Handler>
OTF2_CallbackCode Otf2Data::eventCallback(
    const char* name, OTF2_LocationRef location, OTF2_TimeStamp time, Handler&& handler, bool passVirtual) noexcept
{
    recordLocation = location;
    recordName = name;
    if (hasTimeInterval && intervalEnd < time)
        return OTF2_CALLBACK_INTERRUPT;
    try {
        rawTimestamp = time;
        recordTime = convertTime(time);
        try {
            LocationS* state = findLocation(location);
            if (!state) {
                warnInvalidLocation(location, recordTime);
                return OTF2_CALLBACK_SUCCESS;
            }
            ++state->eventsRead;
            if (state->number < 0 && !passVirtual) {
                warnVirtualLocation(location, time);
                return OTF2_CALLBACK_SUCCESS;
            }
            return handler(*state, recordTime);
        } catch (const Otf2Exception&) {
            return OTF2_CALLBACK_SUCCESS;
        }
    } catch (...) {
        return keepException();
    }
}
