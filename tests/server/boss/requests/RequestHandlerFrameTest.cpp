#include "boss/requests/RequestHandler.h"
#include "boss/requests/RequestHandlerFactory.h"
#include "boss/requests/SessionInterface.h"

#include "serialization/Envelope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Boss::RequestHandler;
using Boss::RequestHandlerFactory;
using Replies = RequestHandler::Replies;

constexpr std::int32_t payloadKey = Ctp::RequestKey::Payload;

// Commands far above the protocol's, so that no real handler answers them.
constexpr std::uint32_t sumCommand = 60001;
constexpr std::uint32_t throwCommand = 60002;
constexpr std::uint32_t needsPayloadCommand = 60003;
constexpr std::uint32_t unusedCommand = 60004;

// Decodes its payload (a list of integers) when constructed and answers with
// two lists: the sum, then the count.
class SumRequest : public RequestHandler {
public:
    SumRequest(Boss::SessionInterface&, const UniParListC& request)
        : RequestHandler(request)
        , m_values(dynamic_cast<const MsgPack&>(request.at(payloadKey)).as<std::vector<int>>())
    {
    }
    void execute() override { }
    std::optional<Replies> takeReplies() override
    {
        Replies replies;
        for (const int value : { std::accumulate(m_values.begin(), m_values.end(), 0), int(m_values.size()) }) {
            UniParListC reply = makeReply();
            writeReplyHeader(reply);
            reply.get(Ctp::ReplyKey::Payload).setInt(value);
            replies.push_back(std::move(reply));
        }
        return replies;
    }

private:
    std::vector<int> m_values;
};

// Fails in execute() as its payload says: 0 std::runtime_error, 1
// Ctp::Error, 2 an int.
class ThrowingRequest : public RequestHandler {
public:
    ThrowingRequest(Boss::SessionInterface&, const UniParListC& request)
        : RequestHandler(request)
        , m_how(readSigned(request, payloadKey))
    {
    }
    void execute() override
    {
        if (m_how == 0)
            throw std::runtime_error("cannot read '/no/such/trace': no such file");
        if (m_how == 1)
            throw Ctp::Error(Ctp::Error::InvalidArgument, "the window ends before it starts");
        throw 42;
    }
    std::optional<Replies> takeReplies() override { return Replies {}; }

private:
    std::int32_t m_how;
};

// Looks up its payload only when it executes; the constructor needs none.
class NeedsPayloadRequest : public RequestHandler {
public:
    NeedsPayloadRequest(Boss::SessionInterface&, const UniParListC& request)
        : RequestHandler(request)
    {
        request.at(payloadKey);
    }
    void execute() override { }
    std::optional<Replies> takeReplies() override { return Replies {}; }
};

// Collects a future that no call ever filled.
class NoCallRequest : public RequestHandler {
public:
    explicit NoCallRequest(const UniParListC& request)
        : RequestHandler(request)
    {
    }
    void execute() override { }
    std::optional<Replies> takeReplies() override
    {
        return collectReply(m_future, [](int) { return Replies {}; });
    }

private:
    std::future<int> m_future;
};

const bool sumRegistered = RequestHandlerFactory::registerRequest<SumRequest>(Ctp::Command(sumCommand));
const bool throwRegistered = RequestHandlerFactory::registerRequest<ThrowingRequest>(Ctp::Command(throwCommand));
const bool needsPayloadRegistered
    = RequestHandlerFactory::registerRequest<NeedsPayloadRequest>(Ctp::Command(needsPayloadCommand));

class TestSession : public Boss::SessionInterface {
public:
    TestSession()
        : SessionInterface(Boss::SessionManager::Proxy { [] { return 3ul; }, {}, {} }, 0, nullptr)
    {
    }
    unsigned long workerCount() override { return 3; }
    bool cancelQueued(int) override { return false; }
};

const MsgPack& value(const UniParListC& list, std::int32_t key)
{
    return dynamic_cast<const MsgPack&>(list.at(key));
}

UniParListC request(
    std::uint32_t command, std::int32_t queryRef, UniParListC::FormatVersion version = UniParListC::plainVersion)
{
    UniParListC list(version);
    list.insert(Ctp::RequestKey::Command, command);
    list.insert(Ctp::RequestKey::QueryReference, queryRef);
    return list;
}

// What the session does with one request: prepare, evaluate, poll until done.
Replies respond(Boss::SessionInterface& session, const UniParListC& list)
{
    RequestHandlerFactory::Prepared prepared = RequestHandlerFactory(session).prepare(list);
    if (!prepared.handler)
        return std::move(prepared.replies);
    std::optional<Replies> replies = prepared.handler->evaluate();
    while (!replies)
        replies = prepared.handler->poll();
    return std::move(*replies);
}

