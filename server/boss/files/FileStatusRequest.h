#pragma once

#include "boss/files/FileRequest.h"

#include <string>

namespace Boss {

// Command 257: whether a path exists. Paths outside the served roots do
// not, whatever is there.
class FileStatusRequest : public FileRequest {
public:
    FileStatusRequest(SessionInterface& session, const UniParListC& request);

    std::optional<Replies> takeReplies() override;

private:
    std::string m_path;
};

} // namespace Boss
