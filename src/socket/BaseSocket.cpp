#include "socket/BaseSocket.h"

#include "socket/InternalSocket.h"
#include "socket/TcpSocket.h"

#include <QMetaType>

namespace {

// Socket ids are handed out on the GUI thread only.
int nextSocketId = 1;

} // namespace

BaseSocket::BaseSocket()
    : m_socketId(nextSocketId++)
{
    qRegisterMetaType<QSharedPointer<UniParListC>>("QSharedPointer<UniParListC>");
}

BaseSocket::~BaseSocket() = default;

BaseSocket* BaseSocket::createSocket(const QString& host, unsigned int port)
{
    if (host.isEmpty())
        return new InternalSocket();
    if (port == 0 || port > 65535)
        return nullptr;
    return new TcpSocket(host, static_cast<int>(port));
}

void BaseSocket::assignNewId()
{
    m_socketId = nextSocketId++;
}
