#pragma once

#include "boss/network/Socket.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class ConnectionSocket;

// The server's listening sockets on one port: one per address family that
// could be bound (typically IPv4 and IPv6).
class ListenSocket : protected Socket {
public:
    // Address family selector: 1 IPv4, 2 IPv6, anything else both.
    enum Family { AnyFamily = 0, IPv4 = 1, IPv6 = 2 };

    ~ListenSocket() override;

    // Listens on port (0: the system chooses) of host, or of every address
    // when host is empty. Nothing when no address could be put into listening.
    static std::unique_ptr<ListenSocket> create(std::uint16_t port, int family, const std::string& host = {});

    // The first free port of [first, last] (last 0: first alone), with the
    // port actually bound; nothing when none could be opened or last < first.
    static std::pair<std::unique_ptr<ListenSocket>, std::uint16_t> createInRange(
        std::uint16_t first, std::uint16_t last, int family, const std::string& host = {});

    // The port of the first listening socket; 0 when unknown.
    std::uint16_t port() const;
    std::size_t socketCount() const { return m_fds.size(); }
    // The address families listened on (AF_INET, AF_INET6), in socket order.
    std::vector<int> families() const;

    // Waits at most 10 ms for a client. When none is accepted it throws an int:
    // 0 nobody waited, the wait was interrupted or accepting failed; 1 the
    // wait itself failed; -1 accepting was interrupted or would block.
    // An accepted connection is non-blocking and starts with the frame cap
    // for unauthenticated peers (ConnectionSocket::preLoginFrameLength).
    std::unique_ptr<ConnectionSocket> accept();

private:
    ListenSocket() = default;

    std::vector<int> m_fds;
};
