#include "boss/analysis/CollectiveRequests.h"

#include "boss/analysis/AnalysisLimits.h"
#include "boss/analysis/AnalysisRequestRegistration.h"
#include "boss/analysis/StandardRequest.h"
#include "boss/requests/RequestHandlerFactory.h"

#include "rpc/Channel.h"
#include "serialization/CtpError.h"
#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"
#include "worker/queries/CollectiveQueries.h"
#include "worker/queries/GroupTimelines.h"
#include "worker/statedb/QueryLimits.h"

#include <algorithm>
#include <compare>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>

namespace Boss {

namespace Analysis {

void checkCollectiveSummaryRequest(const Ctp::CollectiveOperationSummary::ClientRequest& request)
{
    QueryLimits::checkTimeWindow(request.startTime, request.stopTime);
}

void checkCollectiveTimelineRequest(const Ctp::CollectiveOperationTimeline::ClientRequest& request)
{
    Worker::TimelineLimits::checkRequest(request.timeline, request.segmentCount);
    checkWindowOrder(request.timeline);
}

} // namespace Analysis

namespace {

template <typename Request> Request decodeRequest(const UniParListC& list, std::uint32_t command)
{
    const UniParInterface& payload = list.at(Ctp::RequestKey::Payload);
    try {
        return dynamic_cast<const MsgPack&>(payload).as<Request>();
    } catch (const std::bad_cast&) {
        throw Ctp::Error(Ctp::Error::ServerException,
            "The payload of request " + std::to_string(command)
                + " is not a map of the expected keys and value types.");
    }
}

Stp::CollectiveOperationSelection uniteSelections(
    Stp::CollectiveOperationSelection accumulated, Stp::CollectiveOperationSelection next, unsigned)
{
    Stp::mergeSelection(accumulated, next);
    return accumulated;
}

Stp::CollectiveOperationSummary::WorkerReply addSummaries(Stp::CollectiveOperationSummary::WorkerReply accumulated,
    Stp::CollectiveOperationSummary::WorkerReply next, unsigned)
{
    accumulated.merge(next);
    return accumulated;
}

Ctp::CollectiveOperationTimeline::ServerReply mergeTimelines(Ctp::CollectiveOperationTimeline::ServerReply accumulated,
    Ctp::CollectiveOperationTimeline::ServerReply next, unsigned)
{
    accumulated.merge(next);
    return accumulated;
}

// A total order, NaN included, so that a row does not depend on the order
// in which the workers answered.
bool drawnEarlier(
    const Ctp::CollectiveOperationTimeline::Operation& a, const Ctp::CollectiveOperationTimeline::Operation& b)
{
    std::strong_ordering order = std::strong_order(a.startTime, b.startTime);
    if (order == 0)
        order = std::strong_order(a.endTime, b.endTime);
    if (order == 0)
        order = std::tie(a.communicator, a.sequenceIndex, a.type) <=> std::tie(b.communicator, b.sequenceIndex, b.type);
    return order < 0;
}

} // namespace

CollectiveOperationSummaryRequest::CollectiveOperationSummaryRequest(
    SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_session(session)
    , m_request(decodeRequest<Ctp::CollectiveOperationSummary::ClientRequest>(request, command()))
    , m_selectionCall(session.m_rpc.getCollectiveImpl<std::future<Stp::CollectiveOperationSelection>,
                      Ctp::CollectiveOperationSummary::ClientRequest>(intercom::Channel::DOWN, intercom::Priority::Low,
          Worker::getCollectiveOperationSelectionFunction, &uniteSelections,
          std::tuple<Ctp::CollectiveOperationSummary::ClientRequest> {}))
    , m_summaryCall(session.m_rpc.getCollectiveImpl<std::future<Stp::CollectiveOperationSummary::WorkerReply>,
                    Stp::CollectiveOperationSelection>(intercom::Channel::DOWN, intercom::Priority::Low,
          Worker::getCollectiveOperationSummaryFunction, &addSummaries,
          std::tuple<Stp::CollectiveOperationSelection> {}))
{
    Analysis::checkCollectiveSummaryRequest(m_request);
}

void CollectiveOperationSummaryRequest::execute()
{
    if (!m_session.m_traceOpen)
        return;
    if (!m_selectionCall)
        throw std::bad_function_call();
    m_selectionFuture = m_selectionCall(m_request);
}

std::optional<RequestHandler::Replies> CollectiveOperationSummaryRequest::takeReplies()
{
    if (m_selectionFuture.valid()) {
        std::optional<Replies> failed
            = collectReply(m_selectionFuture, [this](Stp::CollectiveOperationSelection selection) {
                  if (!m_summaryCall)
                      throw std::bad_function_call();
                  m_summaryFuture = m_summaryCall(std::move(selection));
                  return Replies {};
              });
        if (!failed)
            return std::nullopt;
        // The selection is in (or failed): this future is done with.
        m_selectionFuture = {};
        if (!failed->empty())
            return failed;
    }
    return collectReply(m_summaryFuture, [this](Stp::CollectiveOperationSummary::WorkerReply merged) {
        Ctp::CollectiveOperationSummary::ServerReply reply;
        reply.request = m_request;
        reply.groupedByCommunicator = merged.groupedByCommunicator.toGroupedStatistics();
        reply.groupedByType = merged.groupedByType.toGroupedStatistics();
        UniParListC list = makeReply();
        list.insert(Ctp::ReplyKey::Payload, reply);
        writeReplyHeader(list);
        Replies replies;
        replies.push_back(std::move(list));
        return replies;
    });
}

CollectiveOperationTimelineRequest::CollectiveOperationTimelineRequest(
    SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_session(session)
    , m_request(decodeRequest<Ctp::CollectiveOperationTimeline::ClientRequest>(request, command()))
    , m_workerCall(session.m_rpc.getCollectiveImpl<std::future<Reply>, Stp::CollectiveOperationTimeline::BossRequest>(
          intercom::Channel::DOWN, intercom::Priority::Low, Worker::getCollectiveOperationTimelineFunction,
          &mergeTimelines, std::tuple<Stp::CollectiveOperationTimeline::BossRequest> {}))
{
    Analysis::checkCollectiveTimelineRequest(m_request);
}

void CollectiveOperationTimelineRequest::execute()
{
    if (!m_session.m_traceOpen)
        return;
    if (!m_workerCall)
        throw std::bad_function_call();
    m_firstStage = m_workerCall({ m_request, {} });
}

std::optional<RequestHandler::Replies> CollectiveOperationTimelineRequest::takeReplies()
{
    if (m_firstStage.valid()) {
        std::optional<Replies> failed = collectReply(m_firstStage, [this](Reply first) {
            Stp::CollectiveOperationSelection selection;
            for (const auto& [group, operations] : first.timelines) {
                for (const auto& operation : operations)
                    selection.selection[operation.communicator].insert(operation.sequenceIndex);
            }
            Stp::CollectiveOperationTimeline::BossRequest second { m_request, {} };
            second.operationSelection.value = std::move(selection);
            m_secondStage = m_workerCall(std::move(second));
            return Replies {};
        });
        if (!failed)
            return std::nullopt;
        m_firstStage = {};
        if (!failed->empty())
            return failed;
    }
    return collectReply(m_secondStage, [this](Reply merged) {
        merged.request = m_request;
        for (auto& [group, operations] : merged.timelines)
            std::sort(operations.begin(), operations.end(), drawnEarlier);
        UniParListC list = makeReply();
        list.insert(Ctp::ReplyKey::Payload, merged);
        writeReplyHeader(list);
        Replies replies;
        replies.push_back(std::move(list));
        return replies;
    });
}

template <>
struct StandardRequestTraits<Ctp::CollectiveOperationDetails::ClientRequest,
    Ctp::CollectiveOperationDetails::ServerReply> {
    static constexpr const char* workerFunction = Worker::getCollectiveOperationDetailsFunction;

    static void check(const Ctp::CollectiveOperationDetails::ClientRequest&) { }
    static void merge(
        Ctp::CollectiveOperationDetails::ServerReply& target, Ctp::CollectiveOperationDetails::ServerReply&& source)
    {
        target.merge(source);
    }
    static Ctp::CollectiveOperationDetails::ServerReply makeServerReply(
        Ctp::CollectiveOperationDetails::ServerReply&& merged,
        const Ctp::CollectiveOperationDetails::ClientRequest& request)
    {
        merged.request = request;
        return std::move(merged);
    }
};

using CollectiveOperationDetailsRequest = StandardRequest<Ctp::CollectiveOperationDetails::ClientRequest,
    Ctp::CollectiveOperationDetails::ClientRequest, Ctp::CollectiveOperationDetails::ServerReply>;

void registerCollectiveRequests(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<CollectiveOperationSummaryRequest>(registry, Ctp::GET_COLLECTIVE_OPERATION_SUMMARY);
    RequestHandlerFactory::add<CollectiveOperationTimelineRequest>(registry, Ctp::GET_COLLECTIVE_OPERATION_TIMELINE);
    RequestHandlerFactory::add<CollectiveOperationDetailsRequest>(registry, Ctp::GET_COLLECTIVE_OPERATION_DETAILS);
}

} // namespace Boss
