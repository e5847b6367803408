#include "worker/session/BatchedTraceSummaries.h"

#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"
#include "worker/session/DummySession.h"
#include "worker/session/SessionManager.h"
#include "worker/session/TraceContextBuilder.h"
#include "worker/session/TraceFormats.h"
#include "worker/store/UniFmt.h"

#include <memory>
#include <optional>

namespace Worker {

namespace {

// One file read into a throw-away trace data; nothing when it cannot be read.
std::optional<Stp::BatchedTraceSummaries::WorkerSummary> summaryOf(
    const std::string& fileName, const std::vector<Ctp::Thumbnail::Type>& types, const SessionManager* manager)
{
    DummySession session(manager);
    std::unique_ptr<UniFmt> format = createTraceFormat(fileName, session);
    if (!format)
        return std::nullopt;
    try {
        format->openFiles();
        if (!format->readDefinitions(false))
            return std::nullopt;
    } catch (const Ctp::Error&) {
        return std::nullopt;
    }
    format->finishDefinitions();

    Stp::BatchedTraceSummaries::WorkerSummary summary;
    summary.context = buildTraceContext(session);
    UniFmt::Thumbnails thumbnails;
    format->readThumbnails(thumbnails);
    for (Ctp::Thumbnail::Type type : types) {
        auto found = thumbnails.find(type);
        if (found != thumbnails.end())
            summary.thumbnails[type] = found->second;
    }
    return summary;
}

} // namespace

Stp::BatchedTraceSummaries::WorkerReply getBatchedTraceSummaries(const Stp::BatchedTraceSummaries::BossRequest& request,
    const SessionManager* manager, std::uint32_t workerCount, std::uint32_t workerRank)
{
    Stp::BatchedTraceSummaries::WorkerReply reply;
    if (workerCount == 0)
        workerCount = 1;
    for (std::size_t i = 0; i < request.fileNames.size(); ++i) {
        if (i % workerCount != workerRank)
            continue;
        const std::string& fileName = request.fileNames[i];
        if (auto summary = summaryOf(fileName, request.thumbnailTypes, manager))
            reply.traceSummaries[fileName] = std::move(*summary);
    }
    return reply;
}

void registerBatchedTraceSummaries(intercom::RpcRegistry& registry, SessionManager& manager)
{
    registry.registerFunction(Stp::BatchedTraceSummaries::workerFunction,
        [&manager, &registry](Stp::BatchedTraceSummaries::BossRequest request) {
            return getBatchedTraceSummaries(request, &manager, registry.workerCount(), registry.workerIndex());
        });
}

} // namespace Worker

ORVANE_DEFINE_ARRAY_HOOKS(Stp::BatchedTraceSummaries::BossRequest)
ORVANE_DEFINE_ARRAY_HOOKS(Stp::BatchedTraceSummaries::WorkerSummary)
ORVANE_DEFINE_ARRAY_HOOKS(Stp::BatchedTraceSummaries::WorkerReply)
