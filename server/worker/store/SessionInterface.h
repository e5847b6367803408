#pragma once

#include "worker/store/CollectiveOperationStore.h"
#include "worker/store/CounterSampleIntake.h"
#include "worker/store/CounterStore.h"
#include "worker/store/IoEventStore.h"
#include "worker/store/MarkerStore.h"
#include "worker/store/MessageStore.h"
#include "worker/store/TraceState.h"
#include "worker/store/UniFmtTypes.h"
#include "worker/store/UnmatchedMessage.h"
#include "worker/store/WorkerDefinitionTables.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

class UniFmt;

namespace Worker {

// Records waiting to go to other workers, by worker index.
using PendingUnmatchedMessages = std::map<std::uint32_t, std::vector<UnmatchedMessage>>;
using PendingEvents = std::map<std::uint32_t, UniFmtTypes::EventsPerWorker>;

// What a trace store needs of the worker session it fills: the worker's
// place among the workers, the shipment of records to other workers, and the
// session's tables and stores. Everything is filled by the reading thread
// and only read by the queries afterwards; the load status alone is shared
// with the status request under its mutex.
class SessionInterface {
public:
    // A shipment leaves when it holds more than this many records, or at
    // the end of reading.
    static constexpr std::size_t shipmentThreshold = 20479;

    SessionInterface();
    virtual ~SessionInterface();
    SessionInterface(const SessionInterface&) = delete;
    SessionInterface& operator=(const SessionInterface&) = delete;

    virtual std::uint32_t workerCount() const = 0;
    virtual std::uint32_t workerRank() const = 0;
    virtual bool isMaster() const = 0;
    // The worker's budget of open files.
    virtual std::uint64_t maxOpenFiles() const = 0;
    virtual bool isAborted() const = 0;
    // Walk pending in ascending worker order and ship every entry that holds
    // more than shipmentThreshold records, or every entry (empty ones too)
    // when last is set; a shipped entry is left empty, the map keeps it.
    virtual void sendUnmatchedMessages(PendingUnmatchedMessages& pending, bool last) = 0;
    virtual void sendEventsToDistribute(PendingEvents& pending, bool last) = 0;
    // The reader that fills the session, once it has one.
    virtual UniFmt* traceFormat() const { return nullptr; }

    // --- The per-trace state and the session's stores ---------------------
    TraceState& state() { return m_state; }
    const TraceState& state() const { return m_state; }
    WorkerTraceData& traceData() { return m_state.trace; }
    LocationTable& locationTable() { return m_state.trace.locations; }
    const LocationTable& locationTable() const { return m_state.trace.locations; }
    StateDefinitions& definitions() { return m_state.definitions; }
    SourceCodeLocationTable& sourceCodeLocations() { return m_state.sourceCodeLocations; }
    TdbStateStack& stackDatabase() { return m_state.stack; }
    TdbStateTree& treeDatabase() { return m_state.tree; }
    // The form that answers state queries: the tree once the trace has
    // defined a calling context.
    TdbState& stateDatabase();
    bool usesTreeForm() const { return m_useTreeForm; }
    void setUseTreeForm() { m_useTreeForm = true; }

    // Merges into the location's properties; a new value replaces an old one.
    void mergeLocationProperties(std::int32_t location, const UniFmtTypes::PropertyMap& properties);
    const AttributeList* locationProperties(std::int32_t location) const;

    MarkerStore& markers() { return m_markers; }
    const MarkerStore& markers() const { return m_markers; }
    CollectiveOperationStore& collectiveOperations() { return m_collectiveOperations; }
    const CollectiveOperationStore& collectiveOperations() const { return m_collectiveOperations; }
    MessageStore& messages() { return m_messages; }
    const MessageStore& messages() const { return m_messages; }
    IoEventStore& ioEvents() { return m_ioEvents; }
    const IoEventStore& ioEvents() const { return m_ioEvents; }

    // The counter curves of this worker's samples, built from the owned
    // counter samples at the end of reading; what counter queries read.
    CounterStore& counters() { return m_counters; }
    const CounterStore& counters() const { return m_counters; }

    // The owned counter samples until the end of reading, when the counter
    // store takes them.
    CounterSampleIntake& counterSamples() { return m_counterSamples; }
    const CounterSampleIntake& counterSamples() const { return m_counterSamples; }

    // Owned records whose stores the session does not hold yet (location
    // group properties), in arrival order; those stores take them over.
    UniFmtTypes::EventsPerWorker& ownedRecords() { return m_ownedRecords; }
    const UniFmtTypes::EventsPerWorker& ownedRecords() const { return m_ownedRecords; }

    // The definition tables the trace context is built from.
    WorkerDefinitionTables& definitionTables() { return m_definitionTables; }
    const WorkerDefinitionTables& definitionTables() const { return m_definitionTables; }
    // The time range the reader gave; else the span of the records kept
    // here, which is fixed from then on; (-1.0, -1.0) while nothing has a
    // time and nothing is fixed.
    std::pair<double, double> traceTimeRange();
    Ctp::Context::EventCounts eventCounts() const;
    void setTraceVersion(std::uint8_t major, std::uint8_t minor, std::uint8_t sub);
    // The reader's feature numbers, and for calling-context traces 1 when
    // enter or leave events and 2 when samples were recorded.
    std::set<std::int32_t> traceFeatures() const;

    // The ids of the locations this worker owns, in the order it learnt them.
    std::vector<std::int32_t>& ownLocations() { return m_ownLocations; }
    const std::vector<std::int32_t>& ownLocations() const { return m_ownLocations; }

    // --- Load status ------------------------------------------------------
    void setLoadStatus(std::int32_t state, double progress);
    void setLoadProgress(double progress);
    std::pair<std::int32_t, double> loadStatus() const;

private:
    TraceState m_state;
    bool m_useTreeForm = false;
    std::vector<std::int32_t> m_ownLocations;
    MarkerStore m_markers;
    CollectiveOperationStore m_collectiveOperations;
    // After m_state: both read its attribute definitions.
    MessageStore m_messages { m_state.trace.attributes };
    IoEventStore m_ioEvents { m_state.trace.attributes };
    UniFmtTypes::EventsPerWorker m_ownedRecords;
    CounterSampleIntake m_counterSamples;
    CounterStore m_counters;
    WorkerDefinitionTables m_definitionTables;
    mutable std::mutex m_statusMutex;
    std::int32_t m_loadState = 0;
    double m_loadProgress = 0.0;
};

} // namespace Worker
