#include "worker/store/UniFmt.h"

#include "worker/statedb/StateEventRecord.h"
#include "worker/statedb/TdbState.h"
#include "worker/store/EventOrdering.h"
#include "worker/store/WarningTableUpdate.h"

#include "serialization/CtpError.h"

#include <chrono>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

const std::string& markerLimitMessage()
{
    static const std::string message
        = "The number of marker events exceeds the internal threshold of " + std::to_string(MarkerStore::maxMarkers);
    return message;
}

template <typename List> void fileOwned(List& to, typename List::value_type&& record)
{
    to.push_back(std::move(record));
}

} // namespace

UniFmt::UniFmt(std::string traceFileName, Worker::SessionInterface* session)
    : m_traceFileName(std::move(traceFileName))
    , m_session(session)
{
    if (!m_session)
        throw std::invalid_argument("A trace store needs a worker session.");
}

UniFmt::~UniFmt() = default;

std::vector<char> UniFmt::takeSharedData(bool& complete)
{
    (void)complete;
    return {};
}

void UniFmt::setSharedData(std::vector<char> data, bool complete)
{
    (void)data;
    (void)complete;
}

// ------------------------------------------------------------------ ownership

std::uint32_t UniFmt::workerOfLocation(std::int32_t location) const
{
    return ownerOf(location);
}

std::uint32_t UniFmt::ownerOf(std::int32_t location) const
{
    return m_ownerRule.ownerOf(location, m_session->workerCount());
}

bool UniFmt::ownsLocation(std::int32_t location) const
{
    return workerOfLocation(location) == m_session->workerRank();
}

bool UniFmt::setOwnerKey(std::int32_t location, std::int32_t key)
{
    if (m_ownerKeysFixed)
        throw std::logic_error("Owner keys are fixed once ownership has been decided.");
    if (m_ownerRule.setKey(location, key))
        return true;
    recordGlobalWarning(PropertyRedefined,
        "Location group redefined: location " + std::to_string(location) + " keeps group "
            + std::to_string(m_ownerRule.keyOf(location)) + ", not " + std::to_string(key));
    return false;
}

void UniFmt::finishDefinitions()
{
    fixOwnerKeys();
    std::vector<std::int32_t>& own = m_session->ownLocations();
    own.clear();
    const std::uint32_t rank = m_session->workerRank();
    for (const std::int32_t location : m_session->locationTable().ids()) {
        if (workerOfLocation(location) == rank)
            own.push_back(location);
    }
}

std::uint32_t UniFmt::eventOwner(std::int32_t location)
{
    fixOwnerKeys();
    // Asked for every event, and fixed from here on: remembered per id.
    // Location ids are small and dense; a stray large one is not kept.
    constexpr std::int32_t rememberedIds = 1 << 20;
    constexpr std::uint32_t unknown = std::numeric_limits<std::uint32_t>::max();
    if (location < 0 || location >= rememberedIds)
        return workerOfLocation(location);
    const auto index = static_cast<std::size_t>(location);
    if (index >= m_eventOwners.size())
        m_eventOwners.resize(index + 1, unknown);
    std::uint32_t& owner = m_eventOwners[index];
    if (owner == unknown)
        owner = workerOfLocation(location);
    return owner;
}

UniFmtTypes::EventsPerWorker& UniFmt::outgoingFor(std::uint32_t worker)
{
    return m_outgoingEvents[worker];
}

void UniFmt::checkReceivedOwner(std::uint32_t owner, std::int32_t location) const
{
    if (owner != m_session->workerRank())
        throw std::logic_error("Worker " + std::to_string(m_session->workerRank()) + " received a record of location "
            + std::to_string(location) + ", which it does not own: the workers' owner keys differ.");
}

// --------------------------------------------------------------- definitions

void UniFmt::createStateParts(std::int32_t location)
{
    m_session->stackDatabase().findOrCreateLocation(location);
    m_session->treeDatabase().findOrCreateLocation(location);
}

void UniFmt::defineLocation(std::int32_t location, std::string name)
{
    LocationTable& table = m_session->locationTable();
    table.entry(table.indexOf(location)).name = std::move(name);
    createStateParts(location);
}

void UniFmt::setLocationType(std::int32_t location, std::int32_t type)
{
    LocationTable& table = m_session->locationTable();
    table.entry(table.indexOf(location)).type = type;
    createStateParts(location);
}

void UniFmt::setLocationParent(std::int32_t location, std::int32_t parent)
{
    LocationTable& table = m_session->locationTable();
    table.entry(table.indexOf(location)).parent = parent;
    createStateParts(location);
}

