#include "boss/control/CancelRequest.h"

#include "boss/requests/SessionInterface.h"

#include "serialization/Envelope.h"

namespace Boss {

CancelRequest::CancelRequest(SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_session(session)
    , m_cancelledRef(readSigned(request, Ctp::RequestKey::Payload))
{
}

void CancelRequest::execute()
{
    m_removed = m_session.cancelQueued(m_cancelledRef);
}

std::optional<RequestHandler::Replies> CancelRequest::takeReplies()
{
    if (!m_removed)
        return errorReply(Ctp::Error::Unspecified, "");
    UniParListC reply = makeReply();
    writeReplyHeader(reply);
    Replies replies;
    replies.push_back(std::move(reply));
    return replies;
}

} // namespace Boss
