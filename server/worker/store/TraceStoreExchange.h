#pragma once

#include "worker/store/UniFmtTypes.h"
#include "worker/store/UnmatchedMessage.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// The receiving side of the exchange of records between workers: what the
// other workers sent this one, and how many of them have sent their final
// batch of each kind. The RPC threads append; the reading thread takes and
// waits. Appending only ever waits for the mutex, never for another worker.
class TraceStoreExchange {
public:
    // How often a waiting reader looks at the abort flag.
    static constexpr std::chrono::milliseconds abortPollInterval { 20 };
    // How long the end of an aborted load waits for the other workers' final
    // batches: they come as soon as the abort stops those workers' reading,
    // so only a worker that never runs the load takes this long.
    static constexpr std::chrono::seconds abortGracePeriod { 5 };

    // Appends a batch (records moved, order kept); with last, one more
    // sender has finished.
    void receiveEvents(UniFmtTypes::EventsPerWorker&& events, bool last);
    void receiveUnmatchedMessages(std::vector<Worker::UnmatchedMessage>&& halves, bool last);

    // What has arrived so far; the received lists are left empty.
    UniFmtTypes::EventsPerWorker takeReceivedEvents();
    std::vector<Worker::UnmatchedMessage> takeReceivedUnmatchedMessages();

    // Batches of events received so far, final ones included.
    std::uint64_t eventBatchesReceived() const;

    // 1 (this worker) + the senders whose final batch has arrived.
    std::uint64_t eventSendersDone() const;
    std::uint64_t unmatchedMessageSendersDone() const;

    // Wait until the count reaches senders; false when aborted() turned true
    // first (checked at least every abortPollInterval).
    bool waitForEventSenders(std::uint64_t senders, const std::function<bool()>& aborted);
    bool waitForUnmatchedMessageSenders(std::uint64_t senders, const std::function<bool()>& aborted);

    // Wakes the waiters, so that they look at the abort flag at once.
    void wake();

private:
    mutable std::mutex m_receivedEventsMutex;
    std::condition_variable m_eventsArrived;
    UniFmtTypes::EventsPerWorker m_receivedEvents;
    std::uint64_t m_eventSendersDone = 1;
    std::uint64_t m_eventBatches = 0;

    mutable std::mutex m_unmatchedMessagesMutex;
    std::condition_variable m_unmatchedMessagesArrived;
    std::vector<Worker::UnmatchedMessage> m_receivedUnmatchedMessages;
    std::uint64_t m_unmatchedMessageSendersDone = 1;
};
