#include "server/worker/TraceStoreTestSupport.h"

#include "worker/session/DummySession.h"
#include "worker/statedb/TdbState.h"

#include "serialization/CtpError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using tracestoretest::NullReader;
using tracestoretest::recordingSession;
using tracestoretest::Shipments;

// A location owned by the given worker of count (by the rule, without keys).
std::int32_t locationOwnedBy(std::uint32_t worker, std::uint32_t count, std::int32_t from = 0)
{
    OwnerRule rule;
    for (std::int32_t id = from;; ++id) {
        if (rule.ownerOf(id, count) == worker)
            return id;
    }
}

UniFmtTypes::StackStateEvent enter(std::int32_t location, double time, std::int32_t function)
{
    UniFmtTypes::StackStateEvent event;
    event.location = location;
    event.time = time;
    event.function = function;
    return event;
}

UniFmtTypes::StackStateEvent leave(std::int32_t location, double time)
{
    return enter(location, time, UniFmtTypes::StackStateEvent::leaveFunction);
}

TEST(TraceStoreTest, DefinitionsReachTheSessionsTables)
{
    Shipments shipments;
    auto session = recordingSession(1, 0, shipments);
    NullReader store(session.get());

    store.defineLocation(7, "Master thread");
    store.setLocationType(7, 2);
    store.setLocationParent(7, 3);
    store.setLocationRepresentative(9, 7);
    store.defineFunction(1, FunctionDefinition { "main", "main", -1, -1 });
    store.defineSourceCodeLocation(4, 2, 120);
    store.finishDefinitions();

    const LocationTable& table = session->locationTable();
    const LocationEntry& entry = table.entry(*table.find(7));
    EXPECT_EQ(entry.name, "Master thread");
    EXPECT_EQ(entry.type, 2);
    EXPECT_EQ(entry.parent, 3);
    EXPECT_EQ(table.entry(*table.find(9)).representative, 7);
    // Both state database forms hold parts for the defined locations.
    EXPECT_NE(session->stackDatabase().checkedLocationIndex(7), nullptr);
    EXPECT_NE(session->treeDatabase().checkedLocationIndex(7), nullptr);
    EXPECT_EQ(session->definitions().function(1).name, "main");
    ASSERT_TRUE(session->sourceCodeLocations().location(4));
    EXPECT_EQ(session->sourceCodeLocations().location(4)->line, 120);
    EXPECT_FALSE(session->usesTreeForm());
    EXPECT_EQ(&session->stateDatabase(), &session->stackDatabase());
    EXPECT_EQ(session->ownLocations(), (std::vector<std::int32_t> { 7, 9 }));

    store.defineCallingContext(0, 1, -1, false, -1);
    EXPECT_TRUE(session->usesTreeForm());
    EXPECT_EQ(&session->stateDatabase(), &session->treeDatabase());
    EXPECT_TRUE(session->definitions().hasContext(0));
}

TEST(TraceStoreTest, LocationPropertiesBeforeTheLocationIsKnownAreDropped)
{
    Shipments shipments;
    auto session = recordingSession(1, 0, shipments);
    NullReader store(session.get());

    store.addLocationProperties({ 5, { { 1, 2.0 } } });
    EXPECT_EQ(session->locationProperties(5), nullptr);
    // ... but the location is created by the step that follows.
    EXPECT_TRUE(session->locationTable().contains(5));

    store.addLocationProperties({ 5, { { 1, 3.0 }, { 2, 4.0 } } });
    ASSERT_NE(session->locationProperties(5), nullptr);
    EXPECT_EQ(*session->locationProperties(5), (AttributeList { { 1, 3.0 }, { 2, 4.0 } }));
}