void UniFmt::setLocationRepresentative(std::int32_t location, std::int32_t representative)
{
    m_session->locationTable().setRepresentative(location, representative);
    createStateParts(location);
}

void UniFmt::defineFunction(std::int32_t id, FunctionDefinition definition)
{
    m_session->definitions().defineFunction(id, std::move(definition));
}

void UniFmt::defineCallingContext(
    std::int32_t id, std::int32_t function, std::int32_t parent, bool sample, std::int32_t sourceCodeLocation)
{
    m_session->setUseTreeForm();
    m_session->definitions().defineCallingContext(id, function, parent, sample ? 1 : 0, sourceCodeLocation);
}

void UniFmt::setCallingContextProperties(std::int32_t id, const UniFmtTypes::PropertyMap& properties)
{
    m_session->definitions().setCallingContextProperties(id, properties);
}

void UniFmt::defineSourceCodeLocation(std::int32_t id, std::int32_t file, std::int32_t line)
{
    m_session->sourceCodeLocations().defineSourceCodeLocation(id, file, line);
    m_session->definitionTables().sourceCodeLocations.sourceCodeLocations[id] = { file, line };
}

void UniFmt::addLocationProperties(UniFmtTypes::LocationProperties record)
{
    fixOwnerKeys();
    const std::uint32_t owner = ownerOf(record.location);
    if (owner != m_session->workerRank()) {
        outgoingFor(owner).locationProperties.push_back(std::move(record));
        return;
    }
    fileLocationProperties(record);
}

void UniFmt::fileLocationProperties(UniFmtTypes::LocationProperties& record)
{
    // Properties of a location nobody has defined yet are dropped.
    if (!record.properties.empty() && m_session->locationTable().contains(record.location))
        m_session->mergeLocationProperties(record.location, record.properties);
    createStateParts(record.location);
}

// -------------------------------------------------------------------- events

std::uint64_t UniFmt::fileStackStateEvent(UniFmtTypes::StackStateEvent& event)
{
    StateEventRecord record { event.location, event.time, event.function, event.sourceCodeLocation,
        std::move(event.attributes) };
    TdbStateStack& stack = m_session->stackDatabase();
    return event.isLeave() ? stack.addLeaveEvent(record) : stack.addEnterEvent(record);
}

std::uint64_t UniFmt::fileTreeStateEvent(UniFmtTypes::TreeStateEvent& event)
{
    StateEventRecord record { event.location, event.time, event.callingContext, event.kind,
        std::move(event.attributes) };
    return m_session->treeDatabase().addStateEvent(record);
}

void UniFmt::addStateAttributes(UniFmtTypes::StateAttributes record)
{
    const std::uint32_t owner = eventOwner(record.location);
    if (owner != m_session->workerRank()) {
        outgoingFor(owner).stateAttributes.push_back(std::move(record));
        return;
    }
    fileStateAttributes(record);
}

void UniFmt::fileStateAttributes(const UniFmtTypes::StateAttributes& record)
{
    m_session->stateDatabase().addEventAttributes(
        EventAttributesRecord { record.location, record.eventNumber, record.attributes });
}

void UniFmt::addLocationGroupProperties(UniFmtTypes::LocationGroupProperties record)
{
    fixOwnerKeys();
    const std::uint32_t owner = ownerOf(record.locationGroup);
    if (owner != m_session->workerRank()) {
        outgoingFor(owner).locationGroupProperties.push_back(std::move(record));
        return;
    }
    fileOwned(m_session->ownedRecords().locationGroupProperties, std::move(record));
}

void UniFmt::addCounterSample(UniFmtTypes::CounterSample sample)
{
    if (!m_loadCounters)
        return;
    const std::uint32_t owner = eventOwner(sample.location);
    if (owner != m_session->workerRank()) {
        outgoingFor(owner).counterSamples.push_back(std::move(sample));
        return;
    }
    if (m_loadSelection.filtersCounter(sample.counter))
        return;
    m_session->counterSamples().add(sample);
}

void UniFmt::addCollectiveOperationEvent(UniFmtTypes::CollectiveOperationEvent& event)
{
    if (!m_loadCollectiveOperations)
        return;
    // Numbered where it is read, before ownership is decided.
    if (event.sequence == UniFmtTypes::CollectiveOperationEvent::unnumbered) {
        std::int64_t& next = m_collectiveCounters[{ event.process, event.communicator }];
        event.sequence = next++;
    }
    fixOwnerKeys();
    const std::uint32_t owner = ownerOf(event.location);
    if (owner != m_session->workerRank()) {
        outgoingFor(owner).collectiveOperations.push_back(event);
        return;
    }
    fileCollectiveOperation(event);
}

void UniFmt::fileCollectiveOperation(const UniFmtTypes::CollectiveOperationEvent& event)
{
    m_session->collectiveOperations().addOperation(event);
}

