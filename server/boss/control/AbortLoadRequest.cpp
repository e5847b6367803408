#include "boss/control/AbortLoadRequest.h"

#include "boss/requests/SessionInterface.h"

#include "worker/session/SessionManager.h"

namespace Boss {

AbortLoadRequest::AbortLoadRequest(SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_session(session)
    , m_abortCall(session.m_rpc.getCollective<void(std::uint64_t)>(
          intercom::Channel::DOWN, intercom::Priority::High, Worker::SessionManager::abortLoadFunction))
{
}

void AbortLoadRequest::execute()
{
    // A load that waits for its turn (behind another session's load) has no
    // number yet, so the workers cannot be told to stop it: the mark stops
    // it before it is sent.
    if (m_session.m_loadsActive.load() > 0 || m_session.hasQueued(Ctp::LOAD_EVENTS))
        m_session.m_loadAbortRequested.store(true);
    // Read after the mark is set (see LoadEventsRequest): the load just sent,
    // or to be sent, is stopped whether or not its workers have started it.
    try {
        m_abortCall(m_session.m_loadGeneration.load());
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
