#pragma once

// The handler of most analysis commands: decode the client's request, check
// its sizes, call one worker function on every worker at once, fold the
// workers' replies into one and answer with exactly one reply list.
//
// An instance only says what differs per command, in a specialisation of
// StandardRequestTraits<ClientRequest, WorkerReply> next to its registration:
//
//   static constexpr const char* workerFunction;
//   // Ctp::Error (InvalidArgument) for a request whose sizes or times the
//   // boss must not pass on; runs before any worker is called.
//   static void check(const ClientRequest& request);
//   // Folds one worker's reply into the accumulated one.
//   static void merge(WorkerReply& target, WorkerReply&& source);
//   // The client's reply from the merged one.
//   static auto makeServerReply(WorkerReply&& merged, const ClientRequest& request);

#include "boss/requests/RequestHandler.h"
#include "boss/requests/SessionInterface.h"

#include "rpc/Channel.h"
#include "rpc/WrappingRpcFunctionFactory.h"
#include "serialization/CtpError.h"
#include "serialization/Envelope.h"
#include "serialization/MsgPack.h"
#include "serialization/UniParListC.h"

#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>

namespace Boss {

template <class ClientRequest, class WorkerReply> struct StandardRequestTraits;

template <class ClientRequest, class BossRequest, class WorkerReply> class StandardRequest : public RequestHandler {
public:
    using Traits = StandardRequestTraits<ClientRequest, WorkerReply>;

    // Binds the worker call (std::logic_error without workers), decodes the
    // payload (std::out_of_range "UniParListC::at" without one; a Ctp::Error
    // for a payload of the wrong shape) and checks the request (Ctp::Error
    // InvalidArgument), so that a refused request never reaches a worker.
    StandardRequest(SessionInterface& session, const UniParListC& request)
        : RequestHandler(request)
        , m_session(session)
        , m_workerCall(session.m_rpc.getCollectiveImpl<std::future<WorkerReply>, BossRequest>(intercom::Channel::DOWN,
              intercom::Priority::Low, Traits::workerFunction, &fold, std::tuple<BossRequest> {}))
        , m_request(decode(request, command()))
    {
        Traits::check(m_request);
    }

    // Without an open trace nothing is sent; takeReplies() then answers
    // "Invalid worker reply future".
    void execute() override
    {
        if (!m_session.m_traceOpen)
            return;
        if (!m_workerCall)
            throw std::bad_function_call();
        m_future = m_workerCall(BossRequest(m_request));
    }

    std::optional<Replies> takeReplies() override
    {
        return collectReply(m_future, [this](WorkerReply merged) {
            UniParListC reply = makeReply();
            reply.insert(Ctp::ReplyKey::Payload, Traits::makeServerReply(std::move(merged), m_request));
            writeReplyHeader(reply);
            Replies replies;
            replies.push_back(std::move(reply));
            return replies;
        });
    }

    const ClientRequest& request() const { return m_request; }

private:
    static WorkerReply fold(WorkerReply accumulated, WorkerReply next, unsigned)
    {
        Traits::merge(accumulated, std::move(next));
        return accumulated;
    }

    static ClientRequest decode(const UniParListC& list, std::uint32_t command)
    {
        const UniParInterface& payload = list.at(Ctp::RequestKey::Payload);
        try {
            return dynamic_cast<const MsgPack&>(payload).as<ClientRequest>();
        } catch (const std::bad_cast&) {
            // msgpack's type errors are bad_casts too. The session stays: the
            // client gets one error reply for this request.
            throw Ctp::Error(Ctp::Error::ServerException,
                "The payload of request " + std::to_string(command)
                    + " is not a map of the expected keys and value types.");
        }
    }

    SessionInterface& m_session;
    std::function<intercom::CallFuture<WorkerReply>(BossRequest)> m_workerCall;
    ClientRequest m_request;
    // Dropping it while the workers compute ends the wait for them.
    intercom::CallFuture<WorkerReply> m_future;
};

} // namespace Boss
