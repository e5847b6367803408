// Opening a trace on a worker, the chunks of a streamed trace, the session's
// function filters and its load status.

#include "worker/session/WorkerSession.h"

#include "worker/session/StreamedFileReader.h"
#include "worker/session/TraceFormats.h"
#include "worker/statedb/FunctionFilterRules.h"
#include "worker/statedb/TdbState.h"
#include "worker/store/UniFmt.h"

#include "serialization/CtpError.h"

#include <cstring>
#include <exception>
#include <stdexcept>
#include <utility>

namespace Worker {

namespace {

FunctionFilterRules toFilterRules(const Ctp::FunctionFilter::AddFilterRequest& request)
{
    FunctionFilterRules rules;
    rules.op = request.op;
    rules.rules.reserve(request.rules.size());
    for (const Ctp::FunctionFilter::Rule& rule : request.rules) {
        // The kind is compared unsigned: a negative one names no kind.
        rules.rules.push_back(
            FunctionFilterRule { static_cast<std::uint32_t>(rule.type), rule.negate, rule.value, rule.stateTokens });
    }
    return rules;
}

} // namespace

std::shared_ptr<StreamedFileReader> Session::streamedReader() const
{
    std::lock_guard lock(m_streamedReaderMutex);
    return m_streamedReader;
}

Stp::OpenTrace::ContextData Session::openStreamedTrace(const Stp::OpenTrace::BossRequest& request)
{
    m_loadGeneration.store(request.loadGeneration);
    const std::string& fileName = request.request.fileName;
    std::unique_ptr<UniFmt> reader;
    std::exception_ptr failure;
    try {
        std::shared_ptr<StreamedFileReader> input;
        if (request.streaming)
            input = std::make_shared<StreamedFileReader>(request.fileSize);
        std::shared_ptr<StreamedFileReader> previous;
        {
            std::lock_guard lock(m_streamedReaderMutex);
            previous = std::exchange(m_streamedReader, input);
        }
        if (previous)
            previous->abort();
        reader = request.streaming ? createStreamedTraceFormat(fileName, input, *this)
                                   : createTraceFormat(fileName, *this);
    } catch (...) {
        failure = std::current_exception();
    }
    setTraceFormat(std::move(reader));
    // Chunk calls that wait for the open may go on, whatever became of it.
    setStreamReady();
    if (failure)
        std::rethrow_exception(failure);
    if (!m_traceFormat)
        throw Ctp::Error(Ctp::Error::UnknownTraceFormat, noTraceFileText(fileName));

    m_traceFormat->openFiles();
    setTraceFileName(fileName);
    if (!isMaster())
        return {};
    Stp::OpenTrace::ContextData reply;
    bool flag = false;
    const std::vector<char> shared = m_traceFormat->takeSharedData(flag);
    reply.data.resize(shared.size());
    if (!shared.empty())
        std::memcpy(reply.data.data(), shared.data(), shared.size());
    reply.compressed = flag;
    reply.loadEvents = request.request.loadEvents;
    return reply;
}

void Session::appendFileChunk(std::vector<std::byte> chunk)
{
    const ChunkCall call(*this);
    // Held to the end: the chunks of a file are queued one call at a time.
    std::unique_lock lock(m_streamMutex);
    m_streamCondition.wait(lock, [this] { return m_streamReady.load() || isAborted(); });
    const std::shared_ptr<StreamedFileReader> reader = streamedReader();
    if (!reader)
        throw std::logic_error("Cannot append a file chunk without an OpenTrace request enabling streaming!");
    reader->appendChunk(std::move(chunk));
}

void Session::addFunctionFilter(std::uint32_t filterId, const Ctp::FunctionFilter::AddFilterRequest& request)
{
    stateDatabase().addFunctionFilter(filterId, toFilterRules(request));
}

void Session::removeFunctionFilter(std::int32_t filterId)
{
    stateDatabase().removeFunctionFilter(filterId);
}

Stp::Status::WorkerReply Session::status() const
{
    const auto [state, progress] = loadStatus();
    Stp::Status::WorkerReply reply;
    reply.state = static_cast<std::uint32_t>(state);
    reply.progress = progress;
    return reply;
}

} // namespace Worker
