#pragma once

#include "worker/session/ProxyWorker.h"
#include "worker/store/SessionInterface.h"
#include "worker/store/ThumbnailTypes.h"

#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"
#include "serialization/WorkerFunctionMessages.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class UniFmt;

namespace intercom {
class RpcRegistry;
}

namespace Worker {

class SessionManager;
class StreamedFileReader;

// Sends the trace's thumbnails to the boss (destination 0).
using ThumbnailSender
    = std::function<void(std::uint32_t destination, std::uint64_t sessionId, Ctp::Thumbnail::Thumbnails thumbnails)>;

// What a session uses of its worker: its place among the workers and the
// calls to the other workers and to the boss.
struct SessionLinks {
    // Taken from the worker's registry: the workers' channel (one worker,
    // rank 0 without it), the calls on it and the thumbnail call to the boss
    // (empty without a channel to the boss).
    static SessionLinks fromRegistry(const intercom::RpcRegistry* registry, std::uint64_t maxOpenFiles);

    std::uint32_t workerCount = 1;
    std::uint32_t workerRank = 0;
    std::uint64_t maxOpenFiles = 0;
    ProxyWorker proxy;
    ThumbnailSender thumbnailSender;
};

// One opened trace on one worker: this worker's share of the trace (the
// locations it owns), the trace-format reader that fills it, and the
// shipment of records that belong to other workers. The sessions of one id
// on all workers together hold the whole trace.
class Session : public SessionInterface {
public:
    static constexpr const char* setThumbnailsFunction = "boss::session::setThumbnails";

    Session(std::uint64_t sessionId, SessionManager* manager, SessionLinks links);
    ~Session() override;

    std::uint32_t workerCount() const override;
    std::uint32_t workerRank() const override;
    bool isMaster() const override;
    std::uint64_t maxOpenFiles() const override;
    bool isAborted() const override;
    // Each shipment moves its batch into the call: nothing is copied.
    void sendUnmatchedMessages(PendingUnmatchedMessages& pending, bool last) override;
    void sendEventsToDistribute(PendingEvents& pending, bool last) override;

    // The receiving side of the other workers' shipments; run on an RPC
    // thread of this worker, concurrently with its reading. Only waits for
    // the store's lock. std::logic_error when no trace is open.
    void enqueueEventsToDistribute(UniFmtTypes::EventsPerWorker events, bool last);
    void enqueueUnmatchedMessages(std::vector<UnmatchedMessage> halves, bool last);

    // Aborts the loads numbered up to generation (the boss numbers a
    // session's loads and opens from 1). When that takes in the running or
    // last started one, it stops: waiting readers give up, a streamed input
    // stops, and this returns once no chunk call runs in the session any
    // more. A load that has not started yet fails when it starts; a later
    // one is not touched.
    void abortLoad(std::uint64_t generation);
    // Aborts every load, started or not.
    void abortLoad();

    // Creates the trace's reader and opens the trace, which starts the
    // request's load generation (see abortLoad): with streaming the reader
    // of the chunks that appendFileChunk queues, else the reader the file
    // name picks (createTraceFormat). Ctp::Error 1 (noTraceFileText) when no
    // reader fits the name; the reader's own errors as they come (and those
    // of createTraceFormat). The first worker answers with the data its reader
    // shares with the others and the request's loadEvents, the others with
    // nothing.
    Stp::OpenTrace::ContextData openStreamedTrace(const Stp::OpenTrace::BossRequest& request);
    // Queues the next chunk of a streamed trace (an empty one ends it);
    // waits for the open request and for room in the queue.
    // std::logic_error when the trace was not opened for streaming.
    void appendFileChunk(std::vector<std::byte> chunk);

    // The function filters of the state database in use.
    void addFunctionFilter(std::uint32_t filterId, const Ctp::FunctionFilter::AddFilterRequest& request);
    void removeFunctionFilter(std::int32_t filterId);

    // The load status as the status request reports it.
    Stp::Status::WorkerReply status() const;

