#pragma once

#include "boss/files/FileRequest.h"

#include <cstddef>
#include <istream>
#include <string>

namespace Boss {

// Command 261: what a path designates before a client opens it. The answer
// names the file to open (the path itself, or the one trace file in the
// directory it names) and its media type, judged by the name and, for JSON
// files, by the first deciding key of the document's top level.
//
// Paths outside the served roots answer as missing files do: judged by the
// name alone, no file opened.
class FileTypeRequest : public FileRequest {
public:
    // The content of a JSON file is scanned this far at most (after
    // decompression), so a huge or endless file costs bounded time and
    // memory; a file undecided by then has no type.
    static constexpr std::size_t maxScannedBytes = std::size_t { 32 } << 20;

    FileTypeRequest(SessionInterface& session, const UniParListC& request);

    std::optional<Replies> takeReplies() override;

private:
    std::string m_path;
};

// The media type of one file by its name and, for ".json" and ".json.gz"
// names, by its content read from contentPath (by default the file
// itself). Empty when it is no trace or cannot be read; only regular files
// are read.
std::string detectFileType(const std::string& path);
std::string detectFileType(const std::string& path, const std::string& contentPath);

// The JSON content test: "application/chrome-trace" for a root array or a
// root object whose first key of either set is a Chrome key,
// "application/wfcommons" when it is a workflow key, else empty. Reads at
// most maxBytes of the stream, in blocks, only as far as the decision
// needs. A null stream gives the empty text.
std::string detectJsonFileType(std::istream* input, std::size_t maxBytes = FileTypeRequest::maxScannedBytes);

} // namespace Boss
