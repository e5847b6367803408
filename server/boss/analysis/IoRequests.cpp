// The I/O timeline (449): per location group the I/O operations of a window
// and their bursts per segment; and the I/O details (451): one operation.

#include "boss/analysis/AnalysisLimits.h"
#include "boss/analysis/AnalysisRequestRegistration.h"
#include "boss/analysis/StandardRequest.h"
#include "boss/merge/IoTimelineMerge.h"

#include "worker/queries/GroupTimelines.h"

#include <stdexcept>

namespace Boss {

template <> struct StandardRequestTraits<Ctp::IoTimeline::ClientRequest, Stp::IoTimeline::WorkerReply> {
    static constexpr const char* workerFunction = Worker::getIoTimelineFunction;

    static void check(const Ctp::IoTimeline::ClientRequest& request)
    {
        Merge::checkRequest(request);
        Analysis::checkWindowOrder(request.timeline);
    }

    static void merge(Stp::IoTimeline::WorkerReply& target, Stp::IoTimeline::WorkerReply&& source)
    {
        Merge::merge(target, std::move(source));
    }

    static Ctp::IoTimeline::ServerReply makeServerReply(
        Stp::IoTimeline::WorkerReply&& merged, const Ctp::IoTimeline::ClientRequest& request)
    {
        return Merge::makeServerReply(std::move(merged), request);
    }
};

template <> struct StandardRequestTraits<Ctp::IoDetails::ClientRequest, Ctp::IoDetails::ServerReply> {
    static constexpr const char* workerFunction = Worker::getIoDetailsFunction;

    // Any operation may be asked for; one that no worker holds is answered
    // with the empty reply.
    static void check(const Ctp::IoDetails::ClientRequest&) { }

    // Only the owner of the location answers with the operation: a second
    // answer means two workers claim it, and neither can be trusted.
    static void merge(Ctp::IoDetails::ServerReply& target, Ctp::IoDetails::ServerReply&& source)
    {
        const Ctp::IoDetails::ServerReply empty;
        if (target != empty && source != empty)
            throw std::invalid_argument(
                "Expected exactly one I/O details result but got multiple valid ones to merge!");
        Merge::merge(target, std::move(source));
    }

    // The answering worker's reply as it is, or the empty one.
    static Ctp::IoDetails::ServerReply makeServerReply(
        Ctp::IoDetails::ServerReply&& merged, const Ctp::IoDetails::ClientRequest&)
    {
        return std::move(merged);
    }
};

using IoTimelineRequest
    = StandardRequest<Ctp::IoTimeline::ClientRequest, Ctp::IoTimeline::ClientRequest, Stp::IoTimeline::WorkerReply>;
using IoDetailsRequest
    = StandardRequest<Ctp::IoDetails::ClientRequest, Ctp::IoDetails::ClientRequest, Ctp::IoDetails::ServerReply>;

void registerIoRequests(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<IoTimelineRequest>(registry, Ctp::GET_IO_TIMELINE);
    RequestHandlerFactory::add<IoDetailsRequest>(registry, Ctp::GET_IO_DETAILS);
}

} // namespace Boss
