#include "boss/network/Socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace {

std::mutex& countMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::size_t& count()
{
    static std::size_t live = 0;
    return live;
}

} // namespace

Socket::Socket()
{
    std::lock_guard lock(countMutex());
    ++count();
}

Socket::~Socket()
{
    std::lock_guard lock(countMutex());
    --count();
}

std::size_t Socket::liveCount()
{
    std::lock_guard lock(countMutex());
    return count();
}

int Socket::openStreamSocket(int family, int protocol)
{
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, protocol);
    if (fd < 0)
        return -1;
    const int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::pair<int, int> Socket::waitForSockets(const std::vector<int>& fds, int timeoutMs, bool writable)
{
    std::vector<pollfd> polls;
    polls.reserve(fds.size());
    const short events = static_cast<short>(POLLIN | (writable ? POLLOUT : 0));
    for (int fd : fds)
        polls.push_back(pollfd { fd, events, 0 });
    const int result = ::poll(polls.data(), polls.size(), timeoutMs < 0 ? 0 : timeoutMs);
    if (result <= 0)
        return { -1, result };
    // Count conditions, not descriptors: readable and writable counts twice
    // (that is how a failed non-blocking connect shows).
    int conditions = 0;
    int first = -1;
    for (const pollfd& p : polls) {
        int here = 0;
        if (p.revents & (POLLIN | POLLHUP | POLLERR))
            ++here;
        if (writable && (p.revents & POLLOUT))
            ++here;
        if (here > 0 && first < 0)
            first = p.fd;
        conditions += here;
    }
    return { first, conditions };
}

void Socket::AddressListDeleter::operator()(addrinfo* list) const
{
    ::freeaddrinfo(list);
}

Socket::AddressList Socket::resolve(const char* host, std::uint16_t port, int family, int flags)
{
    addrinfo hints {};
    hints.ai_family = family == 1 ? AF_INET : family == 2 ? AF_INET6 : AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = flags;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host, service.c_str(), &hints, &found) != 0)
        return nullptr;
    return AddressList(found);
}