TEST(RequestHandlerRegistry, RegistersOnceAndKeepsTheFirstClassOnADuplicate)
{
    EXPECT_TRUE(sumRegistered);
    EXPECT_TRUE(throwRegistered);
    EXPECT_TRUE(needsPayloadRegistered);

    testing::internal::CaptureStderr();
    const bool again = RequestHandlerFactory::registerRequest<ThrowingRequest>(Ctp::Command(sumCommand));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: Request re-definition (60001).\n");
    EXPECT_FALSE(again);

    TestSession session;
    UniParListC sum = request(sumCommand, 9);
    sum.insert(payloadKey, std::vector<int> { 1, 2, 3 });
    const auto handler = RequestHandlerFactory(session).createHandler(sum);
    EXPECT_NE(dynamic_cast<SumRequest*>(handler.get()), nullptr);
    EXPECT_FALSE(RequestHandlerFactory::isRegistered(unusedCommand));
}

TEST(RequestHandlerRegistry, AnEmptyFactoryIsRefused)
{
    EXPECT_THROW(RequestHandlerFactory::registerFactory(unusedCommand, {}), std::invalid_argument);
    EXPECT_FALSE(RequestHandlerFactory::isRegistered(unusedCommand));
}

TEST(RequestHandlerRegistry, CreateHandlerFollowsTheFrameRules)
{
    TestSession session;
    RequestHandlerFactory factory(session);
    // Unregistered command, command 0 included: the unknown-request handler.
    for (const std::uint32_t command : { 0u, 1000u }) {
        const auto handler = factory.createHandler(request(command, 5));
        ASSERT_NE(dynamic_cast<UnknownRequestHandler*>(handler.get()), nullptr) << command;
    }
    // A missing key, in the frame's header or in a handler's constructor: no handler.
    UniParListC noQueryRef(UniParListC::plainVersion);
    noQueryRef.insert(Ctp::RequestKey::Command, static_cast<std::uint32_t>(Ctp::GET_CONTEXT));
    UniParListC noCommand(UniParListC::plainVersion);
    noCommand.insert(Ctp::RequestKey::QueryReference, 4);
    EXPECT_EQ(factory.createHandler(noQueryRef), nullptr);
    EXPECT_EQ(factory.createHandler(noCommand), nullptr);
    EXPECT_EQ(factory.createHandler(request(needsPayloadCommand, 1)), nullptr);
    // A mistyped header is no missing key: it leaves createHandler.
    UniParListC textCommand(UniParListC::plainVersion);
    textCommand.insert(Ctp::RequestKey::Command, std::string("open"));
    textCommand.insert(Ctp::RequestKey::QueryReference, 1);
    EXPECT_THROW(factory.createHandler(textCommand), msgpack::type_error);
}

struct MalformedCase {
    std::string name;
    std::function<UniParListC()> build;
    std::int32_t type;
    std::string message;
    std::uint32_t echoedCommand;
    std::int32_t echoedQueryRef;
    bool logged = false;
};

