#include "boss/control/ContextRequest.h"

#include "boss/requests/SessionInterface.h"

#include "serialization/Envelope.h"

namespace Boss {

ContextRequest::ContextRequest(SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_session(session)
{
}

std::optional<RequestHandler::Replies> ContextRequest::takeReplies()
{
    UniParListC reply = makeReply();
    if (m_session.m_traceOpen.load()) {
        // Packed before the header, so that the time in it includes packing.
        reply.insert(Ctp::ReplyKey::Payload, m_session.m_context);
        writeReplyHeader(reply);
    } else {
        writeErrorReply(reply, Ctp::Error::Type { 0 }, std::string());
    }
    Replies replies;
    replies.push_back(std::move(reply));
    return replies;
}

} // namespace Boss
