// The I/O state timeline (450): per row the I/O states of every location
// over the pixels of a window. The workers' flag sets are renumbered into
// one table as their replies are merged.

#include "boss/analysis/AnalysisRequestRegistration.h"
#include "boss/analysis/StandardRequest.h"

#include "serialization/IoStateTimelineMessages.h"
#include "worker/queries/IoStateTimelineQuery.h"

#include <utility>

namespace Boss {

template <> struct StandardRequestTraits<Ctp::IoStateTimeline::ClientRequest, Stp::IoStateTimeline::WorkerReply> {
    static constexpr const char* workerFunction = Worker::getIoStateTimelineFunction;

    static void check(const Ctp::IoStateTimeline::ClientRequest& request)
    {
        Worker::checkIoStateTimelineRequest(request);
    }

    static void merge(Stp::IoStateTimeline::WorkerReply& target, Stp::IoStateTimeline::WorkerReply&& source)
    {
        target.merge(std::move(source));
    }

    // The merged rows and flag sets with the handler's request.
    static Ctp::IoStateTimeline::ServerReply makeServerReply(
        Stp::IoStateTimeline::WorkerReply&& merged, const Ctp::IoStateTimeline::ClientRequest& request)
    {
        Ctp::IoStateTimeline::ServerReply reply = std::move(merged.reply);
        reply.request = request;
        return reply;
    }
};

using IoStateTimelineRequest = StandardRequest<Ctp::IoStateTimeline::ClientRequest, Ctp::IoStateTimeline::ClientRequest,
    Stp::IoStateTimeline::WorkerReply>;

void registerIoStateTimelineRequest(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<IoStateTimelineRequest>(registry, Ctp::GET_IO_STATE_TIMELINE);
}

} // namespace Boss