TEST(TraceStoreTest, CollectiveOperationsAreNumberedPerProcessAndCommunicator)
{
    Shipments shipments;
    auto session = recordingSession(1, 0, shipments);
    NullReader store(session.get());

    auto operation = [](std::int32_t process, std::int32_t communicator) {
        UniFmtTypes::CollectiveOperationEvent event;
        event.process = process;
        event.location = process;
        event.communicator = communicator;
        event.type = 1;
        event.startTime = 1.0;
        event.endTime = 2.0;
        return event;
    };
    auto a = operation(3, 5);
    auto b = operation(3, 5);
    auto c = operation(3, 6);
    store.addCollectiveOperationEvent(a);
    store.addCollectiveOperationEvent(b);
    store.addCollectiveOperationEvent(c);
    EXPECT_EQ(a.sequence, 0);
    EXPECT_EQ(b.sequence, 1);
    EXPECT_EQ(c.sequence, 0);

    NullReader fresh(session.get());
    fresh.setCollectiveSequenceStart(3, 5, 40);
    fresh.setCollectiveSequenceStart(3, 5, 90);
    auto d = operation(3, 5);
    auto e = operation(3, 5);
    fresh.addCollectiveOperationEvent(d);
    fresh.addCollectiveOperationEvent(e);
    EXPECT_EQ(d.sequence, 40);
    EXPECT_EQ(e.sequence, 41);
    EXPECT_EQ(fresh.warnings().at(UniFmt::PropertyRedefined).at("").count, 1u);

    const CollectiveOperationStore& collectives = session->collectiveOperations();
    EXPECT_EQ(collectives.operationCount(), 5u);
    // One description, stored once for the location.
    EXPECT_EQ(collectives.find(3)->descriptors.size(), 2u);
    EXPECT_EQ(collectives.communicators(), (std::set<std::int32_t> { 5, 6 }));

    NullReader off(session.get());
    off.disableCollectiveEvents();
    auto ignored = operation(3, 5);
    off.addCollectiveOperationEvent(ignored);
    EXPECT_EQ(ignored.sequence, -1);
    EXPECT_EQ(collectives.operationCount(), 5u);
}

TEST(TraceStoreTest, TheHundredAndTwentyNinthMarkerIsRefusedWithAWarning)
{
    Shipments shipments;
    auto session = recordingSession(1, 0, shipments);
    NullReader store(session.get());
    for (int i = 0; i < 130; ++i)
        store.addMarkerEvent(-1, 2, "marker " + std::to_string(i), 100.0 + i, 1.0);

    const auto& markers = session->markers().markers();
    ASSERT_EQ(markers.size(), 128u);
    EXPECT_EQ(markers.back().text, "marker 127");
    EXPECT_EQ(markers.front(), (UniFmtTypes::MarkerEvent { 100.0, 1.0, -1, 2, "marker 0" }));

    const WarningEntry& entry = store.warnings().at(UniFmt::EventIgnored).at("");
    EXPECT_EQ(entry.count, 2u);
    ASSERT_EQ(entry.details.size(), 2u);
    EXPECT_EQ(entry.details.begin()->timestamp, 228.0);
    EXPECT_EQ(entry.details.begin()->description, "The number of marker events exceeds the internal threshold of 128");
}

TEST(TraceStoreTest, GlobalWarningsAreRecordedByTheMasterOnly)
{
    Shipments shipments;
    auto first = recordingSession(4, 0, shipments);
    auto second = recordingSession(4, 1, shipments);
    NullReader onFirst(first.get());
    NullReader onSecond(second.get());
    onFirst.recordGlobalWarning(12, "Version: 3.0");
    onSecond.recordGlobalWarning(12, "Version: 3.0");
    EXPECT_TRUE(onSecond.warnings().empty());
    const WarningEntry& entry = onFirst.warnings().at(12).at("Version");
    EXPECT_EQ(entry.count, 1u);
    EXPECT_EQ(entry.details.begin()->timestamp, -1.0);

    Worker::DummySession alone(nullptr);
    NullReader onDummy(&alone);
    onDummy.recordGlobalWarning(12, "Version: 3.0");
    EXPECT_EQ(onDummy.warnings().at(12).at("Version").count, 1u);
}

