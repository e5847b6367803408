#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace Boss {

// The turns of the sessions' trace loads. Every worker runs a session's
// reading of events on its one low-priority thread, and the workers of one
// load exchange records while they read: two loads that reach the workers in
// different orders wait for each other for ever. So the boss lets one load
// at a time go to the workers, across all sessions, in the order the turns
// were taken. A handler takes a turn, polls it until it is current, starts
// its collective call and gives the turn back once every worker answered.
// Waiting never blocks: the session thread keeps polling.
class LoadQueue {
public:
    // One place in the queue; given back when released or destroyed.
    class Turn {
    public:
        Turn() = default;
        ~Turn() { release(); }
        Turn(Turn&& other) noexcept;
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

        // Holds a place (current or waiting).
        bool holds() const { return m_queue != nullptr; }
        // The place is at the front: its load may go to the workers.
        bool isCurrent() const;
        // Leaves the queue; the next turn becomes current. Idempotent.
        void release() noexcept;

    private:
        friend class LoadQueue;
        Turn(LoadQueue* queue, std::uint64_t ticket)
            : m_queue(queue)
            , m_ticket(ticket)
        {
        }

        LoadQueue* m_queue = nullptr;
        std::uint64_t m_ticket = 0;
    };

    LoadQueue() = default;
    LoadQueue(const LoadQueue&) = delete;
    LoadQueue& operator=(const LoadQueue&) = delete;

    // The queue of the boss: the workers of this process serve every session.
    static LoadQueue& instance();

    // A new place at the back.
    Turn enqueue();
    // The places held, the current one included.
    std::size_t size() const;

private:
    bool isFront(std::uint64_t ticket) const;
    void remove(std::uint64_t ticket) noexcept;

    mutable std::mutex m_mutex;
    std::uint64_t m_nextTicket = 0;
    std::deque<std::uint64_t> m_tickets;
};

} // namespace Boss
