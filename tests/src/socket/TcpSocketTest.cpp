// The TCP transport: a whole session with login against the stand-alone
// server program, the ways a login ends (wrong password, cancel, time-out)
// and a misbehaving peer on loopback that sends broken frames.

#include "src/socket/RawPeer.h"

#include "server/boss/network/ServerProcessSupport.h"
#include "src/shared/ConnectionTestSupport.h"
#include "src/shared/PasswordServerFixture.h"
#include "src/shared/SessionTestSupport.h"
#include "support/Otf2ArchiveWriter.h"

#include "query/SessionQueries.h"
#include "query/StateSummaryQuery.h"
#include "shared/QueryCache.h"
#include "shared/TransactionalServerConnection.h"
#include "socket/TcpSocket.h"

#include "boss/network/CrAuthentication.h"

#include "serialization/Envelope.h"
#include "serialization/Frame.h"
#include "serialization/FrameReader.h"
#include "serialization/WirePacker.h"

#include <QTcpServer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace connectiontest;
using namespace otf2test;
using namespace std::chrono_literals;

// What a socket told its user.
struct Heard {
    explicit Heard(TcpSocket& socket)
    {
        QObject::connect(&socket, &BaseSocket::connected, [this] { ++connected; });
        QObject::connect(&socket, &BaseSocket::disconnected, [this] { ++disconnected; });
        QObject::connect(&socket, &TcpSocket::authenticationFailed, [this] { ++refused; });
        QObject::connect(&socket, &TcpSocket::authenticationCanceled, [this] { ++canceled; });
        QObject::connect(&socket, &BaseSocket::error, [this](QAbstractSocket::SocketError code, const QString& text) {
            errors.push_back(code);
            texts.push_back(text);
        });
        QObject::connect(&socket, &BaseSocket::replyIncoming,
            [this](QSharedPointer<UniParListC> reply) { replies.push_back(*reply); });
    }
    int connected = 0;
    int disconnected = 0;
    int refused = 0;
    int canceled = 0;
    std::vector<QAbstractSocket::SocketError> errors;
    std::vector<QString> texts;
    std::vector<UniParListC> replies;
};

// The program with an operator's password and the fixture's folder as root.
class TcpServerTest : public PasswordServerTest {
protected:
    static std::unique_ptr<TcpSocket> makeSocket()
    {
        auto socket = std::make_unique<TcpSocket>(QStringLiteral("127.0.0.1"), s_port);
        socket->setLoginTimeout(15s);
        return socket;
    }
};

TEST_F(TcpServerTest, WholeSessionAfterLogin)
{
    std::shared_ptr<TcpSocket> socket = makeSocket();
    socket->setCredentials(QString::fromStdString(s_user), QString::fromStdString(s_password));
    Heard heard(*socket);
    QueryCache cache(std::uint64_t { 64 } << 20);
    auto connection = std::make_shared<TransactionalServerConnection>(socket, &cache);
    connection->start();
    using State = TransactionalServerConnection::State;
    ASSERT_TRUE(spinUntil(
        [&] { return connection->state() != State::Checking && connection->state() != State::Unconnected; }, 30s));
    ASSERT_EQ(connection->state(), State::Ready) << connection->capabilities().m_checkMessage.toStdString();
    EXPECT_TRUE(socket->isLoggedIn());
    EXPECT_EQ(connection->capabilities().workerCount, 2u);

    runTraceSession(connection, s_archive);
    EXPECT_EQ(connection->state(), State::Ready);
    EXPECT_TRUE(heard.errors.empty());
    EXPECT_EQ(heard.refused, 0);
}

