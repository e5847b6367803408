#include "boss/files/FileStatusRequest.h"

#include "boss/files/FileRoots.h"
#include "serialization/FileMessages.h"

namespace Boss {

FileStatusRequest::FileStatusRequest(SessionInterface&, const UniParListC& request)
    : FileRequest(request)
    , m_path(readRequest<Ctp::FileStatus::ClientRequest>(request).path)
{
}

std::optional<RequestHandler::Replies> FileStatusRequest::takeReplies()
{
    Ctp::FileStatus::ServerReply reply;
    reply.request.path = m_path;
    reply.exists = FileRoots::resolveExisting(m_path).has_value();
    return replyWith(reply);
}

} // namespace Boss
