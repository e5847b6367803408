// The state timeline (353): per location group the dominant state of every
// stretch of pixels.

#include "boss/analysis/AnalysisLimits.h"
#include "boss/analysis/AnalysisRequestRegistration.h"
#include "boss/analysis/StandardRequest.h"
#include "boss/merge/StateTimelineMerge.h"

#include "worker/queries/GroupTimelines.h"

namespace Boss {

template <> struct StandardRequestTraits<Ctp::StateTimeline::ClientRequest, Stp::StateTimeline::WorkerReply> {
    static constexpr const char* workerFunction = Worker::getStateTimelineFunction;

    static void check(const Ctp::StateTimeline::ClientRequest& request)
    {
        Merge::checkRequest(request);
        Analysis::checkWindowOrder(request.timeline);
        // Every group may get a run per pixel.
        Analysis::checkPixelCells(request.timeline);
    }

    static void merge(Stp::StateTimeline::WorkerReply& target, Stp::StateTimeline::WorkerReply&& source)
    {
        Merge::merge(target, std::move(source));
    }

    static Ctp::StateTimeline::ServerReply makeServerReply(
        Stp::StateTimeline::WorkerReply&& merged, const Ctp::StateTimeline::ClientRequest& request)
    {
        return Merge::makeServerReply(merged, request);
    }
};

using StateTimelineRequest = StandardRequest<Ctp::StateTimeline::ClientRequest, Ctp::StateTimeline::ClientRequest,
    Stp::StateTimeline::WorkerReply>;

void registerStateTimelineRequest(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<StateTimelineRequest>(registry, Ctp::GET_STATE_TIMELINE);
}

} // namespace Boss