TEST(TraceStoreTest, OwnerKeysAreFixedOnceAnEventIsOwnedAndKeepTheFirstKey)
{
    Shipments shipments;
    auto session = recordingSession(4, 0, shipments);
    NullReader store(session.get());
    EXPECT_TRUE(store.setOwnerKey(10, 500));
    EXPECT_TRUE(store.setOwnerKey(11, 500));
    EXPECT_FALSE(store.setOwnerKey(10, 501));
    EXPECT_EQ(store.ownerRule().keyOf(10), 500);
    EXPECT_EQ(store.ownerOf(10), store.ownerOf(11));
    EXPECT_EQ(store.warnings().at(UniFmt::PropertyRedefined).at("Location group redefined").count, 1u);

    store.addStackStateEvent(enter(10, 1.0, 1));
    EXPECT_TRUE(store.ownerKeysFixed());
    EXPECT_THROW(store.setOwnerKey(12, 500), std::logic_error);
}

TEST(TraceStoreTest, RecordsOfForeignLocationsAreQueuedForTheirOwner)
{
    const std::uint32_t workers = 4;
    const std::uint32_t rank = 1;
    Shipments shipments;
    auto session = recordingSession(workers, rank, shipments);
    NullReader store(session.get());
    const std::int32_t own = locationOwnedBy(rank, workers);
    const std::int32_t foreign = locationOwnedBy(3, workers);
    store.defineLocation(own, "own");
    store.defineLocation(foreign, "foreign");
    store.defineFunction(1, FunctionDefinition { "f", "f", -1, -1 });
    store.finishDefinitions();
    EXPECT_EQ(session->ownLocations(), (std::vector<std::int32_t> { own }));

    EXPECT_NE(store.addStackStateEvent(enter(own, 1.0, 1)), TdbState::notRecorded);
    // Numbered as the owner's database will number it (after its initial event).
    EXPECT_EQ(store.addStackStateEvent(enter(foreign, 1.0, 1)), 1u);
    store.addStackStateEvent(leave(foreign, 2.0));
    store.addCounterSample({ foreign, 1.5, 3, 7.0, true });
    store.addCounterSample({ own, 1.5, 3, 8.0, true });
    UniFmtTypes::MessageData message;
    message.origin.location = foreign;
    message.destination.location = own;
    store.addMessage(message);
    store.addLocationProperties({ foreign, { { 1, 1.0 } } });
    store.queueUnmatchedMessage(Worker::UnmatchedMessage::fromReceive(foreign, own, 3.0, 0, 1, 8, -1));
    EXPECT_THROW(store.queueUnmatchedMessage(Worker::UnmatchedMessage::fromReceive(own, foreign, 3.0, 0, 1, 8, -1)),
        std::logic_error);

    const UniFmtTypes::EventsPerWorker& queued = store.outgoingEvents().at(3);
    EXPECT_EQ(queued.stackStateEvents.size(), 2u);
    EXPECT_EQ(queued.counterSamples.size(), 1u);
    EXPECT_EQ(queued.messages.size(), 1u);
    EXPECT_EQ(queued.locationProperties.size(), 1u);
    EXPECT_EQ(queued.size(), 5u);
    EXPECT_EQ(store.outgoingUnmatchedMessages().at(3).size(), 1u);
    EXPECT_EQ(store.outgoingEvents().size(), 1u);
    // The own sample stays here; no foreign event reached the database.
    EXPECT_EQ(session->counterSamples().sampleCount(), 1u);
    EXPECT_EQ(session->stackDatabase().checkedLocationIndex(foreign)->eventCount(), 1u);
    EXPECT_EQ(session->stackDatabase().checkedLocationIndex(own)->eventCount(), 2u);
    EXPECT_TRUE(shipments.events.empty());
}

TEST(TraceStoreTest, SwitchedOffEventClassesAreNeitherKeptNorQueued)
{
    Shipments shipments;
    auto session = recordingSession(2, 0, shipments);
    NullReader store(session.get());
    const std::int32_t foreign = locationOwnedBy(1, 2);
    store.disableFunctionEvents();
    store.disableCounterEvents();
    store.disableMessageEvents();
    store.disableIoEvents();
    EXPECT_FALSE(store.loadsMessageEvents());
    EXPECT_FALSE(store.loadsIoEvents());
    EXPECT_TRUE(store.loadsCollectiveEvents());
    store.addStackStateEvent(enter(foreign, 1.0, 1));
    store.addCounterSample({ foreign, 1.0, 1, 1.0, false });
    UniFmtTypes::IoEvent io;
    io.location = foreign;
    store.addIoEvent(io);
    EXPECT_TRUE(store.outgoingEvents().empty());
}