    // Loads the selected events of the trace on every worker at once and
    // answers with the context of the load. One load per session: a second
    // one, or one while another runs, is refused with Ctp::Error; whatever
    // happens, every other worker gets this worker's final batches, so that
    // none of them waits for it. Ctp::Error when reading fails or the load
    // is aborted; generation numbers the load for abortLoad, and a load
    // aborted before it starts fails at once.
    Stp::LoadEvents::WorkerReply loadEvents(
        const Ctp::LoadEvents::ClientRequest& request, std::uint64_t generation = 0);
    // The end of reading: the exchange with the other workers, the report
    // of unmatched message halves and, after success, the finishing of the
    // stores (open states closed at endTime).
    void finalizeEventReading(bool success, double endTime);
    // Reads the trace's definitions (with loadEvents also its events, and
    // then takes part in the workers' exchange at the end of reading) and
    // answers with the trace context as this worker knows it. The master
    // worker sends the trace's thumbnails to the boss. Every failure leaves
    // as Ctp::Error (type 18 for other exceptions), after the final batches
    // owed to the other workers are sent.
    Stp::OpenTrace::ReadContextReply readContext(const Stp::OpenTrace::ContextData& request);
    bool eventsReadWithDefinitions() const { return m_eventsReadWithDefinitions; }
    // The session's time range, once known.
    std::optional<std::pair<double, double>> loadTimeRange() const { return m_traceTimeRange; }

    // Counts a running appendFileChunk call for abortLoad.
    class ChunkCall {
    public:
        explicit ChunkCall(Session& session);
        ~ChunkCall();
        ChunkCall(const ChunkCall&) = delete;
        ChunkCall& operator=(const ChunkCall&) = delete;

    private:
        Session& m_session;
    };

    std::uint64_t sessionId() const { return m_sessionId; }
    SessionManager* manager() const { return m_manager; }
    const std::string& traceFileName() const { return m_traceFileName; }
    void setTraceFileName(std::string name) { m_traceFileName = std::move(name); }

    // The reader of the opened trace; set once when the trace is opened,
    // before any other worker ships to this session.
    void setTraceFormat(std::unique_ptr<UniFmt> reader);
    UniFmt* traceFormat() const override { return m_traceFormat.get(); }

    // std::bad_function_call without a channel to the boss.
    void sendThumbnails(Ctp::Thumbnail::Thumbnails thumbnails);

    // Streamed input: set when an open request has been handled.
    bool streamReady() const { return m_streamReady.load(); }
    void setStreamReady();
    // Waits until the stream is ready or the load is aborted.
    void waitForStreamReady();

private:
    UniFmt& openTraceFormat() const;
    std::shared_ptr<StreamedFileReader> streamedReader() const;
    void finishTraceData(double endTime);
    // The load's time range; else the trace's (kept once known); (-1, -1)
    // while nothing is known.
    std::pair<double, double> sessionTimeRange();
    // Empty final batches of both kinds to every other worker.
    void releasePeers() noexcept;

    std::uint64_t m_sessionId;
    SessionManager* m_manager;
    std::uint32_t m_workerCount;
    std::uint32_t m_workerRank;
    std::uint64_t m_maxOpenFiles;
    ThumbnailSender m_thumbnailSender;
    ProxyWorker::EnqueueUnmatchedMessages m_enqueueUnmatchedMessages;
    ProxyWorker::EnqueueEventsToDistribute m_enqueueEventsToDistribute;
    std::atomic<std::int64_t> m_activeChunkCalls { 0 };
    std::mutex m_streamMutex;
    std::condition_variable m_streamCondition;
    std::atomic<bool> m_streamReady { false };
    // Guards the pointer alone: abortLoad must reach the reader while a
    // chunk call holds m_streamMutex and waits for room in its queue.
    mutable std::mutex m_streamedReaderMutex;
    std::shared_ptr<StreamedFileReader> m_streamedReader;
    std::unique_ptr<UniFmt> m_traceFormat;
    // The generation of the load (or open) running or last started; every
    // one up to m_abortedUpTo is aborted (0: none).
    std::atomic<std::uint64_t> m_loadGeneration { 0 };
    std::atomic<std::uint64_t> m_abortedUpTo { 0 };
    std::atomic<bool> m_loadRunning { false };
    bool m_eventsLoaded = false;
    bool m_timeIntervalUsed = false;
    std::optional<std::pair<double, double>> m_traceTimeRange;
    bool m_eventsReadWithDefinitions = false;
    std::string m_traceFileName;
};

} // namespace Worker
