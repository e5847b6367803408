#pragma once

#include "boss/requests/RequestHandler.h"

#include "rpc/WrappingRpcFunctionFactory.h"
#include "serialization/WorkerFunctionMessages.h"

#include <functional>

namespace Boss {

class SessionInterface;

// Command 5: how far the session's trace has loaded, over all workers. The
// workers' statuses are asked for on a call thread of their own; the handler
// stays pending until every worker has answered and never blocks its caller.
//
// Reply payload (key 0x20001): {"Progress": float64, "Time": float64}, the
// progress averaged over the workers that report one and the smallest trace
// time they have read up to (0.0 when none has).
class StatusRequest : public RequestHandler {
public:
    using WorkerReply = Stp::Status::WorkerReply;

    StatusRequest(SessionInterface& session, const UniParListC& request);

    void execute() override;
    std::optional<Replies> takeReplies() override;

    // Folds one worker's status into the combined one: a worker without
    // status (state 0) counts not at all; time -1.0 means none.
    static WorkerReply merge(WorkerReply combined, const WorkerReply& next);
    // The payload of the reply for the combined status.
    static double progressOf(const WorkerReply& combined);
    static double timeOf(const WorkerReply& combined);

private:
    intercom::CallFuture<WorkerReply> m_pendingStatus;
    std::function<intercom::CallFuture<WorkerReply>()> m_statusCall;
};

} // namespace Boss