// A wrong password is refused and asked again; the prompt's answer logs in.
TEST_F(TcpServerTest, WrongPasswordIsAskedAgain)
{
    std::unique_ptr<TcpSocket> socket = makeSocket();
    socket->setCredentials(QString::fromStdString(s_user), QStringLiteral("wrong guess"));
    std::vector<bool> asked;
    socket->setPasswordPrompt([&](const QString&, bool again) -> std::optional<QString> {
        asked.push_back(again);
        return QString::fromStdString(s_password);
    });
    Heard heard(*socket);
    socket->connectToHost();
    ASSERT_TRUE(spinUntil([&] { return heard.connected > 0 || !heard.errors.empty(); }, 30s));
    EXPECT_EQ(heard.connected, 1);
    EXPECT_EQ(heard.refused, 1);
    EXPECT_EQ(asked, std::vector<bool> { true });
    EXPECT_TRUE(heard.errors.empty());
    EXPECT_TRUE(socket->isLoggedIn());
}

// Cancelling the prompt, before the first try or after a refusal, ends in
// authenticationCanceled and an error; connecting again with the right
// password then logs in.
TEST_F(TcpServerTest, CanceledLoginEndsInItsSignalAndCanBeRetried)
{
    for (const bool firstWrong : { false, true }) {
        SCOPED_TRACE(firstWrong ? "cancelled after a refusal" : "cancelled before the first try");
        std::unique_ptr<TcpSocket> socket = makeSocket();
        if (firstWrong)
            socket->setCredentials(QString::fromStdString(s_user), QStringLiteral("wrong guess"));
        else
            socket->setCredentials(QString::fromStdString(s_user));
        socket->setPasswordPrompt([](const QString&, bool) { return std::nullopt; });
        Heard heard(*socket);
        socket->connectToHost();
        ASSERT_TRUE(spinUntil([&] { return !heard.errors.empty(); }, 30s));
        EXPECT_EQ(heard.canceled, 1);
        EXPECT_EQ(heard.refused, firstWrong ? 1 : 0);
        EXPECT_EQ(heard.connected, 0);

        socket->setCredentials(QString::fromStdString(s_user), QString::fromStdString(s_password));
        socket->connectToHost();
        ASSERT_TRUE(spinUntil([&] { return heard.connected > 0; }, 30s));
        EXPECT_EQ(heard.errors.size(), 1u);
    }
}

// cancelLogin while the exchange runs ends it at once.
TEST_F(TcpServerTest, CancelLoginWhileConnecting)
{
    std::unique_ptr<TcpSocket> socket = makeSocket();
    socket->setCredentials(QString::fromStdString(s_user), QString::fromStdString(s_password));
    Heard heard(*socket);
    socket->connectToHost();
    socket->cancelLogin();
    EXPECT_EQ(heard.canceled, 1);
    ASSERT_EQ(heard.errors.size(), 1u);
    spinUntil([] { return false; }, 300ms);
    EXPECT_EQ(heard.connected, 0);
}

// A server that accepts and never answers the login: the time-out ends it,
// and the user can try again.
TEST(TcpLoginTimeoutTest, SilentServerTimesOutAndCanBeRetried)
{
    coreApplication();
    RawPeer peer;
    TcpSocket socket(QStringLiteral("127.0.0.1"), peer.port());
    socket.setCredentials(QStringLiteral("someone"), QStringLiteral("secret"));
    socket.setLoginTimeout(300ms);
    Heard heard(socket);
    for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
        socket.connectToHost();
        ASSERT_TRUE(spinUntil([&] { return heard.errors.size() >= attempt; }, 10s));
        EXPECT_EQ(heard.errors.back(), QAbstractSocket::SocketTimeoutError);
        EXPECT_EQ(peer.connections(), attempt);
    }
    EXPECT_EQ(heard.connected, 0);
}

