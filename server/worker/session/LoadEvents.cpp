// Loading the events of an opened trace on one worker.

#include "worker/session/WorkerSession.h"

#include "worker/session/TraceContextBuilder.h"
#include "worker/store/EventOrdering.h"
#include "worker/store/UniFmt.h"

#include "serialization/CtpError.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Worker {

namespace {

// Status published while loading: reading ends at 0.96, finishing the stores
// takes the rest.
constexpr double loadStartProgress = 0.03;
constexpr double readShare = 0.93;

class LoadFailure {
public:
    // Runs body; the first failure is kept, later ones are dropped.
    template <typename Body> void capture(Body body)
    {
        try {
            body();
        } catch (const Ctp::Error& error) {
            keep(error);
        } catch (const std::exception& error) {
            keep(Ctp::Error(Ctp::Error::ServerException, error.what()));
        } catch (...) {
            keep(Ctp::Error(Ctp::Error::ServerException, "Unknown exception"));
        }
    }

    explicit operator bool() const { return m_error.has_value(); }
    [[noreturn]] void raise() const { throw *m_error; }

private:
    void keep(const Ctp::Error& error)
    {
        if (!m_error)
            m_error = error;
    }

    std::optional<Ctp::Error> m_error;
};

class RunningLoad {
public:
    explicit RunningLoad(std::atomic<bool>& flag)
        : m_flag(flag)
    {
        if (m_flag.exchange(true))
            throw Ctp::Error(Ctp::Error::Unspecified, "A load of this trace is running already.");
    }
    ~RunningLoad() { m_flag.store(false); }
    RunningLoad(const RunningLoad&) = delete;
    RunningLoad& operator=(const RunningLoad&) = delete;

private:
    std::atomic<bool>& m_flag;
};

// Attribute ids seen on a store's records get the store's flag; the string
// ids their values named join the definitions.
template <typename Store> void finishAttributes(Store& store, AttributeDefinitions& definitions, std::uint32_t flag)
{
    for (const std::int32_t id : store.attributeIds())
        definitions.setFlags(id, flag);
    store.attributeIds().clear();
    definitions.addValueLists(store.stringAttributeValues());
    store.stringAttributeValues().clear();
}

constexpr std::uint32_t onMessagesFlag = 4;
constexpr std::uint32_t onIoEventsFlag = 8;

void finishMessages(MessageStore& store, AttributeDefinitions& definitions)
{
    finishAttributes(store, definitions, onMessagesFlag);
    for (auto& [location, messages] : store.locations()) {
        if (!messages.sorted)
            EventOrdering::sortMessages(messages);
        std::deque<std::pair<MessageStore::MessageRecord, std::uint32_t>>().swap(messages.recentRecords);
    }
}

void finishIoEvents(IoEventStore& store, AttributeDefinitions& definitions)
{
    finishAttributes(store, definitions, onIoEventsFlag);
    for (auto& [location, group] : store.groups()) {
        if (group.sorted)
            continue;
        for (auto& [paradigm, list] : group.lists)
            EventOrdering::sortIoEvents(list, group.attributeTables[paradigm]);
    }
}

} // namespace