TEST(TraceStoreTest, ADefaultStoreLoadsEveryClassAndSharesNothing)
{
    Shipments shipments;
    auto session = recordingSession(2, 0, shipments);
    NullReader store(session.get());
    EXPECT_TRUE(store.loadsFunctionEvents());
    EXPECT_TRUE(store.loadsMessageEvents());
    EXPECT_TRUE(store.loadsIoEvents());
    EXPECT_TRUE(store.loadsCollectiveEvents());
    EXPECT_TRUE(store.loadsCounterEvents());

    bool complete = false;
    EXPECT_TRUE(store.takeSharedData(complete).empty());
    EXPECT_FALSE(complete);
    store.setSharedData({ 'x', 'y' }, true);
    EXPECT_TRUE(store.takeSharedData(complete).empty());
}

TEST(TraceStoreTest, AReceivedRecordOfAForeignLocationIsRefusedNotLost)
{
    Shipments shipments;
    auto session = recordingSession(2, 0, shipments);
    NullReader store(session.get());
    const std::int32_t own = locationOwnedBy(0, 2);
    const std::int32_t foreign = locationOwnedBy(1, 2);

    UniFmtTypes::EventsPerWorker batch;
    batch.stackStateEvents.push_back(enter(own, 1.0, 1));
    batch.counterSamples.push_back({ own, 2.0, 1, 1.0, false });
    store.exchange().receiveEvents(std::move(batch), false);
    store.applyReceivedEvents();
    EXPECT_EQ(session->stackDatabase().checkedLocationIndex(own)->eventCount(), 2u);
    EXPECT_EQ(session->counterSamples().sampleCount(), 1u);

    UniFmtTypes::EventsPerWorker wrong;
    wrong.stackStateEvents.push_back(enter(foreign, 1.0, 1));
    store.exchange().receiveEvents(std::move(wrong), false);
    EXPECT_THROW(store.applyReceivedEvents(), std::logic_error);
}

TEST(TraceStoreTest, ASingleWorkerExchangesWithNobodyAndReturnsAtOnce)
{
    Shipments shipments;
    auto session = recordingSession(1, 0, shipments);
    NullReader store(session.get());
    store.readBody = [](UniFmt& self) {
        self.addStackStateEvent(enter(3, 1.0, 1));
        self.addStackStateEvent(leave(3, 2.0));
        return true;
    };
    EXPECT_TRUE(store.readEventsAndExchange());
    EXPECT_TRUE(shipments.events.empty());
    EXPECT_TRUE(shipments.halves.empty());
    EXPECT_EQ(session->stackDatabase().checkedLocationIndex(3)->eventCount(), 3u);
    EXPECT_THROW(store.exchangeAtEndOfReading(), std::logic_error);
}

TEST(TraceStoreTest, TheEndOfReadingShipsOneFinalBatchOfEachKindToEveryOtherWorker)
{
    const std::uint32_t workers = 4;
    Shipments shipments;
    auto session = recordingSession(workers, 2, shipments);
    NullReader store(session.get());
    const std::int32_t foreign = locationOwnedBy(0, workers);
    store.addStackStateEvent(enter(foreign, 1.0, 1));
    // The other workers' final batches have all arrived already.
    for (int peer = 0; peer < 3; ++peer) {
        store.exchange().receiveUnmatchedMessages({}, true);
        store.exchange().receiveEvents({}, true);
    }
    store.exchangeAtEndOfReading();

    std::vector<std::uint32_t> halvesTo;
    for (const auto& shipment : shipments.halves) {
        EXPECT_TRUE(shipment.last);
        halvesTo.push_back(shipment.destination);
    }
    std::vector<std::uint32_t> eventsTo;
    for (const auto& shipment : shipments.events) {
        EXPECT_TRUE(shipment.last);
        EXPECT_EQ(shipment.sessionId, 42u);
        eventsTo.push_back(shipment.destination);
    }
    EXPECT_EQ(halvesTo, (std::vector<std::uint32_t> { 0, 1, 3 }));
    EXPECT_EQ(eventsTo, (std::vector<std::uint32_t> { 0, 1, 3 }));
    EXPECT_EQ(shipments.events[0].events.stackStateEvents.size(), 1u);
    EXPECT_TRUE(store.outgoingEvents().at(0).empty());
}