std::vector<MalformedCase> malformedCases()
{
    const auto withHeader = [](auto command, auto queryRef) {
        return [=] {
            UniParListC list(UniParListC::plainVersion);
            list.insert(Ctp::RequestKey::Command, command);
            list.insert(Ctp::RequestKey::QueryReference, queryRef);
            return list;
        };
    };
    const std::string badCommand = "The request's command (key 0) is not an unsigned 32-bit integer.";
    const std::string badQueryRef = "The request's query reference (key 3) is not a signed 32-bit integer.";
    const std::string typeError = msgpack::type_error().what();
    return {
        { "NoCommand",
            [] {
                UniParListC list;
                list.insert(Ctp::RequestKey::QueryReference, 5);
                return list;
            },
            18, "The request has no command (key 0).", 0, 5 },
        { "NoQueryReference",
            [] {
                UniParListC list;
                list.insert(Ctp::RequestKey::Command, sumCommand);
                return list;
            },
            18, "The request has no query reference (key 3).", sumCommand, -1 },
        { "CommandIsText", withHeader(std::string("3"), 5), 18, badCommand, 0, 5 },
        { "CommandIsNegative", withHeader(-1, 5), 18, badCommand, 0, 5 },
        { "CommandAbove32Bits", withHeader(std::uint64_t(1) << 32, 5), 18, badCommand, 0, 5 },
        { "CommandIsFloat", withHeader(3.0, 5), 18, badCommand, 0, 5 },
        { "QueryReferenceIsText", withHeader(sumCommand, std::string("x")), 18, badQueryRef, sumCommand, -1 },
        { "QueryReferenceAbove31Bits", withHeader(sumCommand, std::uint32_t(0x80000000u)), 18, badQueryRef, sumCommand,
            -1 },
        { "UnsupportedVersion",
            [] {
                return UniParListC(UniParListC::FormatVersion { 4, 0, 0 });
            },
            18, "The request's format version 4.0.0 is not supported.", 0, -1 },
        { "RawVersion", [] { return UniParListC(UniParListC::rawVersion); }, 18,
            "The request's format version 1.0.0 is not supported.", 0, -1 },
        { "PayloadOfWrongShape",
            [] {
                UniParListC list = request(sumCommand, 7);
                list.insert(payloadKey, std::string("1,2,3"));
                return list;
            },
            18, typeError, sumCommand, 7, true },
        { "PayloadMissingInTheHandler", [] { return request(needsPayloadCommand, 8); }, 18,
            "The request of command 60003 lacks a value that the command needs.", needsPayloadCommand, 8 },
        { "UnknownCommand", [] { return request(1000, 5); }, 16, "", 1000, 5 },
        { "CommandZero", [] { return request(0, 5); }, 16, "", 0, 5 },
        { "ExecuteThrowsStdException",
            [] {
                UniParListC list = request(throwCommand, 11);
                list.insert(payloadKey, 0);
                return list;
            },
            18, "cannot read '/no/such/trace': no such file", throwCommand, 11, true },
        { "ExecuteThrowsCtpError",
            [] {
                UniParListC list = request(throwCommand, 12);
                list.insert(payloadKey, 1);
                return list;
            },
            7, "the window ends before it starts", throwCommand, 12 },
        { "ExecuteThrowsNoException",
            [] {
                UniParListC list = request(throwCommand, 13);
                list.insert(payloadKey, 2);
                return list;
            },
            18, "Unknown exception", throwCommand, 13 },
    };
}

class MalformedRequest : public testing::TestWithParam<MalformedCase> { };

TEST_P(MalformedRequest, GetsExactlyOneErrorReply)
{
    const MalformedCase& c = GetParam();
    TestSession session;
    testing::internal::CaptureStderr();
    Replies replies;
    EXPECT_NO_THROW(replies = respond(session, c.build()));
    const std::string logged = testing::internal::GetCapturedStderr();

    ASSERT_EQ(replies.size(), 1u);
    const UniParListC& reply = replies.front();
    EXPECT_EQ(value(reply, Ctp::ReplyKey::Command).as<unsigned int>(), c.echoedCommand);
    EXPECT_EQ(value(reply, Ctp::ReplyKey::QueryReference).as<int>(), c.echoedQueryRef);
    EXPECT_EQ(value(reply, Ctp::ReplyKey::Status).object().type, msgpack::type::POSITIVE_INTEGER);
    EXPECT_EQ(value(reply, Ctp::ReplyKey::Status).as<unsigned int>(), 1u);
    EXPECT_EQ(value(reply, Ctp::ReplyKey::ErrorCode).as<int>(), c.type);
    EXPECT_EQ(value(reply, Ctp::ReplyKey::ErrorMessage).as<std::string>(), c.message);
    EXPECT_EQ(reply.version(), UniParListC::plainVersion);
    if (c.logged)
        EXPECT_EQ(logged, "Caught exception during boss evaluation: " + c.message + "\n");
    else
        EXPECT_EQ(logged, "");
    EXPECT_NO_THROW(reply.serialize());
}

