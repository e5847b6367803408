#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// Base of the listening and the connection socket. Keeps a process-wide count
// of live sockets, so that leaks show up in tests and in the status output.
struct addrinfo;

class Socket {
public:
    virtual ~Socket();

    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Sockets alive in this process.
    static std::size_t liveCount();

    // A non-blocking, close-on-exec stream socket; -1 on failure.
    static int openStreamSocket(int family, int protocol);

    // One readiness wait over fds for at most timeoutMs (readable, and when
    // writable is set also writable). Returns the first ready descriptor in
    // the given order (or -1) and the number of ready conditions (-1 when
    // the wait failed; errno tells why).
    static std::pair<int, int> waitForSockets(const std::vector<int>& fds, int timeoutMs, bool writable);

protected:
    Socket();

    struct AddressListDeleter {
        void operator()(addrinfo* list) const;
    };
    using AddressList = std::unique_ptr<addrinfo, AddressListDeleter>;

    // The stream addresses of host (null: the wildcard address) and port in
    // family (1 IPv4, 2 IPv6, anything else both), looked up with the
    // getaddrinfo flags; null when there are none.
    static AddressList resolve(const char* host, std::uint16_t port, int family, int flags);
};
