// The message timeline (385): per location group the messages of a window
// and their bursts per segment.

#include "boss/analysis/AnalysisLimits.h"
#include "boss/analysis/AnalysisRequestRegistration.h"
#include "boss/analysis/StandardRequest.h"
#include "boss/merge/MessageTimelineMerge.h"

#include "worker/queries/GroupTimelines.h"

namespace Boss {

template <> struct StandardRequestTraits<Ctp::MessageTimeline::ClientRequest, Stp::MessageTimeline::WorkerReply> {
    static constexpr const char* workerFunction = Worker::getMessageTimelineFunction;

    static void check(const Ctp::MessageTimeline::ClientRequest& request)
    {
        Merge::checkRequest(request);
        Analysis::checkWindowOrder(request.timeline);
    }

    static void merge(Stp::MessageTimeline::WorkerReply& target, Stp::MessageTimeline::WorkerReply&& source)
    {
        Merge::merge(target, std::move(source));
    }

    // The reply has the worker reply's members, with the client's request.
    static Stp::MessageTimeline::WorkerReply makeServerReply(
        Stp::MessageTimeline::WorkerReply&& merged, const Ctp::MessageTimeline::ClientRequest& request)
    {
        return Merge::makeServerReply(std::move(merged), request);
    }
};

using MessageTimelineRequest = StandardRequest<Ctp::MessageTimeline::ClientRequest, Ctp::MessageTimeline::ClientRequest,
    Stp::MessageTimeline::WorkerReply>;

void registerMessageTimelineRequest(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<MessageTimelineRequest>(registry, Ctp::GET_MESSAGE_TIMELINE);
}

} // namespace Boss