// A peer offering a salt the client must refuse: too costly, too cheap, or
// of another form. The login ends at once, without a derivation.
TEST(TcpLoginSaltTest, ClientRefusesSaltsItDoesNotMake)
{
    coreApplication();
    const std::string tail(22, 'a');
    for (const std::string& salt :
        { "$2y$31$" + tail, "$2y$04$" + tail, "$2a$10$" + tail, "$2y$10$" + std::string(21, 'a') + "!" }) {
        SCOPED_TRACE(salt);
        RawPeer peer;
        TcpSocket socket(QStringLiteral("127.0.0.1"), peer.port());
        socket.setCredentials(QStringLiteral("someone"), QStringLiteral("secret"));
        Heard heard(socket);
        socket.connectToHost();
        QTcpSocket* server = peer.waitPeer();
        ASSERT_TRUE(server);
        ASSERT_TRUE(spinUntil([&] { return server->bytesAvailable() > 0; }, 5s));
        UniParListC challenge;
        challenge.insert(1, 1u);
        challenge.insert(101, 1);
        challenge.insert(104, std::vector<char>(CrAuthentication::challengeSize, 'c'));
        challenge.insert(105, std::vector<char>(salt.begin(), salt.end()));
        const std::uint64_t derivations = CrAuthentication::keyDerivations();
        const std::vector<char> bytes = Frame::encode(challenge);
        server->write(bytes.data(), static_cast<qint64>(bytes.size()));
        ASSERT_TRUE(spinUntil([&] { return !heard.errors.empty(); }, 5s));
        EXPECT_EQ(heard.errors.front(), QAbstractSocket::ProxyProtocolError);
        EXPECT_EQ(CrAuthentication::keyDerivations(), derivations);
        EXPECT_EQ(heard.connected, 0);
    }
}

std::vector<char> frameOf(std::int32_t command, std::int32_t ref)
{
    return Frame::encode(servertest::request(static_cast<std::uint32_t>(command), ref));
}

std::vector<char> header(std::int32_t length)
{
    std::vector<char> bytes { 0x02, 0, 0, 0, 0 };
    for (int i = 0; i < 4; ++i)
        bytes[1 + i] = static_cast<char>((static_cast<std::uint32_t>(length) >> (8 * i)) & 0xFF);
    return bytes;
}

struct BadStream {
    const char* name;
    std::function<std::vector<char>()> bytes;
    bool closes; // the stream is out of step: the connection ends
    QAbstractSocket::SocketError code;
};

void PrintTo(const BadStream& row, std::ostream* out)
{
    *out << row.name;
}

class TcpMisbehavingPeerTest : public ::testing::TestWithParam<BadStream> {
protected:
    void SetUp() override { coreApplication(); }
};

// Each broken stream ends in an error within a bounded time, the event loop
// keeps running, and a good frame before it is delivered.
TEST_P(TcpMisbehavingPeerTest, EndsCleanly)
{
    RawPeer peer;
    TcpSocket socket(QStringLiteral("127.0.0.1"), peer.port());
    socket.setFrameTimeout(500ms);
    Heard heard(socket);
    socket.connectToHost();
    ASSERT_TRUE(spinUntil([&] { return heard.connected == 1; }, 10s));
    QTcpSocket* server = peer.waitPeer();
    ASSERT_TRUE(server);
    std::vector<char> bytes = frameOf(5, 1);
    const std::vector<char> bad = GetParam().bytes();
    bytes.insert(bytes.end(), bad.begin(), bad.end());
    if (!GetParam().closes) {
        const std::vector<char> after = frameOf(5, 2);
        bytes.insert(bytes.end(), after.begin(), after.end());
    }
    server->write(bytes.data(), static_cast<qint64>(bytes.size()));

    if (!GetParam().closes) {
        // In step: the broken reply is answered in place as its query's
        // error, the frames around it arrive, the connection stays.
        ASSERT_TRUE(spinUntil([&] { return heard.replies.size() == 3; }, 5s));
        spinUntil([] { return false; }, 100ms);
        EXPECT_TRUE(heard.errors.empty());
        const UniParListC& answered = heard.replies[1];
        EXPECT_EQ(answered.find<std::int32_t>(Ctp::ReplyKey::QueryReference), 7);
        EXPECT_EQ(answered.find<std::uint32_t>(Ctp::ReplyKey::Command), 5u);
        EXPECT_EQ(answered.find<std::uint32_t>(Ctp::ReplyKey::Status), std::uint32_t(Ctp::ReplyStatus::Error));
        EXPECT_FALSE(answered.find<std::string>(Ctp::ReplyKey::ErrorMessage).value_or("").empty());
        EXPECT_EQ(heard.replies[2].find<std::int32_t>(Ctp::ReplyKey::QueryReference), 2);
        EXPECT_EQ(server->state(), QAbstractSocket::ConnectedState);
        return;
    }
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    ASSERT_TRUE(spinUntil([&] { return !heard.errors.empty(); }, 5s));
    EXPECT_EQ(heard.errors.front(), GetParam().code) << heard.texts.front().toStdString();
    // A stalled frame is waited for with the event loop running.
    if (GetParam().code == QAbstractSocket::SocketTimeoutError) {
        EXPECT_GE(ticks, 5) << "the event loop did not run while waiting";
    }
    spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(heard.replies.size(), 1u);
    EXPECT_EQ(heard.errors.size(), 1u);
    EXPECT_TRUE(spinUntil([&] { return server->state() != QAbstractSocket::ConnectedState; }, 5s));
    // Writing now is refused without a send.
    socket << servertest::request(5, 3);
    EXPECT_EQ(heard.disconnected, 1);
}

