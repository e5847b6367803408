#pragma once

#include "boss/requests/RequestHandler.h"

#include "rpc/WrappingRpcFunctionFactory.h"

#include <functional>

namespace Boss {

class SessionInterface;

// Command 8: every worker drops the session's trace ("worker::closeTrace"),
// the session forgets its trace and discards its pending handlers. The
// session queues the same request for itself when it ends, with key 64: then
// the handler also hands the session to the manager for removal once the
// workers have answered. The reply is the plain header; a worker's failure
// is answered with its error.
class CloseTraceRequest : public RequestHandler {
public:
    // std::logic_error when the session has no channel to the workers.
    CloseTraceRequest(SessionInterface& session, const UniParListC& request);

    void execute() override;
    // std::nullopt until every worker has answered; never throws.
    std::optional<Replies> takeReplies() override;

    bool sessionEnding() const { return m_sessionEnding; }

private:
    SessionInterface& m_session;
    std::function<intercom::CallFuture<void>()> m_closeTraceCall;
    bool m_sessionEnding;
    intercom::CallFuture<void> m_pendingClose;
};

} // namespace Boss
