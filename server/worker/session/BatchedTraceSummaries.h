#pragma once

// Summaries of many trace files at once, without a trace session: each
// worker reads the definitions and thumbnails of the files whose position
// in the list falls to it.

#include "serialization/RecordRules.h"
#include "serialization/TraceContext.h"
#include "worker/store/ThumbnailTypes.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace intercom {
class RpcRegistry;
}

namespace Stp::BatchedTraceSummaries {

inline constexpr const char* workerFunction = "worker::getBatchedTraceSummaries";

// [fileNames, thumbnailTypes]: the files in the boss's order and the
// thumbnail types the client asks for. The boss resamples the returned
// columns to each request's width, so the workers need the types only.
struct BossRequest {
    std::vector<std::string> fileNames;
    std::vector<Ctp::Thumbnail::Type> thumbnailTypes;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.fileNames)(self.thumbnailTypes);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE
};

// [context, thumbnails]: the stored columns of each requested type the
// trace has.
struct WorkerSummary {
    Stp::TraceContext context;
    std::map<Ctp::Thumbnail::Type, std::vector<Ctp::Thumbnail::Summary>> thumbnails;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.context)(self.thumbnails);
    }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE
};

// [traceSummaries]: file name to summary, for the files this worker read.
struct WorkerReply {
    std::map<std::string, WorkerSummary> traceSummaries;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f(self.traceSummaries); }
    ORVANE_ARRAY_HOOKS_OUT_OF_LINE
};

} // namespace Stp::BatchedTraceSummaries

namespace Worker {

class SessionManager;

// Reads the files at positions rank, rank + count, ... of the list; a file
// of unknown type, or one that cannot be opened or whose definitions
// cannot be read, is left out.
Stp::BatchedTraceSummaries::WorkerReply getBatchedTraceSummaries(const Stp::BatchedTraceSummaries::BossRequest& request,
    const SessionManager* manager, std::uint32_t workerCount, std::uint32_t workerRank);

void registerBatchedTraceSummaries(intercom::RpcRegistry& registry, SessionManager& manager);

} // namespace Worker
