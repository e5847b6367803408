// The client's server connection: the transport it builds from a
// configuration, what it takes from the recent server list, and whole
// sessions through it against the stand-alone server program with a password (the internal server's are in
// InternalServerSessionTest), including the ways a login
// ends (wrong password, cancel, time-out) and trying again after each.

#include "ConnectionTestSupport.h"
#include "PasswordServerFixture.h"
#include "SessionTestSupport.h"

#include "server/boss/network/ServerProcessSupport.h"
#include "src/socket/RawPeer.h"

#include "shared/QueryCache.h"
#include "shared/ServerConnection.h"
#include "shared/TransactionalServerConnection.h"
#include "socket/InternalSocket.h"
#include "socket/TcpSocket.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace connectiontest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;
using State = TransactionalServerConnection::State;

ServerConfiguration tcpConfiguration(int port)
{
    ServerConfiguration configuration;
    configuration.description = QStringLiteral("Cluster");
    configuration.server = QStringLiteral("127.0.0.1");
    configuration.socketPort = port;
    return configuration;
}

// What a connection told its user.
struct Heard {
    explicit Heard(ServerConnection& connection)
    {
        QObject::connect(&connection, &ServerConnection::ready, [this] { ++ready; });
        QObject::connect(&connection, &ServerConnection::closed, [this] { ++closed; });
        QObject::connect(&connection, &ServerConnection::authenticationFailed, [this] { ++refused; });
        QObject::connect(&connection, &ServerConnection::authenticationCanceled, [this] { ++canceled; });
        QObject::connect(&connection, &ServerConnection::socketError,
            [this](QAbstractSocket::SocketError code, const QString&) { errors.push_back(code); });
        QObject::connect(
            &connection, &ServerConnection::replyIncoming, [this](QSharedPointer<UniParListC>) { ++replies; });
    }
    int ready = 0;
    int closed = 0;
    int refused = 0;
    int canceled = 0;
    int replies = 0;
    std::vector<QAbstractSocket::SocketError> errors;
};

std::optional<ConnectionStatus> statusOf(const ServerConfiguration& configuration)
{
    try {
        ServerConnection connection(configuration, {});
    } catch (ConnectionStatus status) {
        return status;
    }
    return std::nullopt;
}

TEST(ServerConnectionTest, PortsOutsideTheRangeAreRefused)
{
    coreApplication();
    struct Row {
        int port;
        std::optional<ConnectionStatus> status;
    };
    for (const Row& row : { Row { 65536, ConnectionStatus::InvalidPort }, Row { -1, ConnectionStatus::InvalidPort },
             Row { 65535, std::nullopt }, Row { 0, ConnectionStatus::NoSocket } }) {
        SCOPED_TRACE(row.port);
        EXPECT_EQ(statusOf(tcpConfiguration(row.port)), row.status);
    }
    ServerConfiguration proxy = tcpConfiguration(30000);
    proxy.type = 1;
    EXPECT_EQ(statusOf(proxy), ConnectionStatus::NoSocket);
}

TEST(ServerConnectionTest, TransportAndLocationText)
{
    coreApplication();
    ServerConfiguration internal;
    internal.server.clear();
    internal.socketPort = 70000; // not a port for the internal server, but still checked
    EXPECT_EQ(statusOf(internal), ConnectionStatus::InvalidPort);
    internal.socketPort = 0;
    const ServerConnection local(internal, {});
    EXPECT_TRUE(local.isInternal());
    EXPECT_TRUE(qobject_cast<InternalSocket*>(local.socket().get()));
    EXPECT_EQ(local.locationText(QStringLiteral("/t/a.otf2")), QStringLiteral("/t/a.otf2"));

    const ServerConnection described(tcpConfiguration(4000), {});
    EXPECT_FALSE(described.isInternal());
    EXPECT_TRUE(qobject_cast<TcpSocket*>(described.socket().get()));
    EXPECT_EQ(described.locationText(QStringLiteral("/t/a.otf2")), QStringLiteral("Cluster:/t/a.otf2"));

    ServerConfiguration bare = tcpConfiguration(4000);
    bare.description.clear();
    const ServerConnection plain(bare, {});
    EXPECT_EQ(plain.locationText(QStringLiteral("/t/a.otf2")), QStringLiteral("127.0.0.1:4000:/t/a.otf2"));
}

