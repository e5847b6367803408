// The message summary (384), the communication matrix (386) and the message
// summary timeline (387): standard requests whose workers answer for the
// messages their own locations sent and whose boss merges the answers.

#include "boss/analysis/CommunicationRequests.h"

#include "boss/analysis/AnalysisRequestRegistration.h"
#include "boss/analysis/StandardRequest.h"
#include "boss/merge/CommunicationMerge.h"

#include "serialization/CtpError.h"
#include "worker/queries/MessageQueries.h"
#include "worker/statedb/QueryLimits.h"

#include <stdexcept>
#include <string>

namespace Boss {

namespace Analysis {

namespace {

void checkAtMost(std::uint64_t value, std::uint64_t maximum, const char* what)
{
    if (value > maximum) {
        throw Ctp::Error(Ctp::Error::InvalidArgument,
            std::string(what) + " " + std::to_string(value) + " exceeds the maximum of " + std::to_string(maximum));
    }
}

} // namespace

void checkMessageSummaryRequest(const Ctp::MessageSummary::ClientRequest& request)
{
    QueryLimits::checkTimeWindow(request.startTime, request.stopTime);
}

void checkCommunicationMatrixRequest(const Ctp::CommunicationMatrix::ClientRequest& request)
{
    QueryLimits::checkTimeWindow(request.startTime, request.stopTime);
    const std::uint64_t rows = request.senderLocationGroups.size();
    const std::uint64_t columns = request.receiverLocationGroups.size();
    checkAtMost(rows, maxMatrixGroups, "Sender location groups");
    checkAtMost(columns, maxMatrixGroups, "Receiver location groups");
    checkAtMost(rows * columns, maxMatrixCells, "Matrix cells");
}

void checkMessageSummaryTimelineRequest(const Ctp::MessageSummaryTimeline::ClientRequest& request)
{
    checkMessageSummaryRequest(request.summaryRequest);
    QueryLimits::checkTimelineWidth(request.timelineWidth);
    try {
        Ctp::MessageSummaryTimeline::figureOf(Ctp::DataTransferStatistics {}, request.metric);
    } catch (const std::invalid_argument& error) {
        throw Ctp::Error(Ctp::Error::InvalidArgument, error.what());
    }
}

} // namespace Analysis

template <> struct StandardRequestTraits<Ctp::MessageSummary::ClientRequest, Ctp::MessageSummary::ServerReply> {
    static constexpr const char* workerFunction = Worker::getMessageSummaryFunction;

    static void check(const Ctp::MessageSummary::ClientRequest& request)
    {
        Analysis::checkMessageSummaryRequest(request);
    }
    static void merge(Ctp::MessageSummary::ServerReply& target, Ctp::MessageSummary::ServerReply&& source)
    {
        Merge::mergeMessageSummaryReplies(target, source);
    }
    static Ctp::MessageSummary::ServerReply makeServerReply(
        Ctp::MessageSummary::ServerReply&& merged, const Ctp::MessageSummary::ClientRequest& request)
    {
        merged.request = request;
        return std::move(merged);
    }
};

template <>
struct StandardRequestTraits<Ctp::CommunicationMatrix::ClientRequest, Ctp::CommunicationMatrix::ServerReply> {
    static constexpr const char* workerFunction = Worker::getCommunicationMatrixFunction;

    static void check(const Ctp::CommunicationMatrix::ClientRequest& request)
    {
        Analysis::checkCommunicationMatrixRequest(request);
    }
    static void merge(Ctp::CommunicationMatrix::ServerReply& target, Ctp::CommunicationMatrix::ServerReply&& source)
    {
        Merge::mergeCommunicationMatrixReplies(target, source);
    }
    static Ctp::CommunicationMatrix::ServerReply makeServerReply(
        Ctp::CommunicationMatrix::ServerReply&& merged, const Ctp::CommunicationMatrix::ClientRequest& request)
    {
        merged.request = request;
        return std::move(merged);
    }
};

template <>
struct StandardRequestTraits<Ctp::MessageSummaryTimeline::ClientRequest, Stp::MessageSummaryTimeline::WorkerReply> {
    static constexpr const char* workerFunction = Worker::getMessageSummaryTimelineFunction;

    static void check(const Ctp::MessageSummaryTimeline::ClientRequest& request)
    {
        Analysis::checkMessageSummaryTimelineRequest(request);
    }
    static void merge(
        Stp::MessageSummaryTimeline::WorkerReply& target, Stp::MessageSummaryTimeline::WorkerReply&& source)
    {
        Merge::mergeMessageSummaryTimelineReplies(target, source);
    }
    static Ctp::MessageSummaryTimeline::ServerReply makeServerReply(
        Stp::MessageSummaryTimeline::WorkerReply&& merged, const Ctp::MessageSummaryTimeline::ClientRequest& request)
    {
        return Merge::finalizeMessageSummaryTimeline(std::move(merged), request);
    }
};

using MessageSummaryRequest = StandardRequest<Ctp::MessageSummary::ClientRequest, Ctp::MessageSummary::ClientRequest,
    Ctp::MessageSummary::ServerReply>;
using CommunicationMatrixRequest = StandardRequest<Ctp::CommunicationMatrix::ClientRequest,
    Ctp::CommunicationMatrix::ClientRequest, Ctp::CommunicationMatrix::ServerReply>;
using MessageSummaryTimelineRequest = StandardRequest<Ctp::MessageSummaryTimeline::ClientRequest,
    Ctp::MessageSummaryTimeline::ClientRequest, Stp::MessageSummaryTimeline::WorkerReply>;

void registerCommunicationRequests(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<MessageSummaryRequest>(registry, Ctp::GET_MESSAGE_SUMMARY);
    RequestHandlerFactory::add<CommunicationMatrixRequest>(registry, Ctp::GET_COMMUNICATION_MATRIX);
    RequestHandlerFactory::add<MessageSummaryTimelineRequest>(registry, Ctp::GET_MESSAGE_SUMMARY_TIMELINE);
}

} // namespace Boss
