#include "boss/files/ListDirectoryRequest.h"

#include "boss/files/FileRoots.h"
#include "serialization/FileMessages.h"

#include <filesystem>
#include <set>
#include <stdexcept>

namespace Boss {

namespace fs = std::filesystem;

ListDirectoryRequest::ListDirectoryRequest(SessionInterface&, const UniParListC& request)
    : FileRequest(request)
    , m_path(readRequest<Ctp::ListDirectory::ClientRequest>(request).path)
{
}

std::optional<RequestHandler::Replies> ListDirectoryRequest::takeReplies()
{
    Ctp::ListDirectory::ServerReply reply;
    reply.request.path = m_path;
    if (m_path.empty()) {
        std::set<std::string> starts;
        for (const fs::path& root : FileRoots::roots())
            starts.insert(root.string());
        reply.directories.assign(starts.begin(), starts.end());
        return replyWith(reply);
    }

    const auto directory = FileRoots::resolveExisting(m_path);
    if (!directory)
        return errorReply(Ctp::Error::FileDoesNotExist, "");
    try {
        std::size_t listed = 0;
        for (const fs::directory_entry& entry : fs::directory_iterator(*directory)) {
            if (listed == maxEntries)
                break;
            std::string name = entry.path().filename().string();
            if (entry.is_symlink()) {
                const auto target = FileRoots::resolveExisting(entry.path().string());
                if (!target)
                    continue;
                const fs::file_status status = fs::status(*target);
                if (fs::is_directory(status))
                    reply.directories.push_back(std::move(name));
                else if (fs::is_regular_file(status))
                    reply.files.push_back(std::move(name));
                else
                    continue;
            } else if (entry.is_directory()) {
                reply.directories.push_back(std::move(name));
            } else if (entry.is_regular_file()) {
                reply.files.push_back(std::move(name));
            } else {
                continue;
            }
            ++listed;
        }
        return replyWith(reply);
    } catch (const std::runtime_error&) {
        return errorReply(Ctp::Error::PermissionDenied, "");
    }
}

} // namespace Boss