Stp::LoadEvents::WorkerReply Session::loadEvents(
    const Ctp::LoadEvents::ClientRequest& request, std::uint64_t generation)
{
    const RunningLoad running(m_loadRunning);
    // Whether the reading before this load (an open that read events) was
    // cut short.
    const bool earlierAborted = isAborted();
    m_loadGeneration.store(generation);
    if (!m_traceFormat) {
        releasePeers();
        throw Ctp::Error(
            Ctp::Error::TraceReadFailed, "No trace is open in session " + std::to_string(m_sessionId) + ".");
    }
    // A store holds one load: loading again would file every event twice.
    if (m_eventsLoaded)
        throw Ctp::Error(Ctp::Error::PartialLoadingUnsupported,
            "The events of this trace are loaded already; open the trace again to load another "
            "selection.");
    m_eventsLoaded = true;
    // Aborted between the boss sending it and its start here: this worker
    // reads nothing, but still takes part in the exchange, so that the load
    // ends as a short one on every worker, as when the abort came later.
    const bool abortedBeforeStart = isAborted();
    UniFmt& format = *m_traceFormat;

    bool storedRangeServes = !m_timeIntervalUsed && !earlierAborted && m_traceTimeRange.has_value();
    setLoadStatus(1, loadStartProgress);

    LoadFailure failure;
    failure.capture([&] {
        if (request.startTime != request.stopTime) {
            format.setTimeInterval(request.startTime, request.stopTime);
            m_traceTimeRange = std::make_pair(request.startTime, request.stopTime);
            m_timeIntervalUsed = true;
            storedRangeServes = false;
        }
        std::vector<std::int32_t> excluded;
        for (const std::int32_t location : locationTable().ids()) {
            if (!request.locationSelection.contains(location))
                excluded.push_back(location);
        }
        if (!excluded.empty())
            format.excludeLocations(excluded);

        format.loadSelection()
            = LoadSelection { request.locationSelection, request.stateFilter, request.counterFilter };
        // The state databases leave out the enters of filtered functions.
        definitions().setExcludedFunctions(request.stateFilter);
        if (definitions().allFunctionsExcluded())
            format.disableFunctionEvents();
        // No counter to read when each one is filtered out, or none defined.
        CounterDefinitions& counters = definitionTables().counters;
        counters.setExcluded(request.counterFilter);
        if (counters.allCountersExcluded())
            format.disableCounterEvents();
        if (!request.loadMessages)
            format.disableMessageEvents();
        if (!request.loadIoEvents)
            format.disableIoEvents();
        if (!request.loadCollectiveOperations)
            format.disableCollectiveEvents();

        // A reader reports a failure by throwing. false only says that this
        // worker owns nothing to read (more workers than location groups):
        // its part is complete and empty, and it still takes part in the
        // exchange below, so it must not fail the load.
        if (!abortedBeforeStart)
            format.readEvents();
        setLoadStatus(1, loadStartProgress + readShare);
    });

    // Events read together with the definitions were finished then.
    if (!m_eventsReadWithDefinitions) {
        const bool readOk = !failure;
        failure.capture([&] { finalizeEventReading(readOk, isAborted() ? -1.0 : request.stopTime); });
    }
    if (failure) {
        // The final batches still owed (all of them when the exchange never
        // started), so that no other worker waits for this one.
        format.abandonExchange();
        setLoadStatus(0, loadStatus().second);
        try {
            format.closeEventFiles();
        } catch (...) {
        }
        failure.raise();
    }

    Stp::LoadEvents::WorkerReply reply;
    reply.traceFeatures = traceFeatures();
    reply.context = buildTraceContext(*this);
    reply.warnings = format.warnings();
    if (request.startTime < request.stopTime) {
        reply.context.startTime = request.startTime;
        reply.context.stopTime = request.stopTime;
    } else {
        // Computed anew from the stores unless the stored range still holds.
        if (!storedRangeServes)
            m_traceTimeRange.reset();
        const std::pair<double, double> range = sessionTimeRange();
        reply.context.startTime = range.first;
        reply.context.stopTime = range.second;
    }
    m_traceTimeRange = std::make_pair(reply.context.startTime, reply.context.stopTime);
    format.closeEventFiles();
    return reply;
}

void Session::finalizeEventReading(bool success, double endTime)
{
    UniFmt& format = openTraceFormat();
    format.exchangeAtEndOfReading();
    format.reportPendingMessages();
    if (!success)
        return;
    const double progress = loadStatus().second;
    if (!(progress >= 0.0))
        return;
    finishTraceData(endTime);
}

void Session::finishTraceData(double endTime)
{
    setLoadStatus(1, 0.97);
    definitions().finalize();
    // Open states close at endTime, or just after their location's last
    // event when that is later (an aborted load passes -1).
    stackDatabase().finalize(endTime);
    treeDatabase().finalize(endTime);
    setLoadStatus(1, 0.98);
    AttributeDefinitions& attributes = traceData().attributes;
    finishMessages(messages(), attributes);
    // The records still waiting for their stores, in time order whatever
    // worker read them.
    EventOrdering::orderOwnedRecords(ownedRecords());
    setLoadStatus(1, 0.99);
    finishIoEvents(ioEvents(), attributes);
    setLoadStatus(1, 1.0);
}

void Session::releasePeers() noexcept
{
    for (std::uint32_t worker = 0; worker < m_workerCount; ++worker) {
        if (worker == m_workerRank)
            continue;
        try {
            m_enqueueUnmatchedMessages(worker, m_sessionId, {}, true);
        } catch (...) {
        }
        try {
            m_enqueueEventsToDistribute(worker, m_sessionId, {}, true);
        } catch (...) {
        }
    }
}

} // namespace Worker
