#pragma once

// The function requests that do not fit the standard request: adding (322)
// and removing (323) a function filter, and aligning traces (512). Each
// calls one worker function on every worker at once.

#include "boss/requests/RequestHandler.h"

#include "rpc/WrappingRpcFunctionFactory.h"
#include "serialization/RecordRules.h"
#include "serialization/UniParInterface.h"
#include "serialization/UniParListC.h"
#include "serialization/WorkerFunctionMessages.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace Ctp::FunctionFilter {

// The reply to an add and the request of a removal: {"FilterId": id}.
struct FilterReference {
    std::uint32_t filterId = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("FilterId", self.filterId);
    }
    ORVANE_MAP_HOOKS_OUT_OF_LINE

    friend bool operator==(const FilterReference&, const FilterReference&) = default;
};

} // namespace Ctp::FunctionFilter

namespace Boss {

class SessionInterface;

// The filter id of an add reply or a removal request: "FilterId" of a map,
// 0 when the key is missing. std::bad_cast for a value that is no MsgPack,
// msgpack::type_error for anything but a map with a non-negative "FilterId"
// up to 4294967295.
std::uint32_t readFilterId(const UniParInterface& value);

// Command 322: draws a new filter id from the session, has every worker
// build the filter under it and answers {"FilterId": id}. The id is spent
// even when a worker refuses the rules.
class AddFunctionFilterRequest : public RequestHandler {
public:
    // Every rule is tested on every event whenever the filter is evaluated:
    // more rules than this are refused (Ctp::Error InvalidArgument) before
    // an id is drawn.
    static constexpr std::size_t maxRules = 4096;

    AddFunctionFilterRequest(SessionInterface& session, const UniParListC& request);

    void execute() override;
    std::optional<Replies> takeReplies() override;

private:
    SessionInterface& m_session;
    Ctp::FunctionFilter::AddFilterRequest m_request;
    std::uint32_t m_filterId = 0;
    std::function<intercom::CallFuture<void>(std::uint32_t, Ctp::FunctionFilter::AddFilterRequest)> m_workerCall;
    // Declared last: dropping it ends a wait for the workers before the rest goes.
    intercom::CallFuture<void> m_replyFuture;
};

// Command 323: every worker drops the filter; an id that none knows is no
// failure. The reply carries the header only.
class RemoveFunctionFilterRequest : public RequestHandler {
public:
    RemoveFunctionFilterRequest(SessionInterface& session, const UniParListC& request);

    void execute() override;
    std::optional<Replies> takeReplies() override;

    std::uint32_t filterId() const { return m_filterId; }

private:
    SessionInterface& m_session;
    std::uint32_t m_filterId = 0;
    std::function<intercom::CallFuture<void>(std::int32_t)> m_workerCall;
    intercom::CallFuture<void> m_replyFuture;
};

// Keeps the first reply of a worker that holds the location (location not
// -1), whole; while none has come, the latest reply.
Ctp::AlignTrace::ServerReply mergeAlignTraceReplies(
    Ctp::AlignTrace::ServerReply&& accumulated, Ctp::AlignTrace::ServerReply next, unsigned long tag);

// Command 512: the request goes unchanged to every worker; the answer of
// the worker that holds the location goes back unchanged.
class AlignTraceRequest : public RequestHandler {
public:
    AlignTraceRequest(SessionInterface& session, const UniParListC& request);

    void execute() override;
    std::optional<Replies> takeReplies() override;

    const Ctp::AlignTrace::ClientRequest& request() const { return m_request; }

private:
    SessionInterface& m_session;
    Ctp::AlignTrace::ClientRequest m_request;
    std::function<intercom::CallFuture<Ctp::AlignTrace::ServerReply>(Ctp::AlignTrace::ClientRequest)> m_workerCall;
    intercom::CallFuture<Ctp::AlignTrace::ServerReply> m_replyFuture;
};

} // namespace Boss
