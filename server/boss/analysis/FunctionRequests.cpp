#include "boss/analysis/FunctionRequests.h"

#include "boss/analysis/AnalysisRequestRegistration.h"
#include "boss/requests/RequestHandlerFactory.h"
#include "boss/requests/SessionInterface.h"

#include "rpc/Channel.h"
#include "serialization/CtpError.h"
#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"
#include "worker/queries/AlignTraceQuery.h"
#include "worker/session/SessionManager.h"

#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>

namespace Boss {

namespace {

// The request's payload as T. A payload of the wrong shape is answered with
// one error reply, like every other malformed request; the session goes on.
template <typename T> T decodePayload(const UniParListC& list, std::uint32_t command)
{
    const UniParInterface& payload = list.at(Ctp::RequestKey::Payload);
    try {
        return dynamic_cast<const MsgPack&>(payload).as<T>();
    } catch (const std::bad_cast&) {
        // msgpack's type errors are bad_casts too.
        throw Ctp::Error(Ctp::Error::ServerException,
            "The payload of request " + std::to_string(command)
                + " is not a map of the expected keys and value types.");
    }
}

} // namespace

std::uint32_t readFilterId(const UniParInterface& value)
{
    return dynamic_cast<const MsgPack&>(value).as<Ctp::FunctionFilter::FilterReference>().filterId;
}

// ---- add ------------------------------------------------------------------

AddFunctionFilterRequest::AddFunctionFilterRequest(SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_session(session)
    , m_request(decodePayload<Ctp::FunctionFilter::AddFilterRequest>(request, command()))
    , m_workerCall(
          session.m_rpc.getCollectiveImpl<std::future<void>, std::uint32_t, Ctp::FunctionFilter::AddFilterRequest>(
              intercom::Channel::DOWN, intercom::Priority::Low, Worker::SessionManager::addFunctionFilterFunction, {},
              std::tuple<std::uint32_t, Ctp::FunctionFilter::AddFilterRequest> {}))
{
    if (m_request.rules.size() > maxRules) {
        throw Ctp::Error(Ctp::Error::InvalidArgument,
            "A function filter may have at most " + std::to_string(maxRules) + " rules, not "
                + std::to_string(m_request.rules.size()) + ".");
    }
}

void AddFunctionFilterRequest::execute()
{
    if (!m_session.m_traceOpen)
        return;
    // Drawn before any worker is asked: a failed add spends its id too.
    m_filterId = m_session.nextId();
    if (!m_workerCall)
        throw std::bad_function_call();
    m_replyFuture = m_workerCall(m_filterId, m_request);
}

std::optional<RequestHandler::Replies> AddFunctionFilterRequest::takeReplies()
{
    return collectReply(m_replyFuture, [this]() {
        UniParListC reply = makeReply();
        reply.insert(Ctp::ReplyKey::Payload, Ctp::FunctionFilter::FilterReference { m_filterId });
        writeReplyHeader(reply);
        Replies replies;
        replies.push_back(std::move(reply));
        return replies;
    });
}

// ---- remove ---------------------------------------------------------------

RemoveFunctionFilterRequest::RemoveFunctionFilterRequest(SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_session(session)
{
    // The id is read first, so that a malformed request reports its own error.
    try {
        m_filterId = readFilterId(request.at(Ctp::RequestKey::Payload));
    } catch (const std::bad_cast&) {
        throw Ctp::Error(Ctp::Error::ServerException,
            "The payload of request 323 is not a map with a \"FilterId\" from 0 to 4294967295.");
    }
    m_workerCall = session.m_rpc.getCollectiveImpl<std::future<void>, std::int32_t>(intercom::Channel::DOWN,
        intercom::Priority::Low, Worker::SessionManager::removeFunctionFilterFunction, {}, std::tuple<std::int32_t> {});
}

void RemoveFunctionFilterRequest::execute()
{
    if (!m_session.m_traceOpen)
        return;
    if (!m_workerCall)
        throw std::bad_function_call();
    // The workers take the id as a signed number with the same bits.
    m_replyFuture = m_workerCall(static_cast<std::int32_t>(m_filterId));
}

std::optional<RequestHandler::Replies> RemoveFunctionFilterRequest::takeReplies()
{
    return collectReply(m_replyFuture, [this]() {
        UniParListC reply = makeReply();
        writeReplyHeader(reply);
        Replies replies;
        replies.push_back(std::move(reply));
        return replies;
    });
}

// ---- align ----------------------------------------------------------------

Ctp::AlignTrace::ServerReply mergeAlignTraceReplies(
    Ctp::AlignTrace::ServerReply&& accumulated, Ctp::AlignTrace::ServerReply next, unsigned long)
{
    if (accumulated.location == -1)
        std::swap(accumulated, next);
    return std::move(accumulated);
}

AlignTraceRequest::AlignTraceRequest(SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_session(session)
    , m_request(decodePayload<Ctp::AlignTrace::ClientRequest>(request, command()))
    , m_workerCall(
          session.m_rpc.getCollectiveImpl<std::future<Ctp::AlignTrace::ServerReply>, Ctp::AlignTrace::ClientRequest>(
              intercom::Channel::DOWN, intercom::Priority::Low, Worker::alignTraceFunction,
              [](Ctp::AlignTrace::ServerReply accumulated, Ctp::AlignTrace::ServerReply next, unsigned rank) {
                  return mergeAlignTraceReplies(std::move(accumulated), std::move(next), rank);
              },
              std::tuple<Ctp::AlignTrace::ClientRequest> {}))
{
}

void AlignTraceRequest::execute()
{
    if (!m_session.m_traceOpen)
        return;
    if (!m_workerCall)
        throw std::bad_function_call();
    m_replyFuture = m_workerCall(m_request);
}

std::optional<RequestHandler::Replies> AlignTraceRequest::takeReplies()
{
    return collectReply(m_replyFuture, [this](Ctp::AlignTrace::ServerReply merged) {
        UniParListC reply = makeReply();
        reply.insert(Ctp::ReplyKey::Payload, merged);
        writeReplyHeader(reply);
        Replies replies;
        replies.push_back(std::move(reply));
        return replies;
    });
}

void registerFunctionRequests(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<AddFunctionFilterRequest>(registry, Ctp::ADD_FUNCTION_FILTER);
    RequestHandlerFactory::add<RemoveFunctionFilterRequest>(registry, Ctp::REMOVE_FUNCTION_FILTER);
    RequestHandlerFactory::add<AlignTraceRequest>(registry, Ctp::ALIGN_TRACE);
}

} // namespace Boss

ORVANE_DEFINE_MAP_HOOKS(Ctp::FunctionFilter::FilterReference)
