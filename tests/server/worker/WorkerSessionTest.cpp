#include "server/worker/TraceStoreTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>
#include <vector>

namespace {

using tracestoretest::NullReader;
using tracestoretest::recordingSession;
using tracestoretest::Shipments;

constexpr std::size_t threshold = Worker::SessionInterface::shipmentThreshold;

TEST(WorkerSessionTest, ASessionIsCreatedAndDestroyedCleanly)
{
    Shipments shipments;
    auto session = recordingSession(4, 3, shipments, 77);
    EXPECT_EQ(session->sessionId(), 77u);
    EXPECT_EQ(session->workerCount(), 4u);
    EXPECT_EQ(session->workerRank(), 3u);
    EXPECT_FALSE(session->isMaster());
    EXPECT_FALSE(session->isAborted());
    EXPECT_EQ(session->maxOpenFiles(), 100u);
    EXPECT_EQ(session->loadStatus(), (std::pair<std::int32_t, double> { 0, 0.0 }));
    session->setLoadStatus(2, 0.5);
    EXPECT_EQ(session->loadStatus(), (std::pair<std::int32_t, double> { 2, 0.5 }));

    auto reader = std::make_unique<NullReader>(session.get());
    reader->defineLocation(1, "a");
    session->setTraceFormat(std::move(reader));
    EXPECT_NE(session->traceFormat(), nullptr);
    session.reset();

    // A reader of another session is refused.
    auto other = recordingSession(1, 0, shipments);
    auto third = recordingSession(1, 0, shipments);
    EXPECT_THROW(other->setTraceFormat(std::make_unique<NullReader>(third.get())), std::invalid_argument);
    EXPECT_THROW(recordingSession(2, 2, shipments), std::invalid_argument);
}

TEST(WorkerSessionTest, AnEntryLeavesOnlyOnceItHoldsMoreThanTheThreshold)
{
    Shipments shipments;
    auto session = recordingSession(3, 0, shipments);
    Worker::PendingUnmatchedMessages halves;
    halves[1].resize(threshold);
    halves[2].resize(threshold + 1);
    session->sendUnmatchedMessages(halves, false);
    ASSERT_EQ(shipments.halves.size(), 1u);
    EXPECT_EQ(shipments.halves[0].destination, 2u);
    EXPECT_EQ(shipments.halves[0].halves.size(), threshold + 1);
    EXPECT_FALSE(shipments.halves[0].last);
    EXPECT_EQ(halves[1].size(), threshold);
    EXPECT_TRUE(halves[2].empty());
    EXPECT_EQ(halves.size(), 2u);

    // The events' nine lists count together.
    Worker::PendingEvents events;
    events[1].stackStateEvents.resize(threshold - 2);
    events[1].messages.resize(2);
    events[2].stackStateEvents.resize(threshold - 2);
    events[2].collectiveOperations.resize(2);
    events[2].locationProperties.resize(1);
    session->sendEventsToDistribute(events, false);
    ASSERT_EQ(shipments.events.size(), 1u);
    EXPECT_EQ(shipments.events[0].destination, 2u);
    EXPECT_EQ(shipments.events[0].events.size(), threshold + 1);
    EXPECT_EQ(shipments.events[0].sessionId, 42u);
    EXPECT_EQ(events[1].size(), threshold);
    EXPECT_TRUE(events[2].empty());
}

TEST(WorkerSessionTest, TheLastCallShipsEveryEntryEmptyOnesToo)
{
    Shipments shipments;
    auto session = recordingSession(4, 0, shipments);
    Worker::PendingEvents events;
    events[3].counterSamples.resize(5);
    events[1];
    events[2].ioEvents.resize(1);
    session->sendEventsToDistribute(events, true);
    ASSERT_EQ(shipments.events.size(), 3u);
    for (std::uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(shipments.events[i].destination, i + 1) << "ascending worker order";
        EXPECT_TRUE(shipments.events[i].last);
    }
    EXPECT_EQ(shipments.events[2].events.counterSamples.size(), 5u);
    EXPECT_EQ(events.size(), 3u);
    for (const auto& [worker, batch] : events)
        EXPECT_TRUE(batch.empty());
}

TEST(WorkerSessionTest, ShipmentsMoveTheirRecordsInsteadOfCopyingThem)
{
    Shipments shipments;
    auto session = recordingSession(2, 0, shipments);
    Worker::PendingEvents events;
    auto& samples = events[1].counterSamples;
    samples.resize(threshold + 1);
    const UniFmtTypes::CounterSample* storage = samples.data();
    session->sendEventsToDistribute(events, false);
    ASSERT_EQ(shipments.events.size(), 1u);
    // The receiver holds the very buffer the queue had.
    EXPECT_EQ(shipments.events[0].events.counterSamples.data(), storage);
    EXPECT_EQ(events[1].counterSamples.capacity(), 0u);
}

TEST(WorkerSessionTest, AFailedShipmentReachesTheReadingCode)
{
    Worker::SessionLinks links;
    links.workerCount = 3;
    links.proxy.enqueueEventsToDistribute
        = [](std::uint32_t destination, std::uint64_t, UniFmtTypes::EventsPerWorker, bool) {
              if (destination == 1)
                  throw std::out_of_range("unordered_map::at");
          };
    Worker::Session session(1, nullptr, std::move(links));
    Worker::PendingEvents events;
    events[1].counterSamples.resize(1);
    events[2].counterSamples.resize(1);
    EXPECT_THROW(session.sendEventsToDistribute(events, true), std::out_of_range);
    // The walk stopped there: later entries stay queued.
    EXPECT_EQ(events[2].counterSamples.size(), 1u);
}

TEST(WorkerSessionTest, WithoutOtherWorkersShipmentsAreDropped)
{
    Worker::Session session(5, nullptr, Worker::SessionLinks {});
    EXPECT_EQ(session.workerCount(), 1u);
    EXPECT_TRUE(session.isMaster());
    Worker::PendingUnmatchedMessages halves;
    halves[1].resize(3);
    session.sendUnmatchedMessages(halves, true);
    EXPECT_TRUE(halves[1].empty());
    EXPECT_THROW(session.sendThumbnails({}), std::bad_function_call);
}

TEST(WorkerSessionTest, ReceivingNeedsAnOpenTrace)
{
    Shipments shipments;
    auto session = recordingSession(2, 0, shipments);
    EXPECT_THROW(session->enqueueEventsToDistribute({}, true), std::logic_error);

    auto reader = std::make_unique<NullReader>(session.get());
    NullReader& store = *reader;
    session->setTraceFormat(std::move(reader));
    UniFmtTypes::EventsPerWorker first;
    first.counterSamples.push_back({ 1, 1.0, 1, 1.0, false });
    UniFmtTypes::EventsPerWorker second;
    second.counterSamples.push_back({ 1, 2.0, 1, 2.0, false });
    session->enqueueEventsToDistribute(std::move(first), false);
    EXPECT_EQ(store.exchange().eventSendersDone(), 1u);
    session->enqueueEventsToDistribute(std::move(second), true);
    session->enqueueUnmatchedMessages({}, true);
    EXPECT_EQ(store.exchange().eventSendersDone(), 2u);
    EXPECT_EQ(store.exchange().unmatchedMessageSendersDone(), 2u);
    const UniFmtTypes::EventsPerWorker received = store.exchange().takeReceivedEvents();
    ASSERT_EQ(received.counterSamples.size(), 2u);
    EXPECT_EQ(received.counterSamples[0].time, 1.0);
    EXPECT_EQ(received.counterSamples[1].time, 2.0);
}

TEST(WorkerSessionTest, AFinalBatchWakesTheWaitingReader)
{
    TraceStoreExchange exchange;
    auto waiting
        = std::async(std::launch::async, [&] { return exchange.waitForEventSenders(3, [] { return false; }); });
    exchange.receiveEvents({}, false);
    exchange.receiveEvents({}, true);
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    exchange.receiveEvents({}, true);
    EXPECT_TRUE(waiting.get());

    std::atomic<bool> aborted { false };
    auto stopped = std::async(
        std::launch::async, [&] { return exchange.waitForUnmatchedMessageSenders(2, [&] { return aborted.load(); }); });
    aborted = true;
    exchange.wake();
    EXPECT_FALSE(stopped.get());
}

TEST(WorkerSessionTest, AbortLoadWaitsForRunningChunkCallsAndReleasesTheStreamWait)
{
    Shipments shipments;
    auto session = recordingSession(1, 0, shipments);
    const auto start = std::chrono::steady_clock::now();
    session->abortLoad();
    // Nothing to wait for; bounded loosely, as a busy machine stalls threads.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_TRUE(session->isAborted());

    auto fresh = recordingSession(1, 0, shipments);
    std::promise<void> entered;
    std::atomic<bool> left { false };
    std::thread chunkCall([&] {
        Worker::Session::ChunkCall running(*fresh);
        entered.set_value();
        fresh->waitForStreamReady();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        left = true;
    });
    entered.get_future().wait();
    fresh->abortLoad();
    EXPECT_TRUE(left.load());
    chunkCall.join();
}

} // namespace
