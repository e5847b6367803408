#pragma once

#include "boss/requests/RequestHandler.h"

namespace Boss {

class SessionInterface;

// Command 2: a client asks the server to stop. The handler only hands the
// wish to the session manager, whose thread stops the server; the request
// gets no reply at all.
class ShutdownRequest : public RequestHandler {
public:
    ShutdownRequest(SessionInterface& session, const UniParListC& request);

    // Posts the server's stop; std::bad_function_call without a manager.
    void execute() override;
    // Always done, with no reply list.
    std::optional<Replies> takeReplies() override;

private:
    SessionInterface& m_session;
};

} // namespace Boss