// A reply of command 5 for reference 7 whose envelope is intact and whose
// payload does not parse.
std::vector<char> frameWithBrokenPayload()
{
    UniParListC envelope;
    envelope.insert(Ctp::ReplyKey::Command, static_cast<std::uint32_t>(Ctp::STATUS));
    envelope.insert(Ctp::ReplyKey::Status, std::uint32_t { 0 });
    envelope.insert(Ctp::ReplyKey::QueryReference, std::int32_t { 7 });
    std::vector<char> body = envelope.serialize();
    // Key 0x20001 as a msgpack uint32, then a byte msgpack never uses.
    body.insert(body.end(), { '\xce', 0x00, 0x02, 0x00, 0x01, '\xc1', '\xc1' });
    std::vector<char> bytes = header(static_cast<std::int32_t>(Frame::headerSize + body.size()));
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Streams, TcpMisbehavingPeerTest,
    ::testing::Values(
        BadStream { "LengthBelowHeader", [] { return header(3); }, true, QAbstractSocket::ProxyProtocolError },
        BadStream {
            "LengthOfTwoGigabytes", [] { return header(0x7FFFFFFF); }, true, QAbstractSocket::ProxyProtocolError },
        BadStream { "NegativeLength", [] { return header(-20); }, true, QAbstractSocket::ProxyProtocolError },
        BadStream { "StallInMidFrame",
            [] {
                std::vector<char> bytes = header(100);
                bytes.resize(bytes.size() + 10, 'x');
                return bytes;
            },
            true, QAbstractSocket::SocketTimeoutError },
        // No query reference can be read: its query would wait forever.
        BadStream { "BodyThatDoesNotParse",
            [] {
                std::vector<char> bytes = header(12);
                bytes.insert(bytes.end(), { '\xc1', '\xc1', '\xc1', '\xc1', '\xc1', '\xc1', '\xc1' });
                return bytes;
            },
            true, QAbstractSocket::ProxyProtocolError },
        BadStream { "PayloadThatDoesNotParse", frameWithBrokenPayload, false, QAbstractSocket::UnknownSocketError }),
    [](const ::testing::TestParamInfo<BadStream>& info) { return std::string(info.param.name); });

