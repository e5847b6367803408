#include "boss/network/ListenSocket.h"

#include "boss/network/ConnectionSocket.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

ListenSocket::~ListenSocket()
{
    for (int fd : m_fds)
        ::close(fd);
}

std::unique_ptr<ListenSocket> ListenSocket::create(std::uint16_t port, int family, const std::string& host)
{
    const AddressList found = resolve(host.empty() ? nullptr : host.c_str(), port, family, AI_PASSIVE | AI_NUMERICSERV);
    if (!found)
        return nullptr;

    std::unique_ptr<ListenSocket> socket(new ListenSocket());
    std::uint16_t boundPort = port;
    for (const addrinfo* at = found.get(); at; at = at->ai_next) {
        if (at->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        sockaddr_storage address {};
        std::memcpy(&address, at->ai_addr, at->ai_addrlen);
        // Port 0: the other families take the port the first one was given.
        if (at->ai_family == AF_INET)
            reinterpret_cast<sockaddr_in&>(address).sin_port = htons(boundPort);
        else if (at->ai_family == AF_INET6)
            reinterpret_cast<sockaddr_in6&>(address).sin6_port = htons(boundPort);
        const int fd = openStreamSocket(at->ai_family, at->ai_protocol);
        if (fd < 0)
            continue;
        const int on = 1;
        // A restarted server must get its port back while old connections
        // linger in TIME_WAIT.
        bool ok = ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
        // IPv4 gets its own socket.
        if (ok && at->ai_family == AF_INET6)
            ok = ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) == 0;
        ok = ok && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), at->ai_addrlen) == 0 && ::listen(fd, 5) == 0;
        if (!ok) {
            ::close(fd);
            continue;
        }
        socket->m_fds.push_back(fd);
        if (boundPort == 0)
            boundPort = socket->port();
    }
    if (socket->m_fds.empty())
        return nullptr;
    return socket;
}

std::pair<std::unique_ptr<ListenSocket>, std::uint16_t> ListenSocket::createInRange(
    std::uint16_t first, std::uint16_t last, int family, const std::string& host)
{
    if (last == 0)
        last = first;
    if (last < first)
        return { nullptr, 0 };
    // An int counter: a 16-bit one would wrap at 65535 and never end.
    for (int port = first; port <= last; ++port) {
        auto socket = create(static_cast<std::uint16_t>(port), family, host);
        if (socket) {
            const std::uint16_t bound = socket->port();
            return { std::move(socket), bound };
        }
    }
    return { nullptr, 0 };
}

std::uint16_t ListenSocket::port() const
{
    if (m_fds.empty())
        return 0;
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    if (::getsockname(m_fds.front(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return 0;
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

std::vector<int> ListenSocket::families() const
{
    std::vector<int> result;
    for (int fd : m_fds) {
        sockaddr_storage address {};
        socklen_t length = sizeof address;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            result.push_back(address.ss_family);
    }
    return result;
}

std::unique_ptr<ConnectionSocket> ListenSocket::accept()
{
    const auto [ready, count] = waitForSockets(m_fds, 10, false);
    if (count == 0)
        throw 0;
    if (count < 0)
        throw(errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : 1;
    if (ready < 0)
        throw 0;
    sockaddr_storage address {};
    socklen_t length = sizeof address;
    const int fd = ::accept4(ready, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0)
        throw(errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : 0;
    return std::unique_ptr<ConnectionSocket>(new ConnectionSocket(fd, address, length));
}