TEST(ServerConnectionTest, RecentServersFillDescriptionAndCredentials)
{
    coreApplication();
    ServerConfiguration otherPort = tcpConfiguration(4001);
    otherPort.description = QStringLiteral("wrong port");
    ServerConfiguration samePlace = tcpConfiguration(4000);
    samePlace.description = QStringLiteral("Lab");
    samePlace.user = QStringLiteral("ann");
    samePlace.password = QStringLiteral("remembered");
    ServerConfiguration later = samePlace;
    later.description = QStringLiteral("Later");
    const QList<ServerConfiguration> recent { otherPort, samePlace, later };

    ServerConfiguration undescribed = tcpConfiguration(4000);
    undescribed.description.clear();
    EXPECT_EQ(ServerConnection(undescribed, recent).configuration().description, QStringLiteral("Lab"));

    // Credentials come from the first equal entry, only when none are given.
    struct Row {
        QString user;
        QString password;
        QString expectedUser;
        QString expectedPassword;
    };
    for (const Row& row : { Row { {}, {}, QStringLiteral("ann"), QStringLiteral("remembered") },
             Row { QStringLiteral("bob"), {}, QStringLiteral("bob"), {} },
             Row { {}, QStringLiteral("typed"), {}, QStringLiteral("typed") } }) {
        ServerConfiguration configuration = samePlace;
        configuration.user = row.user;
        configuration.password = row.password;
        const ServerConfiguration taken = ServerConnection(configuration, recent).configuration();
        EXPECT_EQ(taken.user, row.expectedUser);
        EXPECT_EQ(taken.password, row.expectedPassword);
    }
}

// Without a login the connection is ready as soon as the transport is, and
// replies pass at once; an unknown authentication type is never ready.
TEST(ServerConnectionTest, ReadinessByAuthenticationType)
{
    coreApplication();
    for (const int authentication : { 0, 2 }) {
        SCOPED_TRACE(authentication);
        RawPeer peer;
        ServerConfiguration configuration = tcpConfiguration(peer.port());
        configuration.authenticationType = authentication;
        ServerConnection connection(configuration, {});
        Heard heard(connection);
        connection.connectToHost();
        QTcpSocket* server = peer.waitPeer();
        ASSERT_TRUE(server);
        const std::vector<char> frame = Frame::encode(servertest::request(5, 1));
        server->write(frame.data(), static_cast<qint64>(frame.size()));
        spinUntil([&] { return heard.replies > 0; }, 1s);
        EXPECT_EQ(heard.ready, authentication == 0 ? 1 : 0);
        EXPECT_EQ(connection.isReady(), authentication == 0);
        EXPECT_EQ(heard.replies, authentication == 0 ? 1 : 0);

        // close lets go of the transport and says so; the ready flag clears.
        connection.close();
        EXPECT_EQ(heard.closed, 1);
        EXPECT_FALSE(connection.isReady());
        EXPECT_FALSE(connection.socket());
        EXPECT_EQ(connection.locationText(QStringLiteral("p")), QStringLiteral("Cluster:p"));
        connection.connectToHost();
        EXPECT_EQ(heard.errors.size(), 1u);
    }
}

// A server that accepts and never answers the login: the time-out ends the
// attempt with its error, and the next attempt runs the same way.
TEST(ServerConnectionTest, LoginTimeOutEndsInAnErrorAndCanBeRetried)
{
    coreApplication();
    RawPeer peer;
    ServerConfiguration configuration = tcpConfiguration(peer.port());
    configuration.authenticationType = 1;
    configuration.user = QStringLiteral("someone");
    configuration.password = QStringLiteral("secret");
    ServerConnection connection(configuration, {});
    connection.setLoginTimeout(300ms);
    Heard heard(connection);
    for (std::size_t attempt = 1; attempt <= 2; ++attempt) {
        connection.connectToHost();
        ASSERT_TRUE(spinUntil([&] { return heard.errors.size() >= attempt; }, 10s));
        EXPECT_EQ(heard.errors.back(), QAbstractSocket::SocketTimeoutError);
        EXPECT_EQ(peer.connections(), attempt);
    }
    EXPECT_EQ(heard.ready, 0);
    EXPECT_FALSE(connection.isReady());
}

