#include "boss/control/LoadQueue.h"

#include <algorithm>
#include <utility>

namespace Boss {

LoadQueue::Turn::Turn(Turn&& other) noexcept
    : m_queue(std::exchange(other.m_queue, nullptr))
    , m_ticket(other.m_ticket)
{
}

LoadQueue::Turn& LoadQueue::Turn::operator=(Turn&& other) noexcept
{
    if (this != &other) {
        release();
        m_queue = std::exchange(other.m_queue, nullptr);
        m_ticket = other.m_ticket;
    }
    return *this;
}

bool LoadQueue::Turn::isCurrent() const
{
    return m_queue && m_queue->isFront(m_ticket);
}

void LoadQueue::Turn::release() noexcept
{
    if (LoadQueue* queue = std::exchange(m_queue, nullptr))
        queue->remove(m_ticket);
}

LoadQueue& LoadQueue::instance()
{
    static LoadQueue queue;
    return queue;
}

LoadQueue::Turn LoadQueue::enqueue()
{
    std::lock_guard lock(m_mutex);
    const std::uint64_t ticket = m_nextTicket++;
    m_tickets.push_back(ticket);
    return Turn(this, ticket);
}

std::size_t LoadQueue::size() const
{
    std::lock_guard lock(m_mutex);
    return m_tickets.size();
}

bool LoadQueue::isFront(std::uint64_t ticket) const
{
    std::lock_guard lock(m_mutex);
    return !m_tickets.empty() && m_tickets.front() == ticket;
}

void LoadQueue::remove(std::uint64_t ticket) noexcept
{
    std::lock_guard lock(m_mutex);
    const auto found = std::find(m_tickets.begin(), m_tickets.end(), ticket);
    if (found != m_tickets.end())
        m_tickets.erase(found);
}

} // namespace Boss
