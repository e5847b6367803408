#pragma once

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <istream>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

// Stream buffer over a zlib gz file. zlib's reader passes files that are not
// gzip-compressed through unchanged, so one reader serves plain and
// compressed files alike. A file is open either for reading or for writing.
//
// Read errors (a truncated or corrupt gzip file, an I/O error) are thrown from
// underflow() as std::ios_base::failure; the standard streams turn that into
// badbit, so a damaged file never reads as a clean end of file.
class gzfilebuf : public std::streambuf {
public:
    static constexpr std::streamsize defaultBufferSize = 8192;

    gzfilebuf();
    ~gzfilebuf() override;

    gzfilebuf(const gzfilebuf&) = delete;
    gzfilebuf& operator=(const gzfilebuf&) = delete;

    bool is_open() const { return m_handle != nullptr; }

    // Opens a file by name; null when a file is already open, the mode is
    // refused or zlib cannot open the file.
    gzfilebuf* open(const char* name, std::ios_base::openmode mode);
    // Works on an existing descriptor. The descriptor stays open when the
    // buffer is destroyed; close() closes it.
    gzfilebuf* attach(int fd, std::ios_base::openmode mode);
    // Null when nothing was open or flushing, compressing or closing failed;
    // the buffer is closed afterwards in any case.
    gzfilebuf* close();

    // zlib's gzsetparams on a file open for writing.
    int set_compression(int level, int strategy);

    // Bytes of the file as stored that zlib has consumed or produced so far
    // (for progress over compressed input); -1 when closed.
    std::int64_t compressed_offset() const;

    // Description of the last read, write or close failure; empty when none.
    const std::string& error_message() const { return m_error; }

protected:
    std::streamsize showmanyc() override;
    int_type underflow() override;
    int_type overflow(int_type c = traits_type::eof()) override;
    int sync() override;
    std::streambuf* setbuf(char_type* p, std::streamsize n) override;

private:
    gzfilebuf* openHandle(gzFile handle, std::ios_base::openmode mode, std::string name);
    void setupBuffer();
    void releaseBuffer();
    void resetPointers();
    void recordZlibError();

    gzFile m_handle = nullptr;
    std::ios_base::openmode m_mode {};
    // Descriptor given to attach(); zlib works on a duplicate of it, so that
    // destroying the buffer can release zlib's state without closing it.
    int m_attachedFd = -1;
    std::string m_name;

    std::unique_ptr<char[]> m_ownedBuf;
    char* m_buf = nullptr;
    std::streamsize m_bufSize = defaultBufferSize;
    bool m_ownsBuf = true;
    // The caller asked for unbuffered operation: a one-byte get buffer and
    // every written character goes to zlib on its own.
    bool m_unbuffered = false;

    std::string m_error;
};

class gzifstream : public std::istream {
public:
    gzifstream();
    explicit gzifstream(const char* name, std::ios_base::openmode mode = std::ios_base::in);
    explicit gzifstream(int fd, std::ios_base::openmode mode = std::ios_base::in);

    gzfilebuf* rdbuf() const { return const_cast<gzfilebuf*>(&m_buffer); }
    bool is_open() const { return m_buffer.is_open(); }

    void open(const char* name, std::ios_base::openmode mode = std::ios_base::in);
    void attach(int fd, std::ios_base::openmode mode = std::ios_base::in);
    void close();

    std::int64_t compressed_offset() const { return m_buffer.compressed_offset(); }

private:
    gzfilebuf m_buffer;
};

class gzofstream : public std::ostream {
public:
    gzofstream();
    explicit gzofstream(const char* name, std::ios_base::openmode mode = std::ios_base::out);
    explicit gzofstream(int fd, std::ios_base::openmode mode = std::ios_base::out);

    gzfilebuf* rdbuf() const { return const_cast<gzfilebuf*>(&m_buffer); }
    bool is_open() const { return m_buffer.is_open(); }

    void open(const char* name, std::ios_base::openmode mode = std::ios_base::out);
    void attach(int fd, std::ios_base::openmode mode = std::ios_base::out);
    // Flushes and finishes the gzip file; sets failbit when any of it failed
    // (for instance on a full disk). Call it to learn whether the file is whole.
    void close();

    int set_compression(int level, int strategy) { return m_buffer.set_compression(level, strategy); }

private:
    gzfilebuf m_buffer;
};

// A file opened for reading either as stored or inflated, told by gzip's
// magic number in its first two bytes: `gzip` reads a compressed file
// inflated (empty when zlib cannot open it), `plain` reads the file as stored
// from its start (not open when the file cannot be opened).
struct PlainOrGzipFile {
    std::unique_ptr<std::ifstream> plain;
    std::unique_ptr<gzifstream> gzip;
    bool compressed = false;
};
PlainOrGzipFile openPlainOrGzip(const std::string& fileName);