// Frames cut anywhere are put together again: two in one write, a header
// in two pieces, and a body trickling in with pauses shorter than the
// time-out (but together longer) are all delivered whole and in order.
TEST(TcpFramingTest, FramesArriveWholeHoweverTheyAreCut)
{
    coreApplication();
    RawPeer peer;
    TcpSocket socket(QStringLiteral("127.0.0.1"), peer.port());
    socket.setFrameTimeout(400ms);
    Heard heard(socket);
    socket.connectToHost();
    ASSERT_TRUE(spinUntil([&] { return heard.connected == 1; }, 10s));
    QTcpSocket* server = peer.waitPeer();
    ASSERT_TRUE(server);

    std::vector<char> bytes = frameOf(5, 1);
    const std::vector<char> second = frameOf(5, 2);
    bytes.insert(bytes.end(), second.begin(), second.end());
    const std::vector<char> third = frameOf(5, 3);
    bytes.insert(bytes.end(), third.begin(), third.begin() + 3);
    server->write(bytes.data(), static_cast<qint64>(bytes.size()));
    ASSERT_TRUE(spinUntil([&] { return heard.replies.size() == 2; }, 5s));
    spinUntil([] { return false; }, 100ms);
    EXPECT_EQ(heard.replies.size(), 2u);
    // The rest of the third, then a fourth whose body comes a byte at a time.
    const std::vector<char> fourth = frameOf(5, 4);
    std::vector<char> rest(third.begin() + 3, third.end());
    rest.insert(rest.end(), fourth.begin(), fourth.begin() + 6);
    server->write(rest.data(), static_cast<qint64>(rest.size()));
    for (std::size_t at = 6; at < fourth.size(); ++at) {
        spinUntil([] { return false; }, 150ms);
        server->write(&fourth[at], 1);
    }
    ASSERT_TRUE(spinUntil([&] { return heard.replies.size() == 4; }, 5s));
    for (std::int32_t k = 0; k < 4; ++k)
        EXPECT_EQ(heard.replies[k].find<std::int32_t>(Ctp::ReplyKey::QueryReference), k + 1);
    EXPECT_TRUE(heard.errors.empty());
}

// A peer that passes the capability check and answers the first other
// request with the bytes of a row.
class ScriptedPeer {
public:
    using Answer = std::function<std::vector<char>(std::int32_t ref)>;

    explicit ScriptedPeer(Answer answer)
        : m_answer(std::move(answer))
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            m_peer = m_server.nextPendingConnection();
            QObject::connect(m_peer, &QIODevice::readyRead, [this] { onReadyRead(); });
        });
    }
    int port() const { return m_server.serverPort(); }

private:
    void onReadyRead()
    {
        const QByteArray bytes = m_peer->readAll();
        m_reader.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        while (std::optional<UniParListC> request = m_reader.takeList()) {
            const std::int32_t ref = *request->find<std::int32_t>(Ctp::RequestKey::QueryReference);
            const std::uint32_t command = request->find<std::uint32_t>(Ctp::RequestKey::Command).value_or(0);
            std::vector<char> out;
            if (command == std::uint32_t(Ctp::GET_CAPABILITIES))
                out = Frame::encode(capabilityReply(ref));
            else if (command == std::uint32_t(Ctp::CLOSE_TRACE))
                out = Frame::encode(okReply(ref)); // the follow-up after a bad answer
            else
                out = m_answer(ref);
            if (out.empty())
                m_peer->close();
            else
                m_peer->write(out.data(), static_cast<qint64>(out.size()));
        }
    }

    static UniParListC okReply(std::int32_t ref)
    {
        UniParListC reply;
        reply.insert(Ctp::ReplyKey::Status, std::uint32_t { 0 });
        reply.insert(Ctp::ReplyKey::QueryReference, ref);
        return reply;
    }
    static UniParListC capabilityReply(std::int32_t ref)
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

    Answer m_answer;
    QTcpServer m_server;
    QTcpSocket* m_peer = nullptr; // child of m_server
    FrameReader m_reader;
};

