#pragma once

// Records of the file requests: file type, directory listing, file status,
// download and upload. Each travels as a map with str keys under the
// request or reply payload key; paths are read from str or bin.

#include "serialization/RecordRules.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Ctp {

// A request record holding only a path: {"Path"}.
struct PathRequest {
    std::string path;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f("Path", self.path); }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const PathRequest&, const PathRequest&) = default;
};

namespace FileType {

using ClientRequest = PathRequest;

inline constexpr const char* otf = "application/open-trace-format";
inline constexpr const char* otf2 = "application/open-trace-format-2";
inline constexpr const char* chromeTrace = "application/chrome-trace";
inline constexpr const char* wfcommons = "application/wfcommons";

// {"Request", "FilePath", "FileType"}: the file that was judged and its
// media type; both empty when the path names no trace.
struct ServerReply {
    ClientRequest request;
    std::string filePath;
    std::string fileType;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("FilePath", self.filePath)("FileType", self.fileType);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace FileType

namespace ListDirectory {

using ClientRequest = PathRequest;

// {"Request", "Directories", "Files"}: names in a directory, or the full
// paths of the starting points for an empty path.
struct ServerReply {
    ClientRequest request;
    std::vector<std::string> directories;
    std::vector<std::string> files;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Directories", self.directories)("Files", self.files);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace ListDirectory

namespace FileStatus {

using ClientRequest = PathRequest;

// {"Request", "Exists"}.
struct ServerReply {
    ClientRequest request;
    bool exists = false;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Exists", self.exists);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace FileStatus

namespace DownloadFile {

// The client's size limit. Sent as a non-negative integer; a negative one
// (the per-trace settings file asks with -1) means the client sets none,
// and the server's own cap applies. Written back as it was sent.
struct SizeLimit {
    std::uint64_t bytes = 0;
    // The negative value sent, 0 when the limit is a size.
    std::int64_t negative = 0;

    bool unlimited() const { return negative < 0; }

    template <typename Packer> void msgpack_pack(Packer& pk) const
    {
        if (unlimited())
            pk.pack_int64(negative);
        else
            pk.pack_uint64(bytes);
    }
    void msgpack_unpack(const msgpack::object& o)
    {
        if (o.type == msgpack::type::NEGATIVE_INTEGER) {
            negative = o.via.i64;
            bytes = 0;
            return;
        }
        ::serialization::read(o, bytes);
        negative = 0;
    }

    friend bool operator==(const SizeLimit&, const SizeLimit&) = default;
};

// {"Path", "MaximumFileSize"}.
struct ClientRequest {
    std::string path;
    SizeLimit maximumFileSize;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Path", self.path)("MaximumFileSize", self.maximumFileSize);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

// {"Request", "FileContents"}: the file's bytes as they are.
struct ServerReply {
    ClientRequest request;
    std::vector<std::byte> fileContents;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("FileContents", self.fileContents);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ServerReply&, const ServerReply&) = default;
};

} // namespace DownloadFile

namespace UploadFile {

// {"Path", "FileContents"}; the reply carries no record.
struct ClientRequest {
    std::string path;
    std::vector<std::byte> fileContents;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Path", self.path)("FileContents", self.fileContents);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const ClientRequest&, const ClientRequest&) = default;
};

} // namespace UploadFile

} // namespace Ctp
