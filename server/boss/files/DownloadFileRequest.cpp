#include "boss/files/DownloadFileRequest.h"

#include "boss/files/FileRoots.h"
#include "boss/files/RegularFile.h"

#include "utils/FileAccess.h"

#include <algorithm>
#include <stdexcept>

namespace Boss {

namespace {

class FileSizeExceededError : public std::runtime_error {
public:
    FileSizeExceededError()
        : std::runtime_error("")
    {
    }
};

} // namespace

DownloadFileRequest::DownloadFileRequest(SessionInterface&, const UniParListC& request)
    : FileRequest(request)
    , m_request(readRequest<Ctp::DownloadFile::ClientRequest>(request))
{
}

std::uint64_t DownloadFileRequest::effectiveLimit(const Ctp::DownloadFile::SizeLimit& limit)
{
    if (limit.unlimited())
        return maxDownloadSize;
    return std::min(limit.bytes, maxDownloadSize);
}

std::optional<RequestHandler::Replies> DownloadFileRequest::takeReplies()
{
    try {
        const auto path = FileRoots::resolveExisting(m_request.path);
        if (!path)
            throw utils::FileNotFoundError("");
        RegularFile file(*path, RegularFile::Links::Refuse);
        const std::uint64_t limit = effectiveLimit(m_request.maximumFileSize);
        if (file.size() > limit)
            throw FileSizeExceededError();
        Ctp::DownloadFile::ServerReply reply;
        reply.request = m_request;
        // A file that grew since it was measured is still held to the limit.
        reply.fileContents = file.readUpTo(limit);
        if (reply.fileContents.size() > limit)
            throw FileSizeExceededError();
        return replyWith(reply);
    } catch (const FileSizeExceededError&) {
        return errorReply(Ctp::Error::DownloadLimitExceeded, "");
    } catch (const utils::FileNotFoundError&) {
        return errorReply(Ctp::Error::FileDoesNotExist, "");
    } catch (const utils::FileAccessError&) {
        return errorReply(Ctp::Error::NoReadAccess, "");
    } catch (const Ctp::Error& error) {
        return errorReply(error.type(), error.what());
    } catch (...) {
        return errorReply(Ctp::Error::FileDoesNotExist, "");
    }
}

} // namespace Boss
