#pragma once

#include "boss/requests/RequestHandler.h"

#include <cstdint>
#include <functional>

namespace Boss {

class SessionInterface;

// Command 7: stops the session's running load on every worker. Served on the
// receive thread while the load itself is pending on the session thread;
// execute() returns once every worker has answered. Best effort: the client
// always gets the plain reply header.
class AbortLoadRequest : public RequestHandler {
public:
    AbortLoadRequest(SessionInterface& session, const UniParListC& request);

    // Never throws: a worker's failure to abort is dropped.
    void execute() override;
    std::optional<Replies> takeReplies() override;

private:
    SessionInterface& m_session;
    // (load generation)
    std::function<void(std::uint64_t)> m_abortCall;
};

} // namespace Boss
