#include "boss/control/LoadEventsRequest.h"

#include "boss/control/WorkerStep.h"
#include "boss/merge/ContextMerge.h"
#include "boss/merge/ReplyMerge.h"
#include "boss/requests/SessionInterface.h"

#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"
#include "worker/session/SessionManager.h"

#include <chrono>
#include <cstdint>
#include <utility>

namespace Boss {

namespace {

using intercom::Channel;
using intercom::Priority;

Stp::LoadEvents::WorkerReply mergeLoadEventsReplies(
    Stp::LoadEvents::WorkerReply accumulated, Stp::LoadEvents::WorkerReply reply, unsigned /*rank*/)
{
    Merge::merge(accumulated, std::move(reply));
    return accumulated;
}

} // namespace

LoadEventsRequest::LoadEventsRequest(SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_session(session)
{
    const auto& payload = dynamic_cast<const MsgPack&>(request.at(Ctp::RequestKey::Payload));
    m_request = payload.as<Ctp::LoadEvents::ClientRequest>();
    m_loadEventsCall
        = session.m_rpc
              .getCollective<std::future<Stp::LoadEvents::WorkerReply>(std::uint64_t, Ctp::LoadEvents::ClientRequest)>(
                  Channel::DOWN, Priority::Low, Worker::SessionManager::loadEventsFunction, mergeLoadEventsReplies);
    m_closeTraceCall = session.m_rpc.getCollective<void()>(
        Channel::DOWN, Priority::High, Worker::SessionManager::closeTraceFunction);
    ++m_session.m_loadsActive;
}

LoadEventsRequest::~LoadEventsRequest()
{
    --m_session.m_loadsActive;
}

void LoadEventsRequest::execute()
{
    if (!m_session.m_traceOpen.load())
        return;
    m_turn = LoadQueue::instance().enqueue();
    m_waiting = true;
    // A plain range only; NaN, reversed or empty ranges leave it.
    if (m_request.startTime >= 0.0 && m_request.startTime < m_request.stopTime) {
        m_session.m_context.startTime = m_request.startTime;
        m_session.m_context.stopTime = m_request.stopTime;
    }
}

std::optional<RequestHandler::Replies> LoadEventsRequest::takeReplies()
{
    if (m_waiting) {
        return runWorkerStep(*this, [this]() -> std::optional<Replies> {
            // Aborted before it reached the workers: it fails as a load
            // aborted while running does.
            const auto failIfAborted = [this] {
                if (m_session.m_loadAbortRequested.exchange(false))
                    throw Ctp::Error(Ctp::Error::Unspecified, "The load was aborted.");
            };
            failIfAborted();
            if (!m_turn.isCurrent())
                return std::nullopt;
            m_waiting = false;
            // Numbered before the mark is read again: an abort marks first
            // and reads the number then, so it either fails the load here or
            // sends the workers this load's number.
            const std::uint64_t generation = ++m_session.m_loadGeneration;
            failIfAborted();
            m_pendingReply = m_loadEventsCall(generation, m_request);
            return std::nullopt;
        });
    }
    if (m_pendingReply.valid() && m_pendingReply.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        m_turn.release();
        // An abort that came while the workers loaded was theirs; left set,
        // it would fail the next load before it starts.
        m_session.m_loadAbortRequested.store(false);
    }
    return collectReply(
        m_pendingReply, [this](Stp::LoadEvents::WorkerReply reply) { return loaded(std::move(reply)); });
}

std::optional<RequestHandler::Replies> LoadEventsRequest::loaded(Stp::LoadEvents::WorkerReply reply)
{
    UniParListC list = makeReply();
    Stp::TraceContext loadedContext = reply.context;
    Merge::merge(m_session.m_context, std::move(loadedContext), false);
    list.insert(Ctp::ReplyKey::Payload, Merge::makeServerReply(std::move(reply)));
    writeReplyHeader(list);
    Replies replies;
    replies.push_back(std::move(list));
    return replies;
}

RequestHandler::Replies LoadEventsRequest::errorReply(Ctp::Error::Type type, const std::string& message)
{
    m_session.m_traceOpen.store(false);
    m_session.m_locationChildren.clear();
    m_waiting = false;
    m_turn.release();
    m_closeTraceCall();
    return RequestHandler::errorReply(type, message);
}

} // namespace Boss
