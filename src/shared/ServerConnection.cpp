#include "shared/ServerConnection.h"

#include "shared/ClientMetaTypes.h"

#include "socket/TcpSocket.h"

#include <QDebug>

#include <cstdint>

namespace {

TcpSocket* tcpOf(const std::shared_ptr<BaseSocket>& socket)
{
    return qobject_cast<TcpSocket*>(socket.get());
}

} // namespace

ServerConnection::ServerConnection(ServerConfiguration configuration, const QList<ServerConfiguration>& recentServers)
    : m_configuration(std::move(configuration))
{
    registerClientMetaTypes();
    // Connected first, so the flag is right before any other receiver runs.
    connect(this, &ServerConnection::ready, this, [this] { m_ready = true; });
    connect(this, &ServerConnection::closed, this, [this] { m_ready = false; });
    connect(this, &ServerConnection::socketError, this, [this] { m_ready = false; });
    setUpSocket(recentServers);
    connectSocketSignals();
}

ServerConnection::~ServerConnection()
{
    if (m_socket)
        m_socket->disconnect(this);
}

void ServerConnection::setUpSocket(const QList<ServerConfiguration>& recentServers)
{
    if (m_configuration.user.isEmpty() && m_configuration.password.isEmpty()) {
        for (const ServerConfiguration& recent : recentServers) {
            if (recent == m_configuration) {
                m_configuration.user = recent.user;
                m_configuration.password = recent.password;
                break;
            }
        }
    }
    if (m_configuration.type != ServerConfiguration::Socket) {
        // The remote-shell transport is not part of this client yet.
        qWarning() << "No transport through a remote shell is available.";
        throw ConnectionStatus::NoSocket;
    }
    // Negative ports count as too large.
    if (static_cast<std::uint32_t>(m_configuration.socketPort) > 65535)
        throw ConnectionStatus::InvalidPort;
    m_socket.reset(
        BaseSocket::createSocket(m_configuration.server, static_cast<unsigned int>(m_configuration.socketPort)));
    if (!m_socket)
        throw ConnectionStatus::NoSocket;
    if (m_configuration.description.isEmpty()) {
        for (const ServerConfiguration& recent : recentServers) {
            if (recent.server == m_configuration.server && recent.socketPort == m_configuration.socketPort
                && recent.type == m_configuration.type) {
                m_configuration.description = recent.description;
                break;
            }
        }
    }
    if (TcpSocket* tcp = tcpOf(m_socket); tcp && needsLogin())
        tcp->setPasswordPrompt([this](const QString& user, bool again) { return askPassword(user, again); });
}

bool ServerConnection::needsLogin() const
{
    // The internal server runs in this process and has no login.
    return m_configuration.authenticationType == ServerConfiguration::EncryptedPassword && !isInternal();
}

void ServerConnection::connectSocketSignals()
{
    BaseSocket* socket = m_socket.get();
    connect(socket, &BaseSocket::error, this, &ServerConnection::socketError);
    connect(socket, &BaseSocket::disconnected, this, &ServerConnection::closed);
    const int authentication = isInternal() ? 0 : m_configuration.authenticationType;
    if (authentication != 0 && authentication != 1)
        return; // unknown: never ready
    if (authentication == 1) {
        TcpSocket* tcp = tcpOf(m_socket);
        connect(tcp, &TcpSocket::authenticationFailed, this, &ServerConnection::authenticationFailed);
        connect(tcp, &TcpSocket::authenticationCanceled, this, &ServerConnection::authenticationCanceled);
        // The TCP socket reports connected only once the server accepted.
        connect(socket, &BaseSocket::connected, this, [this] {
            m_configuration.user = m_user;
            m_configuration.password = m_password;
        });
    }
    connect(socket, &BaseSocket::connected, this, &ServerConnection::ready);
    connect(socket, &BaseSocket::replyIncoming, this, &ServerConnection::replyIncoming);
}

void ServerConnection::connectToHost()
{
    if (!m_socket) {
        emit socketError(QAbstractSocket::OperationError, tr("The connection has been closed."));
        return;
    }
    TcpSocket* tcp = tcpOf(m_socket);
    if (tcp && needsLogin()) {
        m_user = m_configuration.user;
        m_password = m_configuration.password;
        if (m_user.isEmpty()) {
            const std::optional<Credentials> entered
                = m_prompt ? m_prompt({ m_configuration.user, m_configuration.password }, false) : std::nullopt;
            if (!entered || entered->user.isEmpty()) {
                emit authenticationCanceled();
                emit socketError(QAbstractSocket::OperationError, tr("The login was canceled."));
                return;
            }
            m_user = entered->user;
            m_password = entered->password;
        }
        tcp->setCredentials(m_user, m_password.isEmpty() ? std::nullopt : std::optional(m_password));
    }
    m_socket->connectToHost();
}

std::optional<QString> ServerConnection::askPassword(const QString& user, bool again)
{
    if (!m_prompt)
        return std::nullopt;
    // Pre-filled with what the server last accepted or the configuration
    // remembered, never with a password it has just refused.
    const QString prefillUser = m_configuration.user.isEmpty() ? user : m_configuration.user;
    const bool refused = again && m_configuration.password == m_password;
    const std::optional<Credentials> entered
        = m_prompt({ prefillUser, refused ? QString() : m_configuration.password }, again);
    if (!entered || entered->user.isEmpty())
        return std::nullopt;
    m_user = entered->user;
    m_password = entered->password;
    // Another user name: the socket logs in as that one from now on.
    if (m_user != user)
        tcpOf(m_socket)->setCredentials(m_user);
    return m_password;
}

void ServerConnection::setLoginTimeout(std::chrono::milliseconds timeout)
{
    if (TcpSocket* tcp = tcpOf(m_socket))
        tcp->setLoginTimeout(timeout);
}

QString ServerConnection::locationText(const QString& path) const
{
    if (!m_configuration.description.isEmpty() && !m_configuration.server.isEmpty())
        return QStringLiteral("%1:%2").arg(m_configuration.description, path);
    if (m_socket)
        return m_socket->locationText(path);
    return path;
}

void ServerConnection::close()
{
    if (!m_socket)
        return;
    m_socket->disconnect(this);
    // close() may run inside one of the socket's own signals: the socket is
    // let go of on the next pass of the event loop.
    QMetaObject::invokeMethod(
        this, [released = std::move(m_socket)] {}, Qt::QueuedConnection);
    m_socket.reset();
    emit closed();
}