// The stand-alone server with an operator's password, on loopback.
class ServerConnectionTcpTest : public PasswordServerTest {
protected:
    // A login configuration; the prompt answers from answers in turn (no
    // value: cancel) and records what it was asked.
    std::shared_ptr<ServerConnection> makeConnection(const QString& password)
    {
        ServerConfiguration configuration = tcpConfiguration(s_port);
        configuration.authenticationType = 1;
        configuration.user = user();
        configuration.password = password;
        auto connection = std::make_shared<ServerConnection>(configuration, QList<ServerConfiguration> {});
        connection->setLoginTimeout(15s);
        connection->setCredentialsPrompt([this](const ServerConnection::Credentials& prefill, bool again) {
            asked.push_back({ prefill.password, again });
            std::optional<QString> answer;
            if (!answers.empty()) {
                answer = answers.front();
                answers.erase(answers.begin());
            }
            return answer ? std::optional(ServerConnection::Credentials { prefill.user, *answer }) : std::nullopt;
        });
        return connection;
    }

    // Starts the transaction layer and waits for it to settle.
    static std::shared_ptr<TransactionalServerConnection> start(const std::shared_ptr<ServerConnection>& connection)
    {
        auto transactions = std::make_shared<TransactionalServerConnection>(connection, nullptr);
        transactions->start();
        spinUntil(
            [&] { return transactions->state() != State::Unconnected && transactions->state() != State::Checking; },
            30s);
        return transactions;
    }

    std::vector<std::optional<QString>> answers;
    std::vector<std::pair<QString, bool>> asked; // pre-filled password, again

    static QString user() { return QString::fromStdString(s_user); }
    static QString password() { return QString::fromStdString(s_password); }
};

// No password remembered: the prompt is asked, the login passes the
// compatibility check, and the whole session runs.
TEST_F(ServerConnectionTcpTest, WholeSessionAfterLogin)
{
    answers = { password() };
    const std::shared_ptr<ServerConnection> connection = makeConnection({});
    Heard heard(*connection);
    const std::shared_ptr<TransactionalServerConnection> transactions = start(connection);
    ASSERT_EQ(transactions->state(), State::Ready) << transactions->capabilities().m_checkMessage.toStdString();
    EXPECT_EQ(asked, (std::vector<std::pair<QString, bool>> { { QString(), false } }));
    EXPECT_EQ(connection->configuration().password, password());
    EXPECT_EQ(transactions->capabilities().workerCount, 2u);

    runTraceSession(transactions, s_archive);
    EXPECT_TRUE(heard.errors.empty());
    EXPECT_EQ(heard.ready, 1);
}

// A wrong password is refused and asked again; the prompt is not
// pre-filled with the refused password, and the accepted one is kept.
TEST_F(ServerConnectionTcpTest, WrongPasswordIsAskedAgain)
{
    answers = { password() };
    const std::shared_ptr<ServerConnection> connection = makeConnection(QStringLiteral("wrong guess"));
    Heard heard(*connection);
    const std::shared_ptr<TransactionalServerConnection> transactions = start(connection);
    ASSERT_EQ(transactions->state(), State::Ready);
    EXPECT_EQ(heard.refused, 1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_TRUE(asked[0].second);
    EXPECT_EQ(asked[0].first, QString()); // the refused password is not offered again
    EXPECT_EQ(connection->configuration().password, password());
    EXPECT_TRUE(heard.errors.empty());
}

// Cancelling the prompt, before the first try or after a refusal, ends in
// authenticationCanceled and an error that fails the waiting queries; the
// user then tries again on a new transaction layer and gets in.
TEST_F(ServerConnectionTcpTest, CanceledLoginEndsInItsSignalAndCanBeRetried)
{
    for (const bool firstWrong : { false, true }) {
        SCOPED_TRACE(firstWrong ? "cancelled after a refusal" : "cancelled before the first try");
        asked.clear();
        answers = { std::nullopt, password() };
        const std::shared_ptr<ServerConnection> connection
            = makeConnection(firstWrong ? QStringLiteral("wrong guess") : QString());
        Heard heard(*connection);
        std::shared_ptr<TransactionalServerConnection> transactions = start(connection);
        EXPECT_EQ(transactions->state(), State::Broken);
        EXPECT_EQ(heard.canceled, 1);
        EXPECT_EQ(heard.refused, firstWrong ? 1 : 0);
        ASSERT_EQ(heard.errors.size(), 1u);
        EXPECT_EQ(heard.ready, 0);

        transactions = start(connection);
        ASSERT_EQ(transactions->state(), State::Ready);
        EXPECT_EQ(heard.ready, 1);
        EXPECT_EQ(asked.size(), 2u);
        EXPECT_EQ(connection->configuration().password, password());
    }
}

} // namespace
