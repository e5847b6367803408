// The trace session against a scripted transport, where the test decides
// what the server answers and when: an abort cuts the one context after it,
// a failed open ends the polling, a broken context is refused.

#include "ConnectionTestSupport.h"

#include "query/context/ContextData.h"
#include "shared/TraceSession.h"
#include "socket/BaseSocket.h"

#include "serialization/Envelope.h"
#include "serialization/TraceContext.h"
#include "serialization/WirePacker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace connectiontest;
using namespace std::chrono_literals;

// Keeps what the connection writes; the test answers through reply().
class ScriptedServer : public BaseSocket {
public:
    BaseSocket& operator<<(const UniParListC& list) override
    {
        sent.push_back(list);
        return *this;
    }
    QString locationText(const QString& path) const override { return path; }
    void connectToHost() override { emit connected(); }

    // The oldest unanswered request of command; nothing when none came.
    std::optional<std::int32_t> take(std::uint32_t command)
    {
        for (const UniParListC& list : sent) {
            if (list.find<std::uint32_t>(Ctp::RequestKey::Command) != command)
                continue;
            const std::int32_t ref = *list.find<std::int32_t>(Ctp::RequestKey::QueryReference);
            if (answered.insert({ ref, true }).second)
                return ref;
        }
        return std::nullopt;
    }
    std::size_t count(std::uint32_t command) const
    {
        std::size_t n = 0;
        for (const UniParListC& list : sent)
            n += list.find<std::uint32_t>(Ctp::RequestKey::Command) == command;
        return n;
    }

    // Waits for a request of command and answers it with reply(ref).
    template <typename Make> bool answer(std::uint32_t command, Make reply)
    {
        std::optional<std::int32_t> ref;
        if (!spinUntil([&] { return (ref = take(command)).has_value(); }, 10s))
            return false;
        emit replyIncoming(QSharedPointer<UniParListC>::create(reply(*ref)));
        return true;
    }

    std::vector<UniParListC> sent;
    std::map<std::int32_t, bool> answered;
};

UniParListC okReply(std::int32_t ref)
{
    UniParListC reply;
    reply.insert(Ctp::ReplyKey::Status, std::uint32_t { 0 });
    reply.insert(Ctp::ReplyKey::QueryReference, ref);
    return reply;
}

UniParListC errorReply(std::int32_t ref, const std::string& message)
{
    UniParListC reply;
    reply.insert(Ctp::ReplyKey::Status, std::uint32_t { 1 });
    reply.insert(Ctp::ReplyKey::QueryReference, ref);
    reply.insert(Ctp::ReplyKey::ErrorCode, std::uint32_t { 11 });
    reply.insert(Ctp::ReplyKey::ErrorMessage, message);
    return reply;
}

UniParListC capabilityReply(std::int32_t ref)
{
    std::vector<char> bytes;
    WireBuffer buffer(bytes);
    WirePacker packer(buffer);
    packer.pack_map(1);
    packer.pack(std::string("Version"));
    const char version[] = { 10, 0, 0 };
    packer.pack_bin(3);
    packer.pack_bin_body(version, 3);
    UniParListC reply = okReply(ref);
    reply.get(Ctp::ReplyKey::Payload).setEncoded(bytes.data(), bytes.size());
    return reply;
}

UniParListC progressReply(std::int32_t ref, double progress, double time)
{
    std::vector<char> bytes;
    WireBuffer buffer(bytes);
    WirePacker packer(buffer);
    packer.pack_map(2);
    packer.pack(std::string("Progress"));
    packer.pack(progress);
    packer.pack(std::string("Time"));
    packer.pack(time);
    UniParListC reply = okReply(ref);
    reply.get(Ctp::ReplyKey::Payload).setEncoded(bytes.data(), bytes.size());
    return reply;
}

UniParListC traceReply(std::int32_t ref)
{
    UniParListC reply = okReply(ref);
    reply.insert(Ctp::ReplyKey::Payload, Ctp::OpenTrace::ServerReply {});
    return reply;
}

UniParListC contextReply(std::int32_t ref, const Stp::TraceContext& context)
{
    UniParListC reply = okReply(ref);
    reply.insert(Ctp::ReplyKey::Payload, context);
    return reply;
}

Stp::TraceContext twoRanks()
{
    Stp::TraceContext context;
    context.startTime = 0;
    context.stopTime = 1000;
    for (const int id : { 0, 1 })
        context.locations.locations[id] = { "rank " + std::to_string(id), 0, id, id, {} };
    return context;
}

class TraceSessionScriptedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        coreApplication();
        connection = std::make_shared<TransactionalServerConnection>(server, nullptr);
        connection->start();
        ASSERT_TRUE(server->answer(Ctp::GET_CAPABILITIES, capabilityReply));
        ASSERT_TRUE(spinUntil([&] { return connection->state() == TransactionalServerConnection::State::Ready; }));
        session = std::make_unique<TraceSession>(nullptr, connection);
        QObject::connect(session.get(), &TraceSession::loadingStateUpdate,
            [this](QString text, int, double, int) { updates.push_back(text); });
        QObject::connect(session.get(), &TraceSession::openTraceErrorWarningDialog,
            [this](QString, int, QString message) { errors.push_back(message); });
        QObject::connect(session.get(), &TraceSession::contextAvailable, [this] { ++contexts; });
        QObject::connect(session.get(), &TraceSession::loadingCanceled, [this](bool) { ++canceled; });
    }

    void openWith(const Stp::TraceContext& context)
    {
        session->openTrace(QStringLiteral("/traces/a.otf2"), false);
        ASSERT_TRUE(server->answer(Ctp::OPEN_TRACE, traceReply));
        ASSERT_TRUE(server->answer(Ctp::GET_CONTEXT, [&](std::int32_t ref) { return contextReply(ref, context); }));
    }

    void loadAll()
    {
        ProcessFilter all = session->locationSelection();
        session->loadEvents(0, 0, false, all, {}, {}, true, true, true);
    }

    std::shared_ptr<ScriptedServer> server = std::make_shared<ScriptedServer>();
    std::shared_ptr<TransactionalServerConnection> connection;
    std::unique_ptr<TraceSession> session;
    std::vector<QString> updates;
    std::vector<QString> errors;
    int contexts = 0;
    int canceled = 0;
};