void UniFmt::setCollectiveSequenceStart(std::int32_t process, std::int32_t communicator, std::int64_t next)
{
    if (!m_collectiveCounters.try_emplace({ process, communicator }, next).second)
        recordWarning(PropertyRedefined, std::string(), 1, 0.0);
}

void UniFmt::addMarkerEvent(std::int32_t scope, std::int32_t marker, std::string text, double time, double duration)
{
    if (!m_session->markers().add(time, duration, scope, marker, std::move(text)))
        recordWarning(EventIgnored, markerLimitMessage(), 1, time);
}

void UniFmt::queueUnmatchedMessage(Worker::UnmatchedMessage half)
{
    const std::uint32_t owner = eventOwner(half.sender);
    if (owner == m_session->workerRank())
        throw std::logic_error("A receive half whose sender this worker owns is matched here, not shipped.");
    m_outgoingUnmatchedMessages[owner].push_back(std::move(half));
}

// ------------------------------------------------------------------ warnings

void UniFmt::recordWarning(std::int32_t type, std::string message, std::uint64_t count, double time)
{
    warnings::addMessage(m_warnings, type, std::move(message), count, time);
}

void UniFmt::recordGlobalWarning(std::int32_t type, std::string message)
{
    if (m_session->isMaster())
        recordWarning(type, std::move(message), 1, -1.0);
}

// ------------------------------------------------------------------ exchange

UniFmt::ForwardedLocationState& UniFmt::forwardedLocationState(std::int32_t location)
{
    return m_forwardedLocations[location];
}

void UniFmt::exchangeDuringReading()
{
    m_session->sendUnmatchedMessages(m_outgoingUnmatchedMessages, false);
    // Messages completed here whose sender another worker owns leave with
    // the events.
    matchReceivedUnmatchedMessages();
    m_session->sendEventsToDistribute(m_outgoingEvents, false);
    applyReceivedEvents();
}

void UniFmt::ensureEntriesForEveryWorker()
{
    const std::uint32_t count = m_session->workerCount();
    const std::uint32_t rank = m_session->workerRank();
    for (std::uint32_t worker = 0; worker < count; ++worker) {
        if (worker == rank)
            continue;
        m_outgoingUnmatchedMessages.try_emplace(worker);
        m_outgoingEvents.try_emplace(worker);
    }
}

void UniFmt::exchangeAtEndOfReading()
{
    if (m_unmatchedMessagesFinished || m_eventsFinished)
        throw std::logic_error("The trace store has exchanged its records already.");
    ensureEntriesForEveryWorker();
    const std::uint64_t senders = m_session->workerCount();
    // An abort cuts every worker's reading short, and each worker then sends
    // its final batches (from here, or from abandonExchange or releasePeers
    // when its load fails or never starts), so the shorter load still
    // completes. Only a peer that sends nothing for a while after the abort
    // (one that never runs this load) makes the wait give up.
    std::optional<std::chrono::steady_clock::time_point> abortSeen;
    const auto aborted = [this, &abortSeen] {
        if (!m_session->isAborted())
            return false;
        const auto now = std::chrono::steady_clock::now();
        if (!abortSeen)
            abortSeen = now;
        return now - *abortSeen >= TraceStoreExchange::abortGracePeriod;
    };

    // Marked first: a failure part-way leaves the final batches to
    // abandonExchange, which sends only those that are still owed.
    m_unmatchedMessagesFinished = true;
    for (auto& [worker, halves] : m_outgoingUnmatchedMessages) {
        Worker::PendingUnmatchedMessages one;
        one.emplace(worker, std::move(halves));
        halves = {};
        m_session->sendUnmatchedMessages(one, true);
        m_finalHalvesSent.insert(worker);
    }
    if (!m_exchange.waitForUnmatchedMessageSenders(senders, aborted)) {
        abandonExchange();
        throw Ctp::Error(Ctp::Error::Unspecified, "The load was aborted.");
    }
    // Matched messages of other workers' senders leave with the final events.
    matchReceivedUnmatchedMessages();

    m_eventsFinished = true;
    for (auto& [worker, events] : m_outgoingEvents) {
        Worker::PendingEvents one;
        one.emplace(worker, std::move(events));
        events.clear();
        m_session->sendEventsToDistribute(one, true);
        m_finalEventsSent.insert(worker);
    }
    if (!m_exchange.waitForEventSenders(senders, aborted)) {
        abandonExchange();
        throw Ctp::Error(Ctp::Error::Unspecified, "The load was aborted.");
    }
    applyReceivedEvents();
    buildCounterStore();
}

