#pragma once

#include "boss/requests/RequestHandler.h"

namespace Boss {

class SessionInterface;

// Command 288: the context of the session's open trace, as the open-trace
// and load-events requests left it. Calls no worker. Without an open trace
// (never opened, closed, or the open or load failed) the answer is error
// type 0 with an empty message.
class ContextRequest : public RequestHandler {
public:
    ContextRequest(SessionInterface& session, const UniParListC& request);

    void execute() override { }
    std::optional<Replies> takeReplies() override;

private:
    SessionInterface& m_session;
};

} // namespace Boss
