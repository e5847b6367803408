#include "boss/service/ServiceApiThreadsC.h"

#include <cmath>

namespace {

using Pair = ServiceApiThreadsC::CommunicationChannels;

// The pairs of server-side objects that wait for a client.
struct Rendezvous {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<std::shared_ptr<Pair>> pending;
};

Rendezvous& rendezvous()
{
    static Rendezvous instance;
    return instance;
}

// Whole microseconds; a negative or NaN wait counts as none.
std::chrono::microseconds toMicroseconds(double timeoutMs)
{
    const double micros = timeoutMs * 1000.0;
    if (!(micros > 0.0))
        return std::chrono::microseconds(0);
    // A day is as good as forever here and keeps the deadline arithmetic sane.
    constexpr double limit = 86'400.0 * 1e6;
    return std::chrono::microseconds(static_cast<std::int64_t>(std::floor(std::min(micros, limit))));
}

} // namespace

ServiceApiThreadsC::~ServiceApiThreadsC()
{
    if (!m_channels)
        return;
    // Withdraw a pair still on offer before closing it: a client that takes
    // it does so under the rendezvous lock and opens both channels there, so
    // it either finds the pair gone or sees it closed afterwards, never a
    // pair that looks open with nobody behind it.
    {
        Rendezvous& r = rendezvous();
        std::lock_guard lock(r.mutex);
        r.pending.erase(m_channels);
    }
    closeChannel(*m_sendChannel);
    closeChannel(*m_receiveChannel);
    if (m_channels->taken.exchange(false))
        m_sendChannel->changed.notify_all();
    m_channels.reset();
}

void ServiceApiThreadsC::openChannel(Channel& channel)
{
    {
        std::lock_guard lock(channel.mutex);
        channel.open = true;
    }
    channel.changed.notify_all();
}

void ServiceApiThreadsC::closeChannel(Channel& channel)
{
    {
        std::lock_guard lock(channel.mutex);
        channel.open = false;
    }
    channel.changed.notify_all();
}

ServiceApiC::Result ServiceApiThreadsC::connect(double timeoutMs)
{
    if (m_channels)
        return Failure;
    Rendezvous& r = rendezvous();
    std::unique_lock lock(r.mutex);
    const auto deadline = std::chrono::steady_clock::now() + toMicroseconds(timeoutMs);
    if (!r.changed.wait_until(lock, deadline, [&r] { return !r.pending.empty(); }))
        return Failure;
    m_channels = *r.pending.begin();
    r.pending.erase(r.pending.begin());
    m_channels->taken = true;
    m_receiveChannel = &m_channels->toClient;
    m_sendChannel = &m_channels->toServer;
    openChannel(m_channels->toClient);
    openChannel(m_channels->toServer);
    // Only now: a server that sees the pair joined must find both channels
    // open, or its first receive would take the pair for closed.
    m_channels->joined = true;
    return Success;
}

ServiceApiC::Result ServiceApiThreadsC::listen()
{
    return Success;
}

ServiceApiC::Result ServiceApiThreadsC::acceptClient(double timeoutMs)
{
    if (!m_channels) {
        m_channels = std::make_shared<CommunicationChannels>();
        m_receiveChannel = &m_channels->toServer;
        m_sendChannel = &m_channels->toClient;
        Rendezvous& r = rendezvous();
        {
            std::lock_guard lock(r.mutex);
            r.pending.insert(m_channels);
        }
        r.changed.notify_all();
    }
    const auto deadline = std::chrono::steady_clock::now() + toMicroseconds(timeoutMs);
    // connect opens toClient (our send side) before toServer (our receive
    // side), so an open receive side means both are open.
    std::unique_lock lock(m_receiveChannel->mutex);
    const bool connected = m_receiveChannel->changed.wait_until(
        lock, deadline, [this] { return m_receiveChannel->open || m_channels->joined.load(); });
    return connected ? Success : Pending;
}

ServiceApiC::Result ServiceApiThreadsC::receive(UniParListC& out)
{
    if (!m_receiveChannel)
        return Failure;
    Channel& channel = *m_receiveChannel;
    std::unique_lock lock(channel.mutex);
    if (channel.open && channel.queue.empty()) {
        // Closing does not end the wait early; the next call reports it.
        channel.changed.wait_for(lock, receiveWait, [&channel] { return !channel.queue.empty(); });
        if (channel.queue.empty())
            return Pending;
    }
    if (channel.queue.empty())
        return Failure;
    out = std::move(channel.queue.front());
    channel.queue.pop_front();
    return Success;
}

ServiceApiC::Result ServiceApiThreadsC::send(const UniParListC& list)
{
    if (!m_sendChannel)
        return Failure;
    Channel& channel = *m_sendChannel;
    UniParListC copy(list);
    bool first = false;
    {
        std::lock_guard lock(channel.mutex);
        if (!channel.open)
            return Failure;
        channel.queue.push_back(std::move(copy));
        first = channel.queue.size() == 1;
    }
    if (first)
        channel.changed.notify_all();
    return Success;
}

std::size_t ServiceApiThreadsC::pendingCount()
{
    Rendezvous& r = rendezvous();
    std::lock_guard lock(r.mutex);
    return r.pending.size();
}
