#include "boss/service/ShutdownRequest.h"

#include "boss/requests/SessionInterface.h"

namespace Boss {

ShutdownRequest::ShutdownRequest(SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_session(session)
{
}

void ShutdownRequest::execute()
{
    m_session.shutdown();
}

std::optional<RequestHandler::Replies> ShutdownRequest::takeReplies()
{
    return Replies {};
}

} // namespace Boss
