#pragma once

#include "boss/control/LoadQueue.h"
#include "boss/requests/RequestHandler.h"

#include "rpc/WrappingRpcFunctionFactory.h"
#include "serialization/OpenTraceMessages.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace Boss {

class SessionInterface;

// Command 3: opens the trace file the client names on every worker and
// records it in the session. Three collective calls, one after the other:
// the workers open a session, open the file, then read the trace context
// from the data the first worker's reader shares. The handler stays pending
// between them; the last one builds the reply (the request echoed, the trace
// features, the warnings) and stores the context, the trace id and the
// location tree in the session. Reading the context may read the events
// too, so that call waits for its turn in the LoadQueue.
//
// Any failure closes the trace on every worker and leaves the session
// without an open trace. An open while a trace is open is refused the same
// way (error type 0, empty message): the next open proceeds.
//
// The file is always read from the server's disk: the handler never streams
// bytes to the workers and fetches nothing from a network address. Where the
// server's file roots were set, a file outside them is refused as a missing
// one (error type 9).
class OpenTraceRequest : public RequestHandler {
public:
    // The callers of the worker functions, bound to the session's id.
    struct WorkerProxy {
        explicit WorkerProxy(const intercom::WrappingRpcFunctionFactory<unsigned long>& rpc);

        std::function<intercom::CallFuture<void>()> openSession;
        std::function<intercom::CallFuture<Stp::OpenTrace::ContextData>(Stp::OpenTrace::BossRequest)> openTrace;
        std::function<intercom::CallFuture<Stp::OpenTrace::ReadContextReply>(Stp::OpenTrace::ContextData)> readContext;
        // Blocks until every worker has closed the session's trace.
        std::function<void()> closeTrace;
    };

    // std::out_of_range "UniParListC::at" without a payload, std::bad_cast or
    // msgpack's type error for a malformed one, std::logic_error without
    // workers.
    OpenTraceRequest(SessionInterface& session, const UniParListC& request);
    ~OpenTraceRequest() override;

    void execute() override;
    std::optional<Replies> takeReplies() override;
    // Clears the session's trace and closes it on every worker first.
    Replies errorReply(Ctp::Error::Type type, const std::string& message) override;

    // The session's 32-bit trace id: context.traceId mixed with the two
    // halves of the long id read as decimal numbers, or, without a long id,
    // with every location value in ascending order of location.
    static std::uint32_t deriveTraceId(
        const Stp::TraceContext& context, const std::map<std::int32_t, std::int32_t>& locationValues);

private:
    std::optional<Replies> sessionsOpened();
    std::optional<Replies> traceOpened(Stp::OpenTrace::ContextData data);
    std::optional<Replies> startReadingWhenCurrent();
    std::optional<Replies> contextRead(Stp::OpenTrace::ReadContextReply reply);

    SessionInterface& m_session;
    Stp::OpenTrace::BossRequest m_bossRequest;
    WorkerProxy m_workers;
    // Before the calls: given back only after a running call was cancelled.
    LoadQueue::Turn m_turn;
    intercom::CallFuture<void> m_openSessionResult;
    intercom::CallFuture<Stp::OpenTrace::ContextData> m_openTraceResult;
    // The argument of the context read while it waits for its turn.
    std::optional<Stp::OpenTrace::ContextData> m_readArgument;
    intercom::CallFuture<Stp::OpenTrace::ReadContextReply> m_readContextResult;
};

} // namespace Boss
