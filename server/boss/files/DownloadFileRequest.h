#pragma once

#include "boss/files/FileRequest.h"
#include "serialization/FileMessages.h"

#include <cstdint>

namespace Boss {

// Command 259: the bytes of one small file (settings files, source files,
// workflow descriptions). Type 9 for a path that is missing or outside the
// served roots, 10 for one that is no regular file or cannot be read, 12
// for a file larger than the client's limit or the server's cap.
class DownloadFileRequest : public FileRequest {
public:
    // The most the server sends, whatever the client accepts; it also
    // stands in for the limit of a client that sends a negative one.
    static constexpr std::uint64_t maxDownloadSize = std::uint64_t { 256 } << 20;

    DownloadFileRequest(SessionInterface& session, const UniParListC& request);

    std::optional<Replies> takeReplies() override;

    // The limit in force for a request's limit.
    static std::uint64_t effectiveLimit(const Ctp::DownloadFile::SizeLimit& limit);

private:
    Ctp::DownloadFile::ClientRequest m_request;
};

} // namespace Boss
