#pragma once

// What the analysis request tests share: a test-only request that opens the
// test's trace in the session's workers and loads it the way the server's
// load does, and a client's request and reply steps against the internal
// server.

#include "server/boss/service/InternalServerTestSupport.h"
#include "server/worker/SessionLoadTestSupport.h"

#include "boss/requests/RequestHandler.h"
#include "boss/requests/RequestHandlerFactory.h"
#include "boss/requests/SessionInterface.h"

#include "rpc/RpcRegistry.h"
#include "serialization/Command.h"
#include "serialization/Envelope.h"
#include "serialization/OpenTraceMessages.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/store/UniFmt.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

namespace analysistest {

using namespace servertest;

// The worker function a test registers to set its reader on the session.
inline constexpr const char* openTestTraceFunction = "test::openAnalysisTrace";
inline constexpr auto openTestTraceCommand = static_cast<Ctp::Command>(60100);

// Registers on a worker the opening of the test's trace under
// openTestTraceFunction: makeReader(session) gives the session's reader.
template <typename MakeReader>
void registerTestTrace(intercom::RpcRegistry& registry, Worker::SessionManager& manager, MakeReader makeReader)
{
    registry.registerFunction(openTestTraceFunction, [&manager, makeReader](std::uint64_t id) {
        Worker::Session* session = manager.getSession(id);
        std::unique_ptr<UniFmt> reader = makeReader(session);
        reader->openFiles();
        session->setTraceFormat(std::move(reader));
    });
}

// Opens the test's trace in the session's workers and loads it the way the
// server's load does, then marks the trace open as the open handler would.
// Blocks its session while it runs.
class OpenTestTrace : public Boss::RequestHandler {
public:
    OpenTestTrace(Boss::SessionInterface& session, const UniParListC& request)
        : RequestHandler(request)
        , m_session(session)
    {
    }

    void execute() override
    {
        using intercom::Channel;
        using intercom::Priority;
        const auto& rpc = m_session.m_rpc;
        rpc.getCollectiveImpl<void>(Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)();
        rpc.getCollectiveImpl<void>(Channel::DOWN, Priority::Low, openTestTraceFunction)();
        const auto keepFirst = [](auto kept, auto, unsigned) { return kept; };
        rpc.getCollectiveImpl<Stp::OpenTrace::ReadContextReply, Stp::OpenTrace::ContextData>(Channel::DOWN,
            Priority::Low, Worker::SessionManager::readContextFunction, keepFirst,
            std::tuple<Stp::OpenTrace::ContextData> {})(Stp::OpenTrace::ContextData {});
        rpc.getCollectiveImpl<Stp::LoadEvents::WorkerReply, std::uint64_t, Ctp::LoadEvents::ClientRequest>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::loadEventsFunction, keepFirst,
            std::tuple<std::uint64_t, Ctp::LoadEvents::ClientRequest> {})(
            workertreetest::firstLoad, workertreetest::loadEverything());
        m_session.m_traceOpen = true;
    }

    std::optional<Replies> takeReplies() override
    {
        UniParListC reply = makeReply();
        writeReplyHeader(reply);
        Replies replies;
        replies.push_back(std::move(reply));
        return replies;
    }

private:
    Boss::SessionInterface& m_session;
};

inline const bool openTestTraceRegistered
    = Boss::RequestHandlerFactory::registerRequest<OpenTestTrace>(openTestTraceCommand);

// A client request list (version 3.0.0, as clients send) with payload.
template <typename Payload>
UniParListC clientRequest(std::uint32_t command, std::int32_t queryRef, const Payload& payload)
{
    UniParListC list(UniParListC::compressedVersion);
    list.insert(Ctp::RequestKey::Command, command);
    list.insert(Ctp::RequestKey::QueryReference, queryRef);
    list.insert(Ctp::RequestKey::Payload, payload);
    return list;
}

// A request whose payload is the msgpack value that write packs.
inline UniParListC rawRequest(
    std::uint32_t command, std::int32_t queryRef, const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& write)
{
    UniParListC list(UniParListC::compressedVersion);
    list.insert(Ctp::RequestKey::Command, command);
    list.insert(Ctp::RequestKey::QueryReference, queryRef);
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    write(packer);
    list.get(Ctp::RequestKey::Payload).setEncoded(buffer.data(), buffer.size());
    return list;
}

// Sends request and returns the reply to it: the next list the client gets.
inline UniParListC ask(Client& client, const UniParListC& request, std::chrono::seconds limit = 20s)
{
    EXPECT_EQ(client.send(request), ServiceApiC::Success);
    std::optional<UniParListC> reply = client.receive(limit);
    if (!reply) {
        ADD_FAILURE() << "no reply";
        return UniParListC();
    }
    EXPECT_EQ(intAt(*reply, Ctp::ReplyKey::QueryReference), intAt(request, Ctp::RequestKey::QueryReference));
    return std::move(*reply);
}

template <typename Reply> Reply payloadOf(const UniParListC& reply)
{
    EXPECT_FALSE(isError(reply)) << textAt(reply, Ctp::ReplyKey::ErrorMessage);
    const MsgPack* payload = valueAt(reply, Ctp::ReplyKey::Payload);
    if (!payload) {
        ADD_FAILURE() << "reply without payload";
        return Reply {};
    }
    return payload->as<Reply>();
}

// A connected client of a running server whose workers have the test's
// functions (openTestTraceFunction among them).
struct Served {
    Served(std::uint32_t workers, Worker::SessionManager::Registrations workerFunctions)
        : server(workers, {}, std::move(workerFunctions))
    {
        EXPECT_TRUE(client.connect());
    }
    ~Served()
    {
        client.send(request(Ctp::SHUTDOWN, 999));
        EXPECT_TRUE(server.finishedWithin(30s));
    }

    void openTrace(std::chrono::seconds limit = 120s)
    {
        const UniParListC reply = ask(client, request(openTestTraceCommand, 1), limit);
        ASSERT_FALSE(isError(reply)) << textAt(reply, Ctp::ReplyKey::ErrorMessage);
    }

    InternalServer server;
    Client client;
};

// A suite whose tests read what the same requests answered on 1, 2 and 4
// workers, asked once for the whole suite by answersWith(workers).
template <typename Answers, Answers (*answersWith)(std::uint32_t)>
class AnswersOnEveryWorkerCount : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        for (const std::uint32_t workers : { 1u, 2u, 4u })
            s_answers.emplace(workers, answersWith(workers));
    }
    static void TearDownTestSuite() { s_answers.clear(); }

    static inline std::map<std::uint32_t, Answers> s_answers;
};

// The process's peak resident memory so far, in KiB.
inline std::int64_t peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            std::istringstream fields(line.substr(6));
            std::int64_t kib = 0;
            fields >> kib;
            return kib;
        }
    }
    return 0;
}

} // namespace analysistest
