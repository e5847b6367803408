#include "boss/control/OpenTraceRequest.h"

#include "boss/control/WorkerStep.h"
#include "boss/files/FileRoots.h"
#include "boss/merge/ReplyMerge.h"
#include "boss/requests/SessionInterface.h"

#include "formats/TraceFormatRegistration.h"
#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"
#include "worker/session/SessionManager.h"
#include "worker/session/TraceFormats.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <utility>

namespace Boss {

namespace {

using intercom::Channel;
using intercom::Priority;

Stp::OpenTrace::ContextData mergeContextData(
    Stp::OpenTrace::ContextData accumulated, Stp::OpenTrace::ContextData reply, unsigned /*rank*/)
{
    // Only the first worker's reader shares data; the others answer empty.
    if (accumulated.data.empty())
        return reply;
    return accumulated;
}

Stp::OpenTrace::ReadContextReply mergeReadContextReplies(
    Stp::OpenTrace::ReadContextReply accumulated, Stp::OpenTrace::ReadContextReply reply, unsigned /*rank*/)
{
    Merge::merge(accumulated, std::move(reply));
    return accumulated;
}

std::uint32_t mix(std::uint32_t h, std::uint32_t value)
{
    h ^= value;
    h += h << 12;
    h ^= h >> 22;
    h += h << 4;
    h ^= h >> 9;
    h += h << 10;
    h ^= h >> 2;
    h += h << 7;
    h ^= h >> 12;
    return h;
}

std::uint32_t decimalPart(const std::string& text)
{
    // strtol's leniency (blanks, sign, stop at the first non-digit) is the
    // id's definition; only the lower 32 bits count.
    return static_cast<std::uint32_t>(std::strtol(text.c_str(), nullptr, 10));
}

// The workers of the in-process server live in this process and open traces
// by the formats registered here; registering twice changes nothing.
void ensureTraceFormats()
{
    static std::once_flag once;
    std::call_once(once, [] { Formats::registerTraceFormats(); });
}

// Whether the file the workers would read lies in the server's roots: the
// named path and, for a folder, the trace file found in it (it may be a
// link).
bool withinRoots(const std::string& fileName)
{
    if (!FileRoots::resolveExisting(fileName))
        return false;
    std::optional<std::pair<TraceFormatKind, std::string>> format;
    try {
        format = traceFormatFromFileName(fileName);
    } catch (const std::filesystem::filesystem_error&) {
        // A folder in the roots that cannot be listed: the workers say so.
        return true;
    }
    return !format || FileRoots::resolveExisting(format->second).has_value();
}

template <typename T> bool isReady(const std::future<T>& future)
{
    return future.valid() && future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

OpenTraceRequest::WorkerProxy::WorkerProxy(const intercom::WrappingRpcFunctionFactory<unsigned long>& rpc)
    : openSession(rpc.getCollective<std::future<void>()>(
        Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction))
    , openTrace(rpc.getCollective<std::future<Stp::OpenTrace::ContextData>(Stp::OpenTrace::BossRequest)>(
          Channel::DOWN, Priority::Low, Worker::SessionManager::openTraceFunction, mergeContextData))
    , readContext(rpc.getCollective<std::future<Stp::OpenTrace::ReadContextReply>(Stp::OpenTrace::ContextData)>(
          Channel::DOWN, Priority::Low, Worker::SessionManager::readContextFunction, mergeReadContextReplies))
    , closeTrace(rpc.getCollective<void()>(Channel::DOWN, Priority::High, Worker::SessionManager::closeTraceFunction))
{
}

OpenTraceRequest::OpenTraceRequest(SessionInterface& session, const UniParListC& request)
    : RequestHandler(request)
    , m_session(session)
    , m_workers(session.m_rpc)
{
    const auto& payload = dynamic_cast<const MsgPack&>(request.at(Ctp::RequestKey::Payload));
    m_bossRequest.request = payload.as<Ctp::OpenTrace::ClientRequest>();
    // The workers read the named file from disk; nothing is streamed.
    m_bossRequest.streaming = false;
    m_bossRequest.fileSize = 0;
    ensureTraceFormats();
}

OpenTraceRequest::~OpenTraceRequest() = default;

void OpenTraceRequest::execute()
{
    if (m_session.m_traceOpen.load())
        return;
    // Outside the roots a trace answers as a missing file does, as it does
    // to the file requests, so that nothing is learnt about it.
    const std::string& fileName = m_bossRequest.request.fileName;
    if (FileRoots::confinesTraceOpens() && !withinRoots(fileName))
        throw Ctp::Error(Ctp::Error::FileDoesNotExist, Worker::missingTraceFileText(fileName));
    // A trace is loaded once per open: an abort that came after the last
    // load ended must not reach the next trace's load.
    m_session.m_loadAbortRequested.store(false);
    // Reading the trace may read its events: it is numbered as a load, so
    // that an abort from now on stops it.
    m_bossRequest.loadGeneration = ++m_session.m_loadGeneration;
    m_openSessionResult = m_workers.openSession();
}

std::optional<RequestHandler::Replies> OpenTraceRequest::takeReplies()
{
    if (m_openSessionResult.valid())
        return collectReply(m_openSessionResult, [this] { return sessionsOpened(); });
    if (m_openTraceResult.valid())
        return collectReply(
            m_openTraceResult, [this](Stp::OpenTrace::ContextData data) { return traceOpened(std::move(data)); });
    if (m_readArgument)
        return runWorkerStep(*this, [this] { return startReadingWhenCurrent(); });
    if (m_readContextResult.valid()) {
        // Whatever the outcome, the workers are done reading: the next load
        // may go.
        if (isReady(m_readContextResult))
            m_turn.release();
        return collectReply(m_readContextResult,
            [this](Stp::OpenTrace::ReadContextReply reply) { return contextRead(std::move(reply)); });
    }
    // execute() found a trace open already.
    return errorReply(Ctp::Error::Type { 0 }, std::string());
}

std::optional<RequestHandler::Replies> OpenTraceRequest::sessionsOpened()
{
    m_openTraceResult = m_workers.openTrace(m_bossRequest);
    return std::nullopt;
}

std::optional<RequestHandler::Replies> OpenTraceRequest::traceOpened(Stp::OpenTrace::ContextData data)
{
    // Every worker gets the first worker's shared bytes and the client's
    // choice, whatever it answered itself.
    data.loadEvents = m_bossRequest.request.loadEvents;
    m_readArgument = std::move(data);
    m_turn = LoadQueue::instance().enqueue();
    return startReadingWhenCurrent();
}

std::optional<RequestHandler::Replies> OpenTraceRequest::startReadingWhenCurrent()
{
    if (!m_turn.isCurrent())
        return std::nullopt;
    Stp::OpenTrace::ContextData argument = std::move(*m_readArgument);
    m_readArgument.reset();
    m_readContextResult = m_workers.readContext(std::move(argument));
    return std::nullopt;
}

std::optional<RequestHandler::Replies> OpenTraceRequest::contextRead(Stp::OpenTrace::ReadContextReply reply)
{
    UniParListC list = makeReply();
    m_session.m_traceOpen.store(true);
    reply.context.traceId = deriveTraceId(reply.context, reply.locationValues);
    m_session.m_context = reply.context;
    if (m_session.m_context.startTime < 0.0) {
        m_session.m_context.startTime = 0.0;
        m_session.m_context.stopTime = 1.0;
    }
    // The tree of this trace only: a trace opened before in this session
    // must not leave its children behind.
    auto& children = m_session.m_locationChildren;
    children.clear();
    for (const auto& [token, location] : m_session.m_context.locations.locations) {
        if (location.parent != -1 && location.parent != token)
            children[location.parent].push_back(token);
    }
    Ctp::OpenTrace::ClientRequest echoed = m_bossRequest.request;
    list.insert(Ctp::ReplyKey::Payload, Merge::makeServerReply(std::move(reply), std::move(echoed)));
    writeReplyHeader(list);
    Replies replies;
    replies.push_back(std::move(list));
    return replies;
}

RequestHandler::Replies OpenTraceRequest::errorReply(Ctp::Error::Type type, const std::string& message)
{
    m_session.m_traceOpen.store(false);
    m_session.m_locationChildren.clear();
    m_readArgument.reset();
    m_turn.release();
    m_workers.closeTrace();
    return RequestHandler::errorReply(type, message);
}

std::uint32_t OpenTraceRequest::deriveTraceId(
    const Stp::TraceContext& context, const std::map<std::int32_t, std::int32_t>& locationValues)
{
    std::uint32_t h = context.traceId;
    if (!context.traceIdLong.empty()) {
        const std::string& text = context.traceIdLong;
        const std::size_t half = text.size() / 2;
        h = mix(h, decimalPart(text.substr(0, half)));
        h = mix(h, decimalPart(text.substr(half)));
    } else {
        for (const auto& [token, value] : locationValues)
            h = mix(h, static_cast<std::uint32_t>(value));
    }
    return h;
}

} // namespace Boss
