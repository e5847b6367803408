#pragma once

#include "boss/requests/RequestHandler.h"

#include <cstdint>

namespace Boss {

class SessionInterface;

// Command 9: withdraws the session's queued, not yet started requests whose
// query reference is the one under key 0x20000 (signed 32-bit). The plain
// reply header when at least one was withdrawn, else error type 0 with an
// empty message. A running request is not affected.
class CancelRequest : public RequestHandler {
public:
    // std::out_of_range "UniParListC::at" without key 0x20000; msgpack's type
    // error when it holds no signed 32-bit integer.
    CancelRequest(SessionInterface& session, const UniParListC& request);

    void execute() override;
    std::optional<Replies> takeReplies() override;

private:
    SessionInterface& m_session;
    std::int32_t m_cancelledRef;
    bool m_removed = false;
};

} // namespace Boss
