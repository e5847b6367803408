#pragma once

// The collective operation summary (416) and details (418) on the boss. The
// summary asks the workers twice: which operations pass the window and the
// filters, then the sums over all participants of the united selection.

#include "boss/requests/RequestHandler.h"
#include "boss/requests/SessionInterface.h"

#include "rpc/WrappingRpcFunctionFactory.h"
#include "serialization/CollectiveMessages.h"

#include <functional>
#include <optional>

namespace Boss {

namespace Analysis {
// A window that is not finite.
void checkCollectiveSummaryRequest(const Ctp::CollectiveOperationSummary::ClientRequest& request);
// The timeline limits of the message timeline, and a window in order.
void checkCollectiveTimelineRequest(const Ctp::CollectiveOperationTimeline::ClientRequest& request);
} // namespace Analysis

class CollectiveOperationSummaryRequest : public RequestHandler {
public:
    // Decodes and checks the request (Ctp::Error) before any worker is called.
    CollectiveOperationSummaryRequest(SessionInterface& session, const UniParListC& request);

    void execute() override;
    // Starts the summary round once the selection is in; then the reply.
    std::optional<Replies> takeReplies() override;

private:
    SessionInterface& m_session;
    Ctp::CollectiveOperationSummary::ClientRequest m_request;
    std::function<intercom::CallFuture<Stp::CollectiveOperationSelection>(
        Ctp::CollectiveOperationSummary::ClientRequest)>
        m_selectionCall;
    std::function<intercom::CallFuture<Stp::CollectiveOperationSummary::WorkerReply>(Stp::CollectiveOperationSelection)>
        m_summaryCall;
    intercom::CallFuture<Stp::CollectiveOperationSelection> m_selectionFuture;
    intercom::CallFuture<Stp::CollectiveOperationSummary::WorkerReply> m_summaryFuture;
};

// The collective operation timeline (417) in two rounds: the operations that
// any worker draws by themselves are selected, and the second round draws
// every participant of them, wherever it lives.
class CollectiveOperationTimelineRequest : public RequestHandler {
public:
    CollectiveOperationTimelineRequest(SessionInterface& session, const UniParListC& request);

    void execute() override;
    std::optional<Replies> takeReplies() override;

private:
    using Reply = Ctp::CollectiveOperationTimeline::ServerReply;

    SessionInterface& m_session;
    Ctp::CollectiveOperationTimeline::ClientRequest m_request;
    std::function<intercom::CallFuture<Reply>(Stp::CollectiveOperationTimeline::BossRequest)> m_workerCall;
    intercom::CallFuture<Reply> m_firstStage;
    intercom::CallFuture<Reply> m_secondStage;
};

} // namespace Boss
