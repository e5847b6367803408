#include "utils/GzipStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

// zlib's mode string for an open mode; empty when the mode is refused.
// Reading and writing at once is not supported. "e" keeps the descriptor
// from leaking into child processes.
std::string gzModeString(std::ios_base::openmode mode)
{
    using std::ios_base;
    const ios_base::openmode relevant = mode & (ios_base::in | ios_base::out | ios_base::trunc | ios_base::app);
    std::string result;
    if (relevant == ios_base::in)
        result = "r";
    else if (relevant == ios_base::out || relevant == (ios_base::out | ios_base::trunc))
        result = "w";
    else if (relevant == (ios_base::out | ios_base::app))
        result = "a";
    else
        return {};
    if (mode & ios_base::binary)
        result += 'b';
    return result + 'e';
}

// zlib takes and returns byte counts as int.
constexpr std::streamsize maxChunk = INT_MAX;

} // namespace

gzfilebuf::gzfilebuf() = default;

gzfilebuf::~gzfilebuf()
{
    if (m_handle) {
        sync();
        // For an attached buffer this closes only our duplicate descriptor.
        gzclose(m_handle);
        m_handle = nullptr;
    }
    releaseBuffer();
}

gzfilebuf* gzfilebuf::open(const char* name, std::ios_base::openmode mode)
{
    if (is_open() || name == nullptr)
        return nullptr;
    const std::string modeString = gzModeString(mode);
    if (modeString.empty())
        return nullptr;
    errno = 0;
    gzFile handle = gzopen(name, modeString.c_str());
    if (handle == nullptr) {
        m_error = std::string(name) + ": " + (errno != 0 ? std::strerror(errno) : "cannot open");
        return nullptr;
    }
    return openHandle(handle, mode, name);
}

gzfilebuf* gzfilebuf::attach(int fd, std::ios_base::openmode mode)
{
    if (is_open() || fd < 0)
        return nullptr;
    const std::string modeString = gzModeString(mode);
    if (modeString.empty())
        return nullptr;
    const int ownFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (ownFd < 0) {
        m_error = "descriptor " + std::to_string(fd) + ": " + std::strerror(errno);
        return nullptr;
    }
    gzFile handle = gzdopen(ownFd, modeString.c_str());
    if (handle == nullptr) {
        ::close(ownFd);
        m_error = "descriptor " + std::to_string(fd) + ": cannot open";
        return nullptr;
    }
    m_attachedFd = fd;
    return openHandle(handle, mode, "descriptor " + std::to_string(fd));
}

gzfilebuf* gzfilebuf::openHandle(gzFile handle, std::ios_base::openmode mode, std::string name)
{
    m_handle = handle;
    m_mode = mode;
    m_name = std::move(name);
    m_error.clear();
    setupBuffer();
    return this;
}

gzfilebuf* gzfilebuf::close()
{
    if (!m_handle)
        return nullptr;
    bool ok = sync() == 0;

    const int result = gzclose(m_handle);
    const int closeErrno = errno;
    m_handle = nullptr;
    if (result != Z_OK) {
        ok = false;
        if (m_error.empty()) {
            const char* reason = result == Z_ERRNO && closeErrno != 0 ? std::strerror(closeErrno)
                : result == Z_BUF_ERROR                               ? "unexpected end of file"
                                                                      : zError(result);
            m_error = m_name + ": " + reason;
        }
    }
    if (m_attachedFd >= 0) {
        // The last close of the file is where the kernel reports late write errors.
        if (::close(m_attachedFd) != 0 && ok) {
            ok = false;
            m_error = m_name + ": " + std::strerror(errno);
        }
        m_attachedFd = -1;
    }
    m_mode = {};
    releaseBuffer();
    return ok ? this : nullptr;
}

int gzfilebuf::set_compression(int level, int strategy)
{
    if (!m_handle)
        return Z_STREAM_ERROR;
    return gzsetparams(m_handle, level, strategy);
}

std::int64_t gzfilebuf::compressed_offset() const
{
    if (!m_handle)
        return -1;
    return static_cast<std::int64_t>(gzoffset(m_handle));
}

std::streamsize gzfilebuf::showmanyc()
{
    if (!m_handle || !(m_mode & std::ios_base::in))
        return -1;
    return std::max<std::streamsize>(egptr() - gptr(), 0);
}

gzfilebuf::int_type gzfilebuf::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (!m_handle || !(m_mode & std::ios_base::in))
        return traits_type::eof();

    const auto request = static_cast<unsigned>(std::min(m_bufSize, maxChunk));
    const int count = gzread(m_handle, m_buf, request);
    if (count <= 0) {
        setg(m_buf, m_buf, m_buf);
        // zlib answers a cut gzip file with 0 and Z_BUF_ERROR, which looks
        // like the end of the file unless the error state is checked.
        int errnum = Z_OK;
        const char* message = gzerror(m_handle, &errnum);
        if (count < 0 || errnum != Z_OK) {
            m_error = message != nullptr && *message != '\0' ? message : m_name + ": read error";
            throw std::ios_base::failure(m_error);
        }
        return traits_type::eof();
    }
    setg(m_buf, m_buf, m_buf + count);
    return traits_type::to_int_type(*m_buf);
}

