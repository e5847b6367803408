#include "socket/TcpSocket.h"

#include "boss/network/ConnectionSocket.h"
#include "boss/network/CrAuthentication.h"

#include "serialization/Envelope.h"
#include "serialization/Frame.h"
#include "serialization/SerializationException.h"

#include <msgpack.hpp>

#include <QDebug>

#include <exception>

TcpSocket::TcpSocket(const QString& host, int port)
    : m_host(host)
    , m_port(port)
    , m_reader(ConnectionSocket::preLoginFrameLength)
{
    connect(&m_socket, &QAbstractSocket::connected, this, &TcpSocket::onConnected);
    connect(&m_socket, &QAbstractSocket::disconnected, this, &TcpSocket::onDisconnected);
    connect(&m_socket, &QAbstractSocket::hostFound, this, &BaseSocket::hostFound);
    connect(&m_socket, &QAbstractSocket::errorOccurred, this, &TcpSocket::onErrorOccurred);
    connect(&m_socket, &QIODevice::readyRead, this, &TcpSocket::readyReadSlot);
    m_loginTimer.setSingleShot(true);
    m_frameTimer.setSingleShot(true);
    connect(&m_loginTimer, &QTimer::timeout, this, &TcpSocket::onLoginTimeout);
    connect(&m_frameTimer, &QTimer::timeout, this, &TcpSocket::onFrameTimeout);
}

TcpSocket::~TcpSocket()
{
    // No signals to a half-destroyed receiver while the socket closes.
    m_socket.disconnect(this);
    m_socket.abort();
}

QString TcpSocket::locationText(const QString& path) const
{
    return QStringLiteral("%1:%2:%3").arg(m_host).arg(m_port).arg(path);
}

void TcpSocket::setCredentials(const QString& user, const std::optional<QString>& password)
{
    m_user = user;
    m_password = password ? std::optional(password->toStdString()) : std::nullopt;
    m_passwordRefused = false;
}

