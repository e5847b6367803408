#pragma once

#include "boss/files/FileRequest.h"
#include "boss/files/ThumbnailMessages.h"

namespace Boss {

// Command 289: one thumbnail of the open trace, answered from the copy the
// workers handed the session when they read the trace. Error type 0 with
// an empty message when no trace is open, the trace has no thumbnail of the
// type, it has no columns, or the width is 0; type 7 for a width beyond the
// timeline limit.
class ThumbnailRequest : public FileRequest {
public:
    ThumbnailRequest(SessionInterface& session, const UniParListC& request);

    std::optional<Replies> takeReplies() override;

private:
    SessionInterface& m_session;
    Ctp::Thumbnail::ClientRequest m_request;
};

} // namespace Boss
