#include "boss/files/UploadFileRequest.h"

#include "boss/files/FileRoots.h"
#include "serialization/FileMessages.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace Boss {

namespace fs = std::filesystem;

namespace {

bool writeAll(int fd, const std::vector<std::byte>& contents)
{
    const std::byte* next = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        next += written;
        left -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

UploadFileRequest::UploadFileRequest(SessionInterface&, const UniParListC& request)
    : FileRequest(request)
{
    Ctp::UploadFile::ClientRequest record = readRequest<Ctp::UploadFile::ClientRequest>(request);
    m_path = std::move(record.path);
    m_contents = std::move(record.fileContents);
}

std::optional<fs::path> UploadFileRequest::uploadTarget(const std::string& path)
{
    const std::string name = fs::path(path).filename().string();
    if (name.size() <= settingsSuffix.size() || !name.ends_with(settingsSuffix))
        return std::nullopt;
    std::optional<fs::path> target = FileRoots::resolveForWriting(path);
    if (!target)
        return std::nullopt;
    std::error_code error;
    const fs::file_status own = fs::symlink_status(*target, error);
    if (error && error != std::errc::no_such_file_or_directory)
        return std::nullopt;
    if (!fs::exists(own))
        return target;
    if (fs::is_symlink(own)) {
        // A settings file kept elsewhere through a link is written where the
        // link leads, if that is a settings file inside the roots.
        const auto linked = FileRoots::resolveExisting(target->string());
        if (!linked || !fs::is_regular_file(*linked) || !linked->filename().string().ends_with(settingsSuffix))
            return std::nullopt;
        return linked;
    }
    if (!fs::is_regular_file(own))
        return std::nullopt;
    return target;
}

bool UploadFileRequest::replaceFile(const fs::path& target, const std::vector<std::byte>& contents)
{
    std::string hidden(".");
    hidden.append(target.filename().string()).append(".XXXXXX");
    std::string temporary = (target.parent_path() / hidden).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // The new file keeps the permissions of the one it replaces.
    struct stat old { };
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : mode_t(0644);
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, contents) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temporary.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(temporary.c_str());
    return false;
}

std::optional<RequestHandler::Replies> UploadFileRequest::takeReplies()
{
    if (m_contents.size() > maxUploadSize)
        return errorReply(Ctp::Error::NoWriteAccess, "");
    const auto target = uploadTarget(m_path);
    if (!target || !replaceFile(*target, m_contents))
        return errorReply(Ctp::Error::NoWriteAccess, "");
    return emptyReply();
}

} // namespace Boss
