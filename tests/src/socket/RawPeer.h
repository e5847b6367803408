#pragma once

// A raw TCP peer on loopback that accepts connections and leaves reading and
// writing to the test.

#include "src/shared/ConnectionTestSupport.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <vector>

namespace connectiontest {

// A raw peer on loopback, written to by the test.
class RawPeer {
public:
    RawPeer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* peer = m_server.nextPendingConnection())
                m_peers.push_back(peer);
        });
    }
    int port() const { return m_server.serverPort(); }
    QTcpSocket* waitPeer(std::size_t count = 1)
    {
        spinUntil([&] { return m_peers.size() >= count; }, std::chrono::seconds(10));
        return m_peers.size() >= count ? m_peers[count - 1] : nullptr;
    }
    std::size_t connections() const { return m_peers.size(); }

private:
    QTcpServer m_server;
    std::vector<QTcpSocket*> m_peers; // children of m_server
};

} // namespace connectiontest
