#include "boss/control/CloseTraceRequest.h"

#include "boss/requests/SessionInterface.h"
#include "boss/service/Session.h"

#include "worker/session/SessionManager.h"

namespace Boss {

CloseTraceRequest::CloseTraceRequest(SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_session(session)
    , m_closeTraceCall(session.m_rpc.getCollectiveImpl<std::future<void>>(
          intercom::Channel::DOWN, intercom::Priority::Low, Worker::SessionManager::closeTraceFunction))
    , m_sessionEnding(request.contains(Session::endSessionKey))
{
}

void CloseTraceRequest::execute()
{
    m_session.clearPending();
    // A trace opened later must not inherit this one's location tree.
    m_session.m_locationChildren.clear();
    m_pendingClose = m_closeTraceCall();
}

std::optional<RequestHandler::Replies> CloseTraceRequest::takeReplies()
{
    if (!m_pendingClose.valid())
        return errorReply(Ctp::Error::Unspecified, "");
    m_session.m_traceOpen.store(false);
    return collectReply(m_pendingClose, [this] {
        // Only after a clean close: a failed one is ended by the session
        // itself once the error reply is out.
        if (m_sessionEnding)
            m_session.closeSession();
        UniParListC reply = makeReply();
        writeReplyHeader(reply);
        Replies replies;
        replies.push_back(std::move(reply));
        return replies;
    });
}

} // namespace Boss
