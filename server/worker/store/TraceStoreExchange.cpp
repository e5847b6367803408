#include "worker/store/TraceStoreExchange.h"

#include <iterator>
#include <utility>

namespace {

template <typename Condition>
bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& condition, Condition done,
    const std::function<bool()>& aborted)
{
    while (!done()) {
        if (aborted && aborted())
            return false;
        condition.wait_for(lock, TraceStoreExchange::abortPollInterval);
    }
    return true;
}

} // namespace

void TraceStoreExchange::receiveEvents(UniFmtTypes::EventsPerWorker&& events, bool last)
{
    {
        std::lock_guard lock(m_receivedEventsMutex);
        m_receivedEvents.append(std::move(events));
        ++m_eventBatches;
        if (last)
            ++m_eventSendersDone;
    }
    if (last)
        m_eventsArrived.notify_all();
}

void TraceStoreExchange::receiveUnmatchedMessages(std::vector<Worker::UnmatchedMessage>&& halves, bool last)
{
    {
        std::lock_guard lock(m_unmatchedMessagesMutex);
        if (m_receivedUnmatchedMessages.empty())
            m_receivedUnmatchedMessages = std::move(halves);
        else
            m_receivedUnmatchedMessages.insert(m_receivedUnmatchedMessages.end(),
                std::make_move_iterator(halves.begin()), std::make_move_iterator(halves.end()));
        if (last)
            ++m_unmatchedMessageSendersDone;
    }
    if (last)
        m_unmatchedMessagesArrived.notify_all();
}

UniFmtTypes::EventsPerWorker TraceStoreExchange::takeReceivedEvents()
{
    std::lock_guard lock(m_receivedEventsMutex);
    return std::exchange(m_receivedEvents, UniFmtTypes::EventsPerWorker {});
}

std::vector<Worker::UnmatchedMessage> TraceStoreExchange::takeReceivedUnmatchedMessages()
{
    std::lock_guard lock(m_unmatchedMessagesMutex);
    return std::exchange(m_receivedUnmatchedMessages, {});
}

std::uint64_t TraceStoreExchange::eventBatchesReceived() const
{
    std::lock_guard lock(m_receivedEventsMutex);
    return m_eventBatches;
}

std::uint64_t TraceStoreExchange::eventSendersDone() const
{
    std::lock_guard lock(m_receivedEventsMutex);
    return m_eventSendersDone;
}

std::uint64_t TraceStoreExchange::unmatchedMessageSendersDone() const
{
    std::lock_guard lock(m_unmatchedMessagesMutex);
    return m_unmatchedMessageSendersDone;
}

bool TraceStoreExchange::waitForEventSenders(std::uint64_t senders, const std::function<bool()>& aborted)
{
    std::unique_lock lock(m_receivedEventsMutex);
    return waitUntil(
        lock, m_eventsArrived, [&] { return m_eventSendersDone >= senders; }, aborted);
}

bool TraceStoreExchange::waitForUnmatchedMessageSenders(std::uint64_t senders, const std::function<bool()>& aborted)
{
    std::unique_lock lock(m_unmatchedMessagesMutex);
    return waitUntil(
        lock, m_unmatchedMessagesArrived, [&] { return m_unmatchedMessageSendersDone >= senders; }, aborted);
}

void TraceStoreExchange::wake()
{
    // Taking each mutex once orders the notification after a waiter's check.
    {
        std::lock_guard lock(m_receivedEventsMutex);
    }
    m_eventsArrived.notify_all();
    {
        std::lock_guard lock(m_unmatchedMessagesMutex);
    }
    m_unmatchedMessagesArrived.notify_all();
}
