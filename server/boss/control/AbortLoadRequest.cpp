#include "boss/control/AbortLoadRequest.h"

#include "boss/requests/SessionInterface.h"

#include "worker/session/SessionManager.h"

namespace Boss {

AbortLoadRequest::AbortLoadRequest(SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_session(session)
    , m_abortCall(session.m_rpc.getCollectiveImpl<void>(
          intercom::Channel::DOWN, intercom::Priority::High, Worker::SessionManager::abortLoadFunction))
{
}

void AbortLoadRequest::execute()
{
    // A load that waits for another session's load has not reached the
    // workers yet: their abort would be cleared when it starts.
    if (m_session.m_loadsActive.load() > 0 || m_session.hasQueued(Ctp::LOAD_EVENTS))
        m_session.m_loadAbortRequested.store(true);
    try {
        m_abortCall();
    } catch (...) {
        // A worker without the session, or one that failed to stop, leaves
        // nothing for the client to do: its load ends with its own reply.
    }
}

std::optional<RequestHandler::Replies> AbortLoadRequest::takeReplies()
{
    UniParListC reply = makeReply();
    writeReplyHeader(reply);
    Replies replies;
    replies.push_back(std::move(reply));
    return replies;
}

} // namespace Boss
