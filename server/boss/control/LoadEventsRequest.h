#pragma once

#include "boss/control/LoadQueue.h"
#include "boss/requests/RequestHandler.h"

#include "rpc/WrappingRpcFunctionFactory.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace Boss {

class SessionInterface;

// Command 4: loads the selected events of the open trace into the workers.
// The load is one collective call; it waits for its turn in the LoadQueue
// (one load on the workers at a time, across all sessions), and the handler
// stays pending until every worker answered. The merged result is folded
// into the session's context; the reply carries the trace features and the
// load warnings.
//
// Without an open trace nothing is loaded: the reply is error 18 "Invalid
// worker reply future". Any failure closes the trace on every worker and
// leaves the session without an open trace.
class LoadEventsRequest : public RequestHandler {
public:
    // std::out_of_range "UniParListC::at" without a payload, std::bad_cast or
    // msgpack's type error for a malformed one, std::logic_error without
    // workers.
    LoadEventsRequest(SessionInterface& session, const UniParListC& request);
    ~LoadEventsRequest() override;

    void execute() override;
    std::optional<Replies> takeReplies() override;
    // Clears the session's trace and closes it on every worker first.
    Replies errorReply(Ctp::Error::Type type, const std::string& message) override;

private:
    std::optional<Replies> loaded(Stp::LoadEvents::WorkerReply reply);

    SessionInterface& m_session;
    Ctp::LoadEvents::ClientRequest m_request;
    // (load generation, request)
    std::function<intercom::CallFuture<Stp::LoadEvents::WorkerReply>(std::uint64_t, Ctp::LoadEvents::ClientRequest)>
        m_loadEventsCall;
    std::function<void()> m_closeTraceCall;
    // Held from execute() until every worker answered; before the call so
    // that it is given back only after a running call was cancelled.
    LoadQueue::Turn m_turn;
    // The load waits for its turn.
    bool m_waiting = false;
    intercom::CallFuture<Stp::LoadEvents::WorkerReply> m_pendingReply;
};

} // namespace Boss
