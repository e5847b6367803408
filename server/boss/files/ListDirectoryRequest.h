#pragma once

#include "boss/files/FileRequest.h"

#include <cstddef>
#include <string>

namespace Boss {

// Command 256: the sub-directories and regular files of one directory, or
// for an empty path the starting points of browsing, which are the served
// roots. A directory outside the roots answers as a missing one (type 9);
// one that cannot be listed gives type 15. Links are listed by what they
// lead to, and only when that lies inside the roots.
class ListDirectoryRequest : public FileRequest {
public:
    // Entries of one reply at most; the rest of a larger directory is left
    // out, so one request cannot build a reply beyond the frame limit.
    static constexpr std::size_t maxEntries = 200'000;

    ListDirectoryRequest(SessionInterface& session, const UniParListC& request);

    std::optional<Replies> takeReplies() override;

private:
    std::string m_path;
};

} // namespace Boss
