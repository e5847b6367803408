#include "boss/files/RegularFile.h"

#include "utils/FileAccess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Boss {

RegularFile::RegularFile(const std::filesystem::path& path, Links links)
{
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer. The type is checked on the descriptor, so a file swapped in
    // after any earlier check is judged as well.
    const int noFollow = links == Links::Refuse ? O_NOFOLLOW : 0;
    m_fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | noFollow);
    if (m_fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
            throw utils::FileNotFoundError("");
        throw utils::FileAccessError("");
    }
    struct stat status { };
    if (::fstat(m_fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(m_fd);
        m_fd = -1;
        throw utils::FileAccessError("");
    }
    m_size = static_cast<std::uint64_t>(status.st_size);
    const int flags = ::fcntl(m_fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK);
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::vector<std::byte> RegularFile::readUpTo(std::uint64_t limit)
{
    const std::uint64_t wanted = limit == UINT64_MAX ? limit : limit + 1;
    std::vector<std::byte> bytes;
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(m_size, limit)));
    constexpr std::size_t block = 1 << 16;
    while (bytes.size() < wanted) {
        const std::size_t start = bytes.size();
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(block, wanted - start));
        bytes.resize(start + chunk);
        const ssize_t got = ::read(m_fd, bytes.data() + start, chunk);
        if (got < 0) {
            bytes.resize(start);
            if (errno == EINTR)
                continue;
            throw utils::FileAccessError("");
        }
        bytes.resize(start + static_cast<std::size_t>(got));
        if (got == 0)
            break;
    }
    return bytes;
}

} // namespace Boss