gzfilebuf::int_type gzfilebuf::overflow(int_type c)
{
    const bool atEof = traits_type::eq_int_type(c, traits_type::eof());
    const bool writable = m_handle != nullptr && (m_mode & std::ios_base::out);

    if (pbase() != nullptr) {
        if (pptr() < pbase() || pptr() > epptr())
            return traits_type::eof();
        // The put area ends one byte before the buffer, so there is room for c.
        if (!atEof) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        const std::streamsize pending = pptr() - pbase();
        if (pending > 0) {
            if (!writable)
                return traits_type::eof();
            const int written = gzwrite(m_handle, pbase(), static_cast<unsigned>(pending));
            if (written != pending) {
                recordZlibError();
                return traits_type::eof();
            }
            setp(pbase(), epptr());
        }
    } else if (!atEof) {
        if (!writable)
            return traits_type::eof();
        const char ch = traits_type::to_char_type(c);
        if (gzwrite(m_handle, &ch, 1) != 1) {
            recordZlibError();
            return traits_type::eof();
        }
    }
    return traits_type::not_eof(c);
}

int gzfilebuf::sync()
{
    return traits_type::eq_int_type(overflow(traits_type::eof()), traits_type::eof()) ? -1 : 0;
}

std::streambuf* gzfilebuf::setbuf(char_type* p, std::streamsize n)
{
    // Dropping the buffer would lose input that has not been read yet.
    if (gptr() < egptr())
        return nullptr;
    if (sync() == -1)
        return nullptr;
    releaseBuffer();
    if (p == nullptr || n <= 0) {
        m_buf = nullptr;
        m_bufSize = 0;
        m_ownsBuf = true;
        m_unbuffered = true;
        if (m_handle)
            setupBuffer();
    } else {
        m_ownedBuf.reset();
        m_buf = p;
        m_bufSize = std::min(n, maxChunk);
        m_ownsBuf = false;
        m_unbuffered = false;
        resetPointers();
    }
    return this;
}

void gzfilebuf::setupBuffer()
{
    if (m_ownsBuf && m_buf == nullptr) {
        const std::streamsize size = m_unbuffered ? 1 : m_bufSize;
        m_ownedBuf = std::make_unique<char[]>(static_cast<std::size_t>(size));
        m_buf = m_ownedBuf.get();
        m_bufSize = size;
    }
    resetPointers();
}

void gzfilebuf::releaseBuffer()
{
    if (m_ownsBuf && m_buf != nullptr) {
        m_ownedBuf.reset();
        m_buf = nullptr;
    }
    resetPointers();
}

void gzfilebuf::resetPointers()
{
    if (m_buf == nullptr) {
        setg(nullptr, nullptr, nullptr);
        setp(nullptr, nullptr);
        return;
    }
    setg(m_buf, m_buf, m_buf);
    // Only a buffer open for writing gets a put area: the get and put areas
    // share the buffer, and a put area on a reading or closed buffer would
    // accept characters that can never be written.
    if (m_handle && (m_mode & std::ios_base::out) && !m_unbuffered)
        setp(m_buf, m_buf + m_bufSize - 1);
    else
        setp(nullptr, nullptr);
}

void gzfilebuf::recordZlibError()
{
    int errnum = Z_OK;
    const char* message = m_handle ? gzerror(m_handle, &errnum) : nullptr;
    m_error = message != nullptr && *message != '\0' ? message : m_name + ": write error";
}

gzifstream::gzifstream()
    : std::istream(nullptr)
{
    init(&m_buffer);
}

gzifstream::gzifstream(const char* name, std::ios_base::openmode mode)
    : gzifstream()
{
    open(name, mode);
}

gzifstream::gzifstream(int fd, std::ios_base::openmode mode)
    : gzifstream()
{
    attach(fd, mode);
}

void gzifstream::open(const char* name, std::ios_base::openmode mode)
{
    if (m_buffer.open(name, mode | std::ios_base::in))
        clear();
    else
        setstate(std::ios_base::failbit);
}

void gzifstream::attach(int fd, std::ios_base::openmode mode)
{
    if (m_buffer.attach(fd, mode | std::ios_base::in))
        clear();
    else
        setstate(std::ios_base::failbit);
}

void gzifstream::close()
{
    if (!m_buffer.close())
        setstate(std::ios_base::failbit);
}

gzofstream::gzofstream()
    : std::ostream(nullptr)
{
    init(&m_buffer);
}

gzofstream::gzofstream(const char* name, std::ios_base::openmode mode)
    : gzofstream()
{
    open(name, mode);
}

gzofstream::gzofstream(int fd, std::ios_base::openmode mode)
    : gzofstream()
{
    attach(fd, mode);
}

void gzofstream::open(const char* name, std::ios_base::openmode mode)
{
    if (m_buffer.open(name, mode | std::ios_base::out))
        clear();
    else
        setstate(std::ios_base::failbit);
}

void gzofstream::attach(int fd, std::ios_base::openmode mode)
{
    if (m_buffer.attach(fd, mode | std::ios_base::out))
        clear();
    else
        setstate(std::ios_base::failbit);
}

void gzofstream::close()
{
    if (!m_buffer.close())
        setstate(std::ios_base::failbit);
}

PlainOrGzipFile openPlainOrGzip(const std::string& fileName)
{
    PlainOrGzipFile file;
    file.plain = std::make_unique<std::ifstream>(fileName, std::ios::binary);
    if (!file.plain->is_open())
        return file;
    char magic[2] = {};
    file.compressed = file.plain->read(magic, 2) && static_cast<unsigned char>(magic[0]) == 0x1f
        && static_cast<unsigned char>(magic[1]) == 0x8b;
    if (file.compressed) {
        file.gzip = std::make_unique<gzifstream>(fileName.c_str());
        if (!file.gzip->is_open() || file.gzip->fail())
            file.gzip.reset();
    }
    file.plain->clear();
    file.plain->seekg(0);
    return file;
}