Worker::CounterStore& UniFmt::counterStore()
{
    return m_session->counters();
}

const Worker::CounterStore& UniFmt::counterStore() const
{
    return m_session->counters();
}

void UniFmt::buildCounterStore()
{
    Worker::CounterStore& store = m_session->counters();
    store.clearSamples();
    for (const auto& [id, counter] : m_session->definitionTables().counters.counters())
        store.defineCounter(id, counter.group, counter.name, counter.unit, counter.accumulated, counter.timing);
    store.setExcluded(m_loadSelection.counterFilter);
    if (!m_loadCounters)
        return;
    EventOrdering::orderOwnedRecords(m_session->ownedRecords());
    // Put in time order there: relative samples add up, and forwarded
    // samples arrive later than the worker's own.
    m_session->counterSamples().fileInto(store);
}

void UniFmt::abandonExchange() noexcept
{
    m_unmatchedMessagesFinished = true;
    m_eventsFinished = true;
    std::uint32_t count = 1;
    std::uint32_t rank = 0;
    try {
        count = m_session->workerCount();
        rank = m_session->workerRank();
    } catch (...) {
        return;
    }
    for (std::uint32_t worker = 0; worker < count; ++worker) {
        if (worker == rank)
            continue;
        try {
            if (!m_finalHalvesSent.contains(worker)) {
                m_finalHalvesSent.insert(worker);
                Worker::PendingUnmatchedMessages one;
                one.emplace(worker, std::vector<Worker::UnmatchedMessage> {});
                m_session->sendUnmatchedMessages(one, true);
            }
        } catch (...) {
            // That worker is gone or failed itself; nobody waits there.
        }
        try {
            if (!m_finalEventsSent.contains(worker)) {
                m_finalEventsSent.insert(worker);
                Worker::PendingEvents one;
                one.emplace(worker, UniFmtTypes::EventsPerWorker {});
                m_session->sendEventsToDistribute(one, true);
            }
        } catch (...) {
        }
    }
    m_outgoingUnmatchedMessages.clear();
    m_outgoingEvents.clear();
}

bool UniFmt::readEventsAndExchange()
{
    try {
        const bool read = readEvents();
        exchangeAtEndOfReading();
        return read;
    } catch (...) {
        abandonExchange();
        throw;
    }
}

void UniFmt::applyReceivedEvents()
{
    // Taken out under the lock and filed outside it, so that a batch
    // arriving meanwhile is never held up by the filing.
    UniFmtTypes::EventsPerWorker received = m_exchange.takeReceivedEvents();
    if (received.empty())
        return;

    for (UniFmtTypes::LocationProperties& record : received.locationProperties) {
        checkReceivedOwner(ownerOf(record.location), record.location);
        fileLocationProperties(record);
    }
    for (UniFmtTypes::LocationGroupProperties& record : received.locationGroupProperties) {
        checkReceivedOwner(ownerOf(record.locationGroup), record.locationGroup);
        fileOwned(m_session->ownedRecords().locationGroupProperties, std::move(record));
    }
    if (m_loadFunctionEvents) {
        for (UniFmtTypes::StackStateEvent& event : received.stackStateEvents) {
            checkReceivedOwner(workerOfLocation(event.location), event.location);
            fileStackStateEvent(event);
        }
        for (UniFmtTypes::TreeStateEvent& event : received.treeStateEvents) {
            checkReceivedOwner(workerOfLocation(event.location), event.location);
            fileTreeStateEvent(event);
        }
    }
    for (const UniFmtTypes::StateAttributes& record : received.stateAttributes) {
        checkReceivedOwner(workerOfLocation(record.location), record.location);
        fileStateAttributes(record);
    }
    if (m_loadCounters) {
        for (UniFmtTypes::CounterSample& sample : received.counterSamples) {
            checkReceivedOwner(workerOfLocation(sample.location), sample.location);
            if (m_loadSelection.filtersCounter(sample.counter))
                continue;
            m_session->counterSamples().add(sample);
        }
    }
    if (m_loadCollectiveOperations) {
        for (const UniFmtTypes::CollectiveOperationEvent& event : received.collectiveOperations) {
            checkReceivedOwner(ownerOf(event.location), event.location);
            fileCollectiveOperation(event);
        }
    }
    if (m_loadIoEvents) {
        for (UniFmtTypes::IoEvent& event : received.ioEvents) {
            checkReceivedOwner(workerOfLocation(event.location), event.location);
            fileIoEvent(event);
        }
    }
    if (m_loadMessages) {
        for (UniFmtTypes::MessageData& message : received.messages) {
            checkReceivedOwner(workerOfLocation(message.origin.location), message.origin.location);
            fileMessage(message);
        }
    }
}
