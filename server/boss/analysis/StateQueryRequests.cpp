// The requests that look at states along whole call paths: the state
// summary (352), the state details (354), the call-level timeline (358) and
// the call tree (359).

#include "boss/analysis/AnalysisRequestRegistration.h"
#include "boss/analysis/StandardRequest.h"
#include "boss/merge/StateQueryMerge.h"
#include "boss/requests/RequestHandlerFactory.h"

#include "worker/queries/StateQueries.h"

namespace Boss {

template <> struct StandardRequestTraits<Ctp::StateSummary::ClientRequest, Ctp::StateSummary::ServerReply> {
    static constexpr const char* workerFunction = Worker::getStateSummaryFunction;

    static void check(const Ctp::StateSummary::ClientRequest& request) { Merge::checkRequest(request); }

    static void merge(Ctp::StateSummary::ServerReply& target, Ctp::StateSummary::ServerReply&& source)
    {
        Merge::merge(target, std::move(source));
    }

    static Ctp::StateSummary::ServerReply makeServerReply(
        Ctp::StateSummary::ServerReply&& merged, const Ctp::StateSummary::ClientRequest& request)
    {
        return Merge::makeServerReply(std::move(merged), request);
    }
};

template <> struct StandardRequestTraits<Ctp::StateDetails::ClientRequest, Ctp::StateDetails::ServerReply> {
    static constexpr const char* workerFunction = Worker::getStateDetailsFunction;

    static void check(const Ctp::StateDetails::ClientRequest& request) { Merge::checkRequest(request); }

    static void merge(Ctp::StateDetails::ServerReply& target, Ctp::StateDetails::ServerReply&& source)
    {
        Merge::merge(target, std::move(source));
    }

    static Ctp::StateDetails::ServerReply makeServerReply(
        Ctp::StateDetails::ServerReply&& merged, const Ctp::StateDetails::ClientRequest& request)
    {
        return Merge::makeServerReply(std::move(merged), request);
    }
};

template <> struct StandardRequestTraits<Ctp::CallLevelTimeline::ClientRequest, Worker::CallLevelTimelineReply> {
    static constexpr const char* workerFunction = Worker::getCallLevelTimelineFunction;

    static void check(const Ctp::CallLevelTimeline::ClientRequest& request) { Merge::checkRequest(request); }

    static void merge(Worker::CallLevelTimelineReply& target, Worker::CallLevelTimelineReply&& source)
    {
        Merge::merge(target, std::move(source));
    }

    static Ctp::CallLevelTimeline::ServerReply makeServerReply(
        Worker::CallLevelTimelineReply&& merged, const Ctp::CallLevelTimeline::ClientRequest& request)
    {
        return Merge::makeServerReply(std::move(merged), request);
    }
};

template <> struct StandardRequestTraits<Ctp::CallTree::ClientRequest, Merge::CallTreeShare> {
    static constexpr const char* workerFunction = Worker::getCallTreeFunction;

    static void check(const Ctp::CallTree::ClientRequest& request) { Merge::checkRequest(request); }

    static void merge(Merge::CallTreeShare& target, Merge::CallTreeShare&& source)
    {
        Merge::merge(target, std::move(source));
    }

    static Stp::CallTree::WorkerReply makeServerReply(
        Merge::CallTreeShare&& merged, const Ctp::CallTree::ClientRequest& request)
    {
        return Merge::makeServerReply(std::move(merged), request);
    }
};

using StateSummaryRequest = StandardRequest<Ctp::StateSummary::ClientRequest, Ctp::StateSummary::ClientRequest,
    Ctp::StateSummary::ServerReply>;
using StateDetailsRequest = StandardRequest<Ctp::StateDetails::ClientRequest, Ctp::StateDetails::ClientRequest,
    Ctp::StateDetails::ServerReply>;
using CallLevelTimelineRequest = StandardRequest<Ctp::CallLevelTimeline::ClientRequest,
    Ctp::CallLevelTimeline::ClientRequest, Worker::CallLevelTimelineReply>;
using CallTreeRequest
    = StandardRequest<Ctp::CallTree::ClientRequest, Ctp::CallTree::ClientRequest, Merge::CallTreeShare>;

void registerStateQueryRequests(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<StateSummaryRequest>(registry, Ctp::GET_STATE_SUMMARY);
    RequestHandlerFactory::add<StateDetailsRequest>(registry, Ctp::GET_STATE_DETAILS);
    RequestHandlerFactory::add<CallLevelTimelineRequest>(registry, Ctp::GET_CALL_LEVEL_TIMELINE);
    RequestHandlerFactory::add<CallTreeRequest>(registry, Ctp::GET_CALL_TREE);
}

} // namespace Boss
