#pragma once

#include <cstddef>

namespace Boss {

// Bounds on what clients can make the boss hold. Every session costs two
// threads and every queued request its whole list; beyond these bounds the
// client gets an error reply instead.
struct SessionLimits {
    // Live sessions (connected clients) of one server.
    std::size_t maxSessions = 64;
    // Requests waiting for a session's session thread.
    std::size_t maxQueuedRequests = 1024;
};

} // namespace Boss
