#include "boss/requests/RequestHandler.h"

UnknownRequestHandler::UnknownRequestHandler(Boss::SessionInterface&, const UniParListC& request)
    : UnknownRequestHandler(request)
{
}

UnknownRequestHandler::UnknownRequestHandler(const UniParListC& request)
    : Boss::RequestHandler(request)
{
}

std::optional<Boss::RequestHandler::Replies> UnknownRequestHandler::takeReplies()
{
    return errorReply(Ctp::Error::CommandUnknown, "");
}