void TcpSocket::connectToHost()
{
    m_loginTimer.stop();
    m_frameTimer.stop();
    m_phase = Phase::Idle; // closing an older connection is not news
    m_socket.abort();
    resetReader(ConnectionSocket::preLoginFrameLength);
    // Asked before connecting, so the server's login deadline does not run
    // while the user types.
    if (!m_user.isEmpty() && !m_password) {
        const std::optional<QString> entered = m_prompt ? m_prompt(m_user, m_passwordRefused) : std::nullopt;
        if (!entered) {
            emit authenticationCanceled();
            emit error(QAbstractSocket::OperationError, tr("The login was canceled."));
            return;
        }
        m_password = entered->toStdString();
    }
    m_phase = Phase::Connecting;
    if (!m_user.isEmpty())
        m_loginTimer.start(m_loginTimeout);
    m_socket.connectToHost(m_host, static_cast<quint16>(m_port), QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

bool TcpSocket::loginInProgress() const
{
    return !m_user.isEmpty() && m_phase != Phase::Idle && m_phase != Phase::Ready;
}

void TcpSocket::onConnected()
{
    if (m_user.isEmpty()) {
        m_phase = Phase::Ready;
        resetReader(WireLimits::maxFrameLength);
        emit connected();
        return;
    }
    m_phase = Phase::AwaitingChallenge;
    if (!sendFrame(CrAuthentication::createRequest(m_user.toStdString())))
        failLogin(QAbstractSocket::OperationError, tr("The login request could not be sent."));
}

void TcpSocket::handleLoginMessage(const UniParListC& list)
{
    if (m_phase == Phase::AwaitingChallenge) {
        UniParListC response;
        try {
            response = CrAuthentication::createResponse(list, *m_password);
        } catch (...) {
            failLogin(QAbstractSocket::ProxyProtocolError,
                tr("The server's login challenge was not acceptable; the login was abandoned."));
            return;
        }
        if (response.empty()) {
            failLogin(QAbstractSocket::ProxyProtocolError, tr("The server's login challenge was incomplete."));
            return;
        }
        m_phase = Phase::AwaitingVerdict;
        if (!sendFrame(response))
            failLogin(QAbstractSocket::OperationError, tr("The login response could not be sent."));
        return;
    }

    bool accepted = false;
    try {
        accepted = CrAuthentication::checkReply(list);
    } catch (...) {
        failLogin(QAbstractSocket::ProxyProtocolError, tr("The server's login verdict could not be read."));
        return;
    }
    if (accepted) {
        m_loginTimer.stop();
        m_passwordRefused = false;
        m_phase = Phase::Ready;
        resetReader(WireLimits::maxFrameLength);
        emit connected();
        return;
    }

    // Refused: the server closes its end. Ask again and start over on a new
    // connection; the user may cancel there.
    m_loginTimer.stop();
    m_phase = Phase::Idle;
    m_socket.abort();
    m_password.reset();
    m_passwordRefused = true;
    emit authenticationFailed();
    connectToHost();
}

void TcpSocket::cancelLogin()
{
    if (!loginInProgress())
        return;
    m_loginTimer.stop();
    m_frameTimer.stop();
    m_phase = Phase::Idle;
    m_socket.abort();
    emit authenticationCanceled();
    emit error(QAbstractSocket::OperationError, tr("The login was canceled."));
}

void TcpSocket::onLoginTimeout()
{
    if (loginInProgress())
        failLogin(QAbstractSocket::SocketTimeoutError, tr("The server did not complete the login in time."));
}

void TcpSocket::failLogin(QAbstractSocket::SocketError socketError, const QString& message)
{
    m_loginTimer.stop();
    m_frameTimer.stop();
    m_phase = Phase::Idle;
    m_socket.abort();
    emit error(socketError, message);
}

void TcpSocket::onDisconnected()
{
    m_frameTimer.stop();
    if (loginInProgress()) {
        failLogin(QAbstractSocket::RemoteHostClosedError, tr("The server closed the connection during the login."));
        return;
    }
    const bool wasUp = m_phase == Phase::Ready;
    m_phase = Phase::Idle;
    if (wasUp)
        emit disconnected();
}

void TcpSocket::onErrorOccurred(QAbstractSocket::SocketError socketError)
{
    if (loginInProgress()) {
        // A closed peer during the login is reported by onDisconnected.
        if (socketError != QAbstractSocket::RemoteHostClosedError)
            failLogin(socketError, m_socket.errorString());
        return;
    }
    if (m_phase == Phase::Idle && socketError == QAbstractSocket::RemoteHostClosedError)
        return;
    emit error(socketError, QString());
}

void TcpSocket::resetReader(std::size_t maxLength)
{
    m_reader = FrameReader(maxLength);
}

bool TcpSocket::sendFrame(const UniParListC& list)
{
    std::vector<char> frame;
    try {
        Frame::write(frame, list);
    } catch (const SerializationException& exception) {
        qDebug() << "Exception :" << exception.what();
        return false;
    }
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return false;
    return m_socket.write(frame.data(), static_cast<qint64>(frame.size())) == static_cast<qint64>(frame.size());
}

TcpSocket& TcpSocket::operator<<(const UniParListC& list)
{
    if (m_phase != Phase::Ready || m_socket.state() != QAbstractSocket::ConnectedState) {
        qDebug() << "Trying to write to a not connected socket. abort";
        emit disconnected();
        return *this;
    }
    std::vector<char> frame;
    try {
        Frame::write(frame, list);
    } catch (const SerializationException& exception) {
        qDebug() << "Exception :" << exception.what();
        answerUnsent(list, QString::fromUtf8(exception.what()));
        return *this;
    }
    m_socket.write(frame.data(), static_cast<qint64>(frame.size()));
    return *this;
}

namespace {

// The error reply a query gets for a request or reply that never made it.
QSharedPointer<UniParListC> errorReply(UniParListC::FormatVersion version, std::uint32_t command, std::int32_t ref,
    std::uint32_t errorType, const QString& message)
{
    auto reply = QSharedPointer<UniParListC>::create(version);
    reply->insert(Ctp::ReplyKey::Command, command);
    reply->insert(Ctp::ReplyKey::Status, static_cast<std::uint32_t>(Ctp::ReplyStatus::Error));
    reply->insert(Ctp::ReplyKey::QueryReference, ref);
    reply->insert(Ctp::ReplyKey::ErrorCode, errorType);
    reply->insert(Ctp::ReplyKey::ErrorMessage, message.toStdString());
    return reply;
}

// The innermost reason of a decoding failure.
QString reasonOf(const std::exception& exception)
{
    try {
        std::rethrow_if_nested(exception);
    } catch (const std::exception& inner) {
        return reasonOf(inner);
    } catch (...) {
    }
    return QString::fromUtf8(exception.what());
}

} // namespace

void TcpSocket::answerUnsent(const UniParListC& request, const QString& reason)
{
    // The sender hears of a request that never left as of any failed query,
    // after its send has returned.
    const std::optional<std::int32_t> ref = request.find<std::int32_t>(Ctp::RequestKey::QueryReference);
    if (!ref)
        return;
    const QSharedPointer<UniParListC> reply
        = errorReply(request.version(), request.find<std::uint32_t>(Ctp::RequestKey::Command).value_or(0), *ref,
            invalidRequestError, tr("The request could not be encoded: ") + reason);
    QMetaObject::invokeMethod(
        this, [this, reply] { emit replyIncoming(reply); }, Qt::QueuedConnection);
}

void TcpSocket::answerUnreadable(const std::vector<char>& body, const QString& reason)
{
    // Entries come in ascending key order, so the envelope (command, status,
    // query reference) is read before a broken payload stops the decoding.
    UniParListC envelope;
    try {
        envelope.deserialize(body);
    } catch (const std::exception&) {
    }
    const std::optional<std::int32_t> ref = envelope.find<std::int32_t>(Ctp::ReplyKey::QueryReference);
    if (!ref) {
        // Whichever query it answered would wait forever.
        dropConnection(QAbstractSocket::ProxyProtocolError,
            tr("The server sent a reply that could not be read nor matched to its request (%1); "
               "the connection was closed.")
                .arg(reason));
        return;
    }
    qWarning().noquote() << "The reply for query reference" << *ref << "could not be read:" << reason;
    // Frames are delimited by their length, so the stream is still in step:
    // only this reply's query fails.
    emit replyIncoming(errorReply(envelope.version(), envelope.find<std::uint32_t>(Ctp::ReplyKey::Command).value_or(0),
        *ref, unreadableReplyError, tr("The server's reply could not be read: ") + reason));
}

void TcpSocket::readyReadSlot()
{
    const auto readSocket = [this](char* at, std::size_t size) -> long {
        return static_cast<long>(m_socket.read(at, static_cast<qint64>(size)));
    };
    // The reader asks for at most the rest of the current frame, so a login
    // message is handled before the bytes after it are read.
    while (m_phase != Phase::Idle && m_socket.bytesAvailable() > 0) {
        long got = 0;
        try {
            got = m_reader.readFrom(readSocket);
        } catch (const SerializationException&) {
            dropConnection(QAbstractSocket::ProxyProtocolError,
                tr("The server sent a frame of an impossible length; the connection was closed."));
            return;
        }
        if (got < 0) {
            dropConnection(QAbstractSocket::UnknownSocketError, tr("Reading from the server failed."));
            return;
        }
        if (got == 0)
            break;
        while (m_phase != Phase::Idle && m_reader.hasFrame()) {
            std::optional<std::vector<char>> body = m_reader.takeFrame();
            handleFrame(std::move(*body));
        }
    }
    // A frame begun but not finished must go on within the time-out.
    if (m_phase != Phase::Idle && !m_reader.atFrameBoundary())
        m_frameTimer.start(m_frameTimeout);
    else
        m_frameTimer.stop();
}

void TcpSocket::handleFrame(std::vector<char>&& body)
{
    UniParListC list;
    try {
        list = Frame::decodeBody(body);
    } catch (const SerializationException& exception) {
        if (loginInProgress()) {
            failLogin(QAbstractSocket::ProxyProtocolError, tr("The server's login message could not be read."));
            return;
        }
        answerUnreadable(body, reasonOf(exception));
        return;
    }
    if (loginInProgress()) {
        if (m_phase == Phase::Connecting)
            failLogin(QAbstractSocket::ProxyProtocolError, tr("The server spoke before the login."));
        else
            handleLoginMessage(list);
        return;
    }
    emit replyIncoming(QSharedPointer<UniParListC>::create(std::move(list)));
}

void TcpSocket::onFrameTimeout()
{
    if (m_phase == Phase::Idle || m_reader.atFrameBoundary())
        return;
    dropConnection(QAbstractSocket::SocketTimeoutError,
        tr("The server stopped sending in the middle of a reply; the connection was closed."));
}

void TcpSocket::dropConnection(QAbstractSocket::SocketError socketError, const QString& message)
{
    if (loginInProgress()) {
        failLogin(socketError, message);
        return;
    }
    m_frameTimer.stop();
    m_phase = Phase::Idle;
    m_socket.abort();
    resetReader(ConnectionSocket::preLoginFrameLength);
    emit error(socketError, message);
}
