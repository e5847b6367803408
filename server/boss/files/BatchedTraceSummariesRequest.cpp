#include "boss/files/BatchedTraceSummariesRequest.h"

#include "boss/files/FileRoots.h"
#include "boss/requests/SessionInterface.h"

#include "formats/TraceFormatRegistration.h"
#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"
#include "worker/statedb/QueryLimits.h"

#include <mutex>
#include <tuple>

namespace Boss {

using Stp::BatchedTraceSummaries::BossRequest;
using Stp::BatchedTraceSummaries::WorkerReply;

BatchedTraceSummariesRequest::BatchedTraceSummariesRequest(SessionInterface& session, const UniParListC& request)
    : FileRequest(request)
    , m_session(session)
    , m_request(readRequest<Ctp::BatchedTraceSummaries::ClientRequest>(request))
{
}

// The future of an asynchronous call joins its thread when released.
BatchedTraceSummariesRequest::~BatchedTraceSummariesRequest() = default;

void BatchedTraceSummariesRequest::execute()
{
    // The in-process workers read by the formats registered in this process;
    // registering twice changes nothing.
    static std::once_flag formatsRegistered;
    std::call_once(formatsRegistered, [] { Formats::registerTraceFormats(); });
    if (m_request.fileNames.size() > maxFiles)
        throw Ctp::Error(
            Ctp::Error::InvalidArgument, "At most " + std::to_string(maxFiles) + " files per batch are summarised.");
    std::vector<Ctp::Thumbnail::Type> types;
    for (const auto& thumbnail : m_request.thumbnailRequests) {
        QueryLimits::checkTimelineWidth(thumbnail.timelineWidth);
        types.push_back(thumbnail.type);
    }
    BossRequest bossRequest;
    for (const std::string& name : m_request.fileNames) {
        // Outside the roots reads as missing, so nothing is told about it.
        const auto path = FileRoots::resolveExisting(name);
        if (!path)
            throw Ctp::Error(Ctp::Error::FileDoesNotExist, "");
        const std::string resolved = path->string();
        if (m_clientNames.emplace(resolved, name).second)
            bossRequest.fileNames.push_back(resolved);
    }
    bossRequest.thumbnailTypes = std::move(types);

    const intercom::RpcRegistry* registry = m_session.m_rpc.registry();
    if (!registry)
        throw Ctp::Error(Ctp::Error::ServerException, "No workers.");
    auto call = registry->getAsyncCollectiveImpl<WorkerReply, BossRequest>(
        intercom::Channel::DOWN, intercom::Priority::Low, Stp::BatchedTraceSummaries::workerFunction,
        [](WorkerReply accumulated, WorkerReply reply, unsigned) {
            // Each file has one handler; should two answer, the first stays.
            for (auto& [name, summary] : reply.traceSummaries)
                accumulated.traceSummaries.try_emplace(name, std::move(summary));
            return accumulated;
        },
        std::tuple<BossRequest> {});
    m_pending = call(std::move(bossRequest));
}

std::optional<RequestHandler::Replies> BatchedTraceSummariesRequest::takeReplies()
{
    return collectReply(m_pending, [this](WorkerReply merged) {
        Ctp::BatchedTraceSummaries::ServerReply reply;
        reply.request = m_request;
        for (auto& [resolved, summary] : merged.traceSummaries) {
            const auto clientName = m_clientNames.find(resolved);
            if (clientName == m_clientNames.end())
                continue;
            Ctp::BatchedTraceSummaries::TraceSummary& entry = reply.traceSummaries[clientName->second];
            entry.context = std::move(summary.context);
            for (const auto& thumbnail : m_request.thumbnailRequests) {
                const auto stored = summary.thumbnails.find(thumbnail.type);
                if (stored == summary.thumbnails.end() || stored->second.empty() || thumbnail.timelineWidth == 0)
                    continue;
                Ctp::Thumbnail::ServerReply resampled;
                Ctp::Thumbnail::computeThumbnailReply(thumbnail, stored->second, resampled);
                entry.thumbnails.push_back(std::move(resampled));
            }
        }
        return replyWith(reply);
    });
}

} // namespace Boss

ORVANE_DEFINE_MAP_HOOKS(Ctp::BatchedTraceSummaries::ClientRequest)
ORVANE_DEFINE_MAP_HOOKS(Ctp::BatchedTraceSummaries::TraceSummary)
ORVANE_DEFINE_MAP_HOOKS(Ctp::BatchedTraceSummaries::ServerReply)