std::vector<char> join(std::vector<char> first, const std::vector<char>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct BadAnswer {
    const char* name;
    ScriptedPeer::Answer answer;
    bool staysUsable; // the stream stays in step: only the query fails
};

void PrintTo(const BadAnswer& row, std::ostream* out)
{
    *out << row.name;
}

class TcpMisbehavingServerTest : public ::testing::TestWithParam<BadAnswer> {
protected:
    void SetUp() override { coreApplication(); }
};

// Through the whole client stack: every broken answer ends the query
// unsuccessfully within a bounded time; a malformed reply in a stream still
// in step leaves the connection ready.
TEST_P(TcpMisbehavingServerTest, QueryEndsUnsuccessfully)
{
    ScriptedPeer peer(GetParam().answer);
    auto socket = std::make_shared<TcpSocket>(QStringLiteral("127.0.0.1"), peer.port());
    socket->setFrameTimeout(500ms);
    auto connection = std::make_shared<TransactionalServerConnection>(socket, nullptr);
    connection->start();
    using State = TransactionalServerConnection::State;
    ASSERT_TRUE(spinUntil([&] { return connection->state() == State::Ready; }, 10s));

    TransactionManager manager(TransactionManager::KeepPending);
    manager.setConnection(connection);
    Keeper<StateSummaryQuery> keeper(&manager);
    Ctp::StateSummary::ClientRequest request;
    request.stopTime = 1.0;
    ASSERT_TRUE(manager.submitQuery(std::make_unique<StateSummaryQuery>(&keeper, request)));
    ASSERT_TRUE(spinUntil([&] { return !keeper.received.empty(); }, 5s));
    EXPECT_FALSE(keeper.received[0].success);
    EXPECT_EQ(connection->state(), GetParam().staysUsable ? State::Ready : State::Broken);
    // The next query goes through on a usable connection and fails at once
    // on a broken one.
    Keeper<CloseTraceQuery> closeKeeper(&manager);
    ASSERT_TRUE(manager.submitQuery(std::make_unique<CloseTraceQuery>(&closeKeeper)));
    ASSERT_TRUE(spinUntil([&] { return !closeKeeper.received.empty(); }, 5s));
    EXPECT_EQ(closeKeeper.received[0].success, GetParam().staysUsable) << closeKeeper.received[0].message;
}

INSTANTIATE_TEST_SUITE_P(Answers, TcpMisbehavingServerTest,
    ::testing::Values(BadAnswer { "UnknownReferenceThenUnreadablePayload",
                          [](std::int32_t ref) {
                              UniParListC stray;
                              stray.insert(Ctp::ReplyKey::Status, std::uint32_t { 0 });
                              stray.insert(Ctp::ReplyKey::QueryReference, ref + 1000);
                              UniParListC reply;
                              reply.insert(Ctp::ReplyKey::Status, std::uint32_t { 0 });
                              reply.insert(Ctp::ReplyKey::QueryReference, ref);
                              reply.insert(Ctp::ReplyKey::Payload, std::string("not a summary"));
                              return join(Frame::encode(stray), Frame::encode(reply));
                          },
                          true },
        BadAnswer { "PayloadThatDoesNotParse",
            [](std::int32_t ref) {
                UniParListC envelope;
                envelope.insert(Ctp::ReplyKey::Command, static_cast<std::uint32_t>(Ctp::GET_STATE_SUMMARY));
                envelope.insert(Ctp::ReplyKey::Status, std::uint32_t { 0 });
                envelope.insert(Ctp::ReplyKey::QueryReference, ref);
                std::vector<char> body = envelope.serialize();
                body.insert(body.end(), { '\xce', 0x00, 0x02, 0x00, 0x01, '\xdb', 0x7f, 0x00 });
                return join(header(static_cast<std::int32_t>(Frame::headerSize + body.size())), body);
            },
            true },
        BadAnswer { "ReplyToAnotherCommand",
            [](std::int32_t ref) {
                Ctp::StateSummary::ServerReply summary;
                UniParListC reply;
                reply.insert(Ctp::ReplyKey::Command, std::uint32_t { Ctp::GET_STATE_TIMELINE });
                reply.insert(Ctp::ReplyKey::Status, std::uint32_t { 0 });
                reply.insert(Ctp::ReplyKey::QueryReference, ref);
                reply.insert(Ctp::ReplyKey::Payload, summary);
                return Frame::encode(reply);
            },
            true },
        BadAnswer { "LengthBelowHeader", [](std::int32_t) { return header(4); }, false },
        BadAnswer { "LengthOfTwoGigabytes", [](std::int32_t) { return header(0x7FFFFFFF); }, false },
        BadAnswer {
            "StallInMidFrame", [](std::int32_t) { return join(header(64), std::vector<char>(20, 'x')); }, false },
        BadAnswer { "BodyThatDoesNotParse",
            [](std::int32_t) {
                return join(header(9), { '\xc1', '\xc1', '\xc1', '\xc1' });
            },
            false },
        BadAnswer { "Closes", [](std::int32_t) { return std::vector<char>(); }, false }),
    [](const ::testing::TestParamInfo<BadAnswer>& info) { return std::string(info.param.name); });

} // namespace
