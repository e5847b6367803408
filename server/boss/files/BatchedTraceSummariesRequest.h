#pragma once

#include "boss/files/FileRequest.h"
#include "boss/files/ThumbnailMessages.h"
#include "worker/session/BatchedTraceSummaries.h"

#include "serialization/TraceContext.h"

#include <cstdint>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace Ctp::BatchedTraceSummaries {

// {"FileNames", "ThumbnailRequests"}.
struct ClientRequest {
    std::set<std::string> fileNames;
    std::vector<Thumbnail::ClientRequest> thumbnailRequests;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("FileNames", self.fileNames)("ThumbnailRequests", self.thumbnailRequests);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE
};

// {"Context", "Thumbnails"}: one thumbnail reply per request whose type the
// trace has, in request order.
struct TraceSummary {
    Stp::TraceContext context;
    std::vector<Thumbnail::ServerReply> thumbnails;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Context", self.context)("Thumbnails", self.thumbnails);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE
};

// {"Request", "TraceSummaries"}: keyed by the file names as the client gave
// them; files that could not be read are missing.
struct ServerReply {
    ClientRequest request;
    std::map<std::string, TraceSummary> traceSummaries;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("TraceSummaries", self.traceSummaries);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE
};

} // namespace Ctp::BatchedTraceSummaries

namespace Boss {

// Command 260: the contexts and thumbnails of many trace files, read by the
// workers without opening a session. Every path must lie under the served
// roots: one that does not (or does not exist) refuses the whole request
// with error 9, as the other file requests answer. More than maxFiles files
// or a thumbnail width beyond the timeline limit give error 7.
class BatchedTraceSummariesRequest : public FileRequest {
public:
    static constexpr std::size_t maxFiles = 1024;

    BatchedTraceSummariesRequest(SessionInterface& session, const UniParListC& request);
    ~BatchedTraceSummariesRequest() override;

    void execute() override;
    std::optional<Replies> takeReplies() override;

private:
    SessionInterface& m_session;
    Ctp::BatchedTraceSummaries::ClientRequest m_request;
    // Resolved path sent to the workers to the name the client used.
    std::map<std::string, std::string> m_clientNames;
    std::future<Stp::BatchedTraceSummaries::WorkerReply> m_pending;
};

} // namespace Boss