INSTANTIATE_TEST_SUITE_P(Frame, MalformedRequest, testing::ValuesIn(malformedCases()),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

TEST(RequestHandlerFrame, RepliesCarryTheHeaderAndTheRequestsVersion)
{
    TestSession session;
    for (const auto version : { UniParListC::plainVersion, UniParListC::compressedVersion }) {
        UniParListC list = request(sumCommand, -77, version);
        list.insert(payloadKey, std::vector<int> { 4, 5 });
        const Replies replies = respond(session, list);
        ASSERT_EQ(replies.size(), 2u);
        for (const UniParListC& reply : replies) {
            EXPECT_EQ(reply.version(), version);
            for (const auto& [key, holder] : reply.entries())
                EXPECT_EQ(dynamic_cast<const CompressedMsgPack*>(holder.get()) != nullptr,
                    version == UniParListC::compressedVersion)
                    << key;
            EXPECT_EQ(value(reply, Ctp::ReplyKey::Command).as<unsigned int>(), sumCommand);
            EXPECT_EQ(value(reply, Ctp::ReplyKey::QueryReference).as<int>(), -77);
            EXPECT_EQ(value(reply, Ctp::ReplyKey::QueryReference).object().type, msgpack::type::NEGATIVE_INTEGER);
            EXPECT_EQ(value(reply, Ctp::ReplyKey::Status).as<unsigned int>(), 0u);
            EXPECT_FALSE(reply.contains(Ctp::ReplyKey::ErrorCode));
        }
        EXPECT_EQ(value(replies[0], Ctp::ReplyKey::Payload).as<int>(), 9);
        EXPECT_EQ(value(replies[1], Ctp::ReplyKey::Payload).as<int>(), 2);
        // Only the first list of a timed handler carries the time.
        ASSERT_TRUE(replies[0].contains(Ctp::ReplyKey::ServerTime));
        EXPECT_EQ(value(replies[0], Ctp::ReplyKey::ServerTime).object().type, msgpack::type::FLOAT64);
        EXPECT_GE(value(replies[0], Ctp::ReplyKey::ServerTime).as<double>(), 0.0);
        EXPECT_FALSE(replies[1].contains(Ctp::ReplyKey::ServerTime));
    }
}

TEST(RequestHandlerFrame, ReceiveThreadCommandsAreNotTimed)
{
    for (const std::uint32_t command :
        { Ctp::STATUS, Ctp::ABORT_LOAD, Ctp::CANCEL, Ctp::GET_THUMBNAIL, Ctp::GET_CAPABILITIES }) {
        UnknownRequestHandler handler(request(command, 1));
        const auto replies = handler.evaluate();
        ASSERT_TRUE(replies && replies->size() == 1u);
        EXPECT_EQ(replies->front().contains(Ctp::ReplyKey::ServerTime), command == Ctp::GET_CAPABILITIES) << command;
    }
}

TEST(RequestHandlerFrame, TimeOfASecondRequestStartsWhenTheFirstWasAnswered)
{
    UniParListC list = request(sumCommand, 1);
    list.insert(payloadKey, std::vector<int> {});
    TestSession session;
    // Both handlers exist before the first one answers, as for two requests
    // queued back to back.
    auto second = RequestHandlerFactory(session).createHandler(list);
    auto first = RequestHandlerFactory(session).createHandler(list);
    // Time that both requests wait: the time under test, counted by the
    // first and not again by the second.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto answering = std::chrono::system_clock::now();
    const auto firstReplies = first->evaluate();
    const auto secondReplies = second->evaluate();
    const std::chrono::duration<double> answered = std::chrono::system_clock::now() - answering;
    const double firstTime = value(firstReplies->front(), Ctp::ReplyKey::ServerTime).as<double>();
    const double secondTime = value(secondReplies->front(), Ctp::ReplyKey::ServerTime).as<double>();
    EXPECT_GE(firstTime, 0.1);
    // Only the time since the first answer, however slow the machine (the
    // server's clock readings, seconds since the epoch in a double, are
    // exact to a microsecond).
    EXPECT_LE(secondTime, answered.count() + 1e-6);
}

TEST(RequestHandlerFrame, AFutureWithoutCallIsAnsweredAsInvalid)
{
    NoCallRequest handler(request(sumCommand, 2));
    const auto replies = handler.evaluate();
    ASSERT_TRUE(replies && replies->size() == 1u);
    EXPECT_EQ(value(replies->front(), Ctp::ReplyKey::ErrorCode).as<int>(), 18);
    EXPECT_EQ(value(replies->front(), Ctp::ReplyKey::ErrorMessage).as<std::string>(), "Invalid worker reply future");
}

TEST(SessionInterface, SharedStateStartsEmptyAndHandsOutIds)
{
    TestSession session;
    EXPECT_EQ(session.nextId(), 1u);
    EXPECT_EQ(session.nextId(), 2u);
    EXPECT_FALSE(session.m_traceOpen.load());
    EXPECT_TRUE(session.m_locationChildren.empty());
    EXPECT_TRUE(session.thumbnails().empty());
    EXPECT_EQ(session.SessionInterface::workerCount(), 3u);
    EXPECT_THROW(session.closeSession(), std::bad_function_call);
    session.clearPending();

    Ctp::Thumbnail::Thumbnails thumbnails;
    thumbnails[2].push_back(Ctp::Thumbnail::Summary { { { 7, 0.5 } } });
    session.setThumbnails(thumbnails);
    ASSERT_EQ(session.thumbnails().size(), 1u);
    EXPECT_EQ(session.thumbnails().at(2).at(0).values.at(7), 0.5);
}

TEST(SessionInterface, CallersNeedACommunicatorOnTheirChannel)
{
    TestSession session;
    try {
        session.m_rpc.getCollectiveImpl<void>(
            intercom::Channel::DOWN, intercom::Priority::Low, "worker::session::abortLoad", {}, std::tuple<> {});
        FAIL() << "no registry, yet a caller was made";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), "Communicator on Channel::DOWN does not exist.");
    }
}

} // namespace
