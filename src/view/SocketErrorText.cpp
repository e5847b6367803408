#include "view/SocketErrorText.h"

#include <QCoreApplication>

#include <array>
#include <utility>

QString socketErrorText(QAbstractSocket::SocketError error)
{
    static constexpr std::array<std::pair<QAbstractSocket::SocketError, const char*>, 13> texts { {
        { QAbstractSocket::ConnectionRefusedError, QT_TRANSLATE_NOOP("SocketErrorText", "Connection refused") },
        { QAbstractSocket::RemoteHostClosedError,
            QT_TRANSLATE_NOOP("SocketErrorText", "The remote host closed the connection") },
        { QAbstractSocket::HostNotFoundError, QT_TRANSLATE_NOOP("SocketErrorText", "Host not found") },
        { QAbstractSocket::SocketAccessError, QT_TRANSLATE_NOOP("SocketErrorText", "Socket access error") },
        { QAbstractSocket::SocketResourceError, QT_TRANSLATE_NOOP("SocketErrorText", "Socket resource error") },
        { QAbstractSocket::SocketTimeoutError, QT_TRANSLATE_NOOP("SocketErrorText", "Socket operation timed out") },
        { QAbstractSocket::DatagramTooLargeError, QT_TRANSLATE_NOOP("SocketErrorText", "Datagram too large") },
        { QAbstractSocket::NetworkError, QT_TRANSLATE_NOOP("SocketErrorText", "Network error") },
        { QAbstractSocket::AddressInUseError, QT_TRANSLATE_NOOP("SocketErrorText", "Address in use") },
        { QAbstractSocket::SocketAddressNotAvailableError,
            QT_TRANSLATE_NOOP("SocketErrorText", "Address not available") },
        { QAbstractSocket::UnsupportedSocketOperationError,
            QT_TRANSLATE_NOOP("SocketErrorText", "Unsupported socket operation") },
        { QAbstractSocket::SslHandshakeFailedError, QT_TRANSLATE_NOOP("SocketErrorText", "SSL handshake failed") },
        { QAbstractSocket::ProxyConnectionRefusedError,
            QT_TRANSLATE_NOOP("SocketErrorText", "Connection to proxy refused") },
    } };
    for (const auto& [code, text] : texts) {
        if (code == error)
            return QCoreApplication::translate("SocketErrorText", text);
    }
    return QCoreApplication::translate("SocketErrorText", "Unknown error");
}
