#pragma once

// Request handlers that only the service tests register, under command
// numbers far above the protocol's, so that a test decides when a request is
// done, what its payload must look like and what it asks of the workers.

#include "boss/requests/RequestHandler.h"
#include "boss/requests/RequestHandlerFactory.h"
#include "boss/requests/SessionInterface.h"

#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"
#include "serialization/Envelope.h"
#include "worker/session/SessionManager.h"
#include "worker/store/ThumbnailTypes.h"

#include "support/TestGate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace servertest {

enum TestCommand : std::uint32_t {
    // Answers at once with the payload it got.
    Echo = 60000,
    // Pending until the gate opens.
    Gated = 60001,
    // Reads its payload, a map of text to integer, in its constructor.
    ShapedPayload = 60002,
    // Reads its payload, a list of integers, in execute; a negative entry
    // raises Ctp::Error 7.
    CheckedPayload = 60003,
    // Calls the workers' slow function, which calls back up to the boss;
    // pending until all workers answered, and its destructor waits for them.
    WorkerCall = 60005,
    // As WorkerCall, but it also ends its own session right away.
    WorkerCallThenEnd = 60006,
};

inline const char* const slowCallBackFunction = "test::slowCallBack";
inline constexpr std::chrono::milliseconds workerDelay { 150 };

// A process-wide gate for Gated requests.
class Gate : public testsupport::TestGate {
public:
    static Gate& instance()
    {
        static Gate gate;
        return gate;
    }
};

class EchoRequest : public Boss::RequestHandler {
public:
    EchoRequest(Boss::SessionInterface&, const UniParListC& request)
        : RequestHandler(request)
    {
        const auto found = request.entries().find(Ctp::RequestKey::Payload);
        if (found != request.entries().end())
            m_payload = *found->second;
    }
    void execute() override { }
    std::optional<Replies> takeReplies() override
    {
        UniParListC reply = makeReply();
        writeReplyHeader(reply);
        reply.insert(Ctp::ReplyKey::Payload, m_payload);
        Replies replies;
        replies.push_back(std::move(reply));
        return replies;
    }

private:
    MsgPack m_payload;
};

class GatedRequest : public EchoRequest {
public:
    using EchoRequest::EchoRequest;
    void execute() override { Gate::instance().enter(); }
    std::optional<Replies> takeReplies() override
    {
        if (!Gate::instance().isOpen())
            return std::nullopt;
        return EchoRequest::takeReplies();
    }
};

class ShapedPayloadRequest : public EchoRequest {
public:
    ShapedPayloadRequest(Boss::SessionInterface& session, const UniParListC& request)
        : EchoRequest(session, request)
        , m_values(dynamic_cast<const MsgPack&>(request.at(Ctp::RequestKey::Payload)).as<std::map<std::string, int>>())
    {
    }

private:
    std::map<std::string, int> m_values;
};

class CheckedPayloadRequest : public EchoRequest {
public:
    CheckedPayloadRequest(Boss::SessionInterface& session, const UniParListC& request)
        : EchoRequest(session, request)
        , m_request(request)
    {
    }
    void execute() override
    {
        const auto values = dynamic_cast<const MsgPack&>(m_request.at(Ctp::RequestKey::Payload)).as<std::vector<int>>();
        for (int value : values) {
            if (value < 0)
                throw Ctp::Error(Ctp::Error::InvalidArgument, "negative value " + std::to_string(value));
        }
    }

private:
    UniParListC m_request;
};

class WorkerCallRequest : public EchoRequest {
public:
    WorkerCallRequest(Boss::SessionInterface& session, const UniParListC& request)
        : EchoRequest(session, request)
        , m_session(session)
        , m_endSession(command() == WorkerCallThenEnd)
    {
    }
    ~WorkerCallRequest() override
    {
        // As a real handler may: wait for the workers before going.
        if (m_call.valid())
            m_call.wait();
    }
    void execute() override
    {
        m_call = m_session.m_rpc.getCollective<std::future<void>()>(
            intercom::Channel::DOWN, intercom::Priority::Low, slowCallBackFunction)();
        if (m_endSession)
            m_session.closeSession();
    }
    std::optional<Replies> takeReplies() override
    {
        return collectReply(m_call, [this] { return *EchoRequest::takeReplies(); });
    }

private:
    Boss::SessionInterface& m_session;
    bool m_endSession;
    intercom::CallFuture<void> m_call;
};

inline const bool testHandlersRegistered = [] {
    using Factory = Boss::RequestHandlerFactory;
    Factory::registerRequest<EchoRequest>(static_cast<Ctp::Command>(Echo));
    Factory::registerRequest<GatedRequest>(static_cast<Ctp::Command>(Gated));
    Factory::registerRequest<ShapedPayloadRequest>(static_cast<Ctp::Command>(ShapedPayload));
    Factory::registerRequest<CheckedPayloadRequest>(static_cast<Ctp::Command>(CheckedPayload));
    Factory::registerRequest<WorkerCallRequest>(static_cast<Ctp::Command>(WorkerCall));
    Factory::registerRequest<WorkerCallRequest>(static_cast<Ctp::Command>(WorkerCallThenEnd));
    return true;
}();

// The workers' side of WorkerCall: waits a little, then hands the boss
// session thumbnails, as a worker opening a trace does. A session that is
// gone by then is no error here.
inline void registerSlowCallBack(intercom::RpcRegistry& registry, Worker::SessionManager&)
{
    registry.registerFunction(slowCallBackFunction, [&registry](std::uint64_t id) {
        std::this_thread::sleep_for(workerDelay);
        auto setThumbnails = registry.getFunction<void(std::uint64_t, Ctp::Thumbnail::Thumbnails)>(
            intercom::Channel::UP, intercom::Priority::Low, "boss::session::setThumbnails");
        try {
            setThumbnails(0, id, Ctp::Thumbnail::Thumbnails {});
        } catch (const std::exception&) {
            // "map::at": the session ended meanwhile.
        }
    });
}

} // namespace servertest