TEST(TraceStoreTest, AFailedReadStillOwesEveryOtherWorkerItsFinalBatches)
{
    Shipments shipments;
    auto session = recordingSession(3, 1, shipments);
    NullReader store(session.get());
    store.readBody = [](UniFmt&) -> bool { throw Ctp::Error(Ctp::Error::TraceReadFailed, "Trace read failed"); };
    try {
        store.readEventsAndExchange();
        FAIL() << "the read error must reach the caller";
    } catch (const Ctp::Error& error) {
        EXPECT_EQ(error.type(), Ctp::Error::TraceReadFailed);
    }
    ASSERT_EQ(shipments.halves.size(), 2u);
    ASSERT_EQ(shipments.events.size(), 2u);
    for (const auto& shipment : shipments.events) {
        EXPECT_TRUE(shipment.last);
        EXPECT_TRUE(shipment.events.empty());
    }
    // Owed once only.
    store.abandonExchange();
    EXPECT_EQ(shipments.events.size(), 2u);
}

TEST(TraceStoreTest, AnAbortedLoadStopsWaitingForOtherWorkers)
{
    Shipments shipments;
    auto session = recordingSession(2, 0, shipments);
    auto reader = std::make_unique<NullReader>(session.get());
    NullReader& store = *reader;
    session->setTraceFormat(std::move(reader));
    session->abortLoad();
    try {
        store.readEventsAndExchange();
        FAIL() << "an aborted load must fail";
    } catch (const Ctp::Error& error) {
        EXPECT_EQ(error.type(), Ctp::Error::Unspecified);
    }
    EXPECT_EQ(shipments.halves.size(), 1u);
    EXPECT_EQ(shipments.events.size(), 1u);
}

TEST(TraceStoreTest, ForwardingStateIsCreatedZeroedAndKept)
{
    Shipments shipments;
    auto session = recordingSession(2, 0, shipments);
    NullReader store(session.get());
    UniFmt::ForwardedLocationState& state = store.forwardedLocationState(9);
    // Event 0 of every location is the state database's initial event.
    EXPECT_EQ(state.eventCount, 1u);
    EXPECT_TRUE(state.openTreeEvents.empty());
    EXPECT_TRUE(state.openStackFlags.empty());
    state.eventCount = 4;
    EXPECT_EQ(&store.forwardedLocationState(9), &state);
    EXPECT_EQ(store.forwardedLocationState(9).eventCount, 4u);
}

TEST(TraceStoreTest, TheDummySessionIsTheOnlyWorkerAndShipsNothing)
{
    Worker::DummySession dummy(nullptr);
    EXPECT_EQ(dummy.workerCount(), 1u);
    EXPECT_EQ(dummy.workerRank(), 0u);
    EXPECT_TRUE(dummy.isMaster());
    EXPECT_FALSE(dummy.isAborted());
    EXPECT_EQ(dummy.maxOpenFiles(), 0u);
    Worker::PendingEvents pending;
    pending[1].counterSamples.resize(30000);
    Worker::PendingUnmatchedMessages halves;
    halves[1].resize(3);
    dummy.sendEventsToDistribute(pending, true);
    dummy.sendUnmatchedMessages(halves, true);
    EXPECT_EQ(pending[1].size(), 30000u);
    EXPECT_EQ(halves[1].size(), 3u);

    // A store on it owns every location.
    NullReader store(&dummy);
    for (std::int32_t id : { 0, 1, 77, -5 })
        EXPECT_TRUE(store.ownsLocation(id));
}

} // namespace