// The abort cuts the context of its load at the last progress time; the
// next load's context is whole although polls of it reported earlier times.
TEST_F(TraceSessionScriptedTest, AbortCutsOnlyTheContextOfItsLoad)
{
    openWith(twoRanks());
    ASSERT_EQ(contexts, 1);

    loadAll();
    session->abortLoad();
    ASSERT_TRUE(server->answer(Ctp::STATUS, [](std::int32_t ref) { return progressReply(ref, 0.4, 400.0); }));
    ASSERT_TRUE(server->answer(Ctp::ABORT_LOAD, okReply));
    ASSERT_TRUE(spinUntil([&] { return canceled == 1; }));
    ASSERT_TRUE(server->answer(Ctp::LOAD_EVENTS, traceReply));
    ASSERT_TRUE(server->answer(Ctp::GET_CONTEXT, [](std::int32_t ref) { return contextReply(ref, twoRanks()); }));
    ASSERT_TRUE(spinUntil([&] { return contexts == 2; }));
    EXPECT_EQ(session->context().stopTime, 400.0);
    EXPECT_EQ(session->context().loadedStopTime, 400.0);

    loadAll();
    ASSERT_TRUE(server->answer(Ctp::STATUS, [](std::int32_t ref) { return progressReply(ref, 0.7, 700.0); }));
    ASSERT_TRUE(server->answer(Ctp::LOAD_EVENTS, traceReply));
    ASSERT_TRUE(server->answer(Ctp::GET_CONTEXT, [](std::int32_t ref) { return contextReply(ref, twoRanks()); }));
    ASSERT_TRUE(spinUntil([&] { return contexts == 3; }));
    EXPECT_EQ(session->context().stopTime, 1000.0);
    EXPECT_EQ(updates.back(), QStringLiteral("Successfully loaded trace"));
}

// A failed open reports the server's text once and asks for no more
// progress, although the progress replies keep succeeding.
TEST_F(TraceSessionScriptedTest, FailedOpenStopsPolling)
{
    session->openTrace(QStringLiteral("/traces/missing.otf2"), false);
    ASSERT_TRUE(server->answer(Ctp::STATUS, [](std::int32_t ref) { return progressReply(ref, 0.0, -1.0); }));
    ASSERT_TRUE(server->answer(
        Ctp::OPEN_TRACE, [](std::int32_t ref) { return errorReply(ref, "cannot open '/traces/missing.otf2'"); }));
    ASSERT_TRUE(spinUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors, (std::vector<QString> { "cannot open '/traces/missing.otf2'" }));
    EXPECT_EQ(updates.back(), QStringLiteral("Error while loading trace"));
    EXPECT_TRUE(session->fileName().isNull());
    // Any status request still in flight is answered; none follows.
    while (server->answer(Ctp::STATUS, [](std::int32_t ref) { return progressReply(ref, 0.0, -1.0); })) { }
    const std::size_t asked = server->count(Ctp::STATUS);
    spinUntil([] { return false; }, std::chrono::milliseconds(4 * TraceSession::progressIntervalMs));
    EXPECT_EQ(server->count(Ctp::STATUS), asked);
    EXPECT_FALSE(session->isPollingProgress());
    EXPECT_EQ(updates.back(), QStringLiteral("Error while loading trace"));
}

// A context whose groups loop is refused: the session reports it and the
// trace does not count as loaded.
TEST_F(TraceSessionScriptedTest, BrokenContextIsRefused)
{
    Stp::TraceContext broken = twoRanks();
    broken.locationGroups.groups[5] = { "a", 0, -1, {}, { 6 }, {} };
    broken.locationGroups.groups[6] = { "b", 0, -1, {}, { 5 }, {} };
    openWith(broken);
    ASSERT_TRUE(spinUntil([&] { return !updates.empty() && updates.back().contains(QStringLiteral("erroneous")); }));
    EXPECT_EQ(contexts, 0);
    EXPECT_FALSE(session->isTraceLoaded());
    EXPECT_FALSE(session->context().success);
    EXPECT_NE(session->context().message.find("form a cycle"), std::string::npos) << session->context().message;
}

// Closing hands the connection back and sends the close only for a loaded
// trace.
TEST_F(TraceSessionScriptedTest, CloseHandsTheConnectionBack)
{
    openWith(twoRanks());
    ASSERT_TRUE(spinUntil([&] { return contexts == 1; }));
    // Only a session that is the connection's sole owner closes the trace.
    TransactionalServerConnection* const raw = connection.get();
    connection.reset();
    std::shared_ptr<TransactionalServerConnection> back = session->closeTrace();
    EXPECT_EQ(back.get(), raw);
    EXPECT_FALSE(session->connection());
    EXPECT_EQ(server->count(Ctp::CLOSE_TRACE), 1u);
    EXPECT_FALSE(session->closeTrace());
    EXPECT_EQ(server->count(Ctp::CLOSE_TRACE), 1u);
    EXPECT_STREQ(TraceSession::timeModeName(3), "");
    EXPECT_STREQ(TraceSession::timeModeName(1), "Seconds");
}

} // namespace
