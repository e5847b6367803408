#include "boss/network/ConnectionSocket.h"

#include "serialization/Frame.h"
#include "serialization/UniParListC.h"

#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <iostream>

namespace {

bool transient(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

int millisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

} // namespace

ConnectionSocket::ConnectionSocket(int fd, const sockaddr_storage& address, socklen_t length)
    : m_fd(fd)
    , m_address(address)
    , m_addressLength(length)
{
}

ConnectionSocket::~ConnectionSocket()
{
    close();
}

std::unique_ptr<ConnectionSocket> ConnectionSocket::connectTo(
    const std::string& host, std::uint16_t port, int family, std::chrono::milliseconds timeout)
{
    const AddressList found = resolve(host.c_str(), port, family, AI_V4MAPPED | AI_ALL | AI_NUMERICSERV);
    if (!found)
        return nullptr;

    for (const addrinfo* at = found.get(); at; at = at->ai_next) {
        if (at->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        const int fd = openStreamSocket(at->ai_family, at->ai_protocol);
        if (fd < 0)
            continue;
        sockaddr_storage address {};
        std::memcpy(&address, at->ai_addr, at->ai_addrlen);
        std::unique_ptr<ConnectionSocket> socket(new ConnectionSocket(fd, address, at->ai_addrlen));
        if (::connect(fd, at->ai_addr, at->ai_addrlen) == 0)
            return socket;
        if (errno != EINPROGRESS)
            continue;
        // Non-blocking connect: writable means decided; SO_ERROR tells how.
        const auto deadline = Clock::now() + timeout;
        int ready = 0;
        do {
            pollfd p { fd, POLLOUT, 0 };
            ready = ::poll(&p, 1, millisecondsUntil(deadline));
        } while (ready < 0 && errno == EINTR && Clock::now() < deadline);
        if (ready <= 0)
            continue;
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
            return socket;
    }
    return nullptr;
}

void ConnectionSocket::close()
{
    if (m_fd != -1) {
        ::close(m_fd);
        m_fd = -1;
    }
}

void ConnectionSocket::shutdown()
{
    if (m_fd != -1)
        ::shutdown(m_fd, SHUT_RDWR);
}

namespace {

// Numeric only: a reverse lookup could stall for seconds.
bool numericPeer(const sockaddr_storage& address, socklen_t length, std::string& host, std::string& port)
{
    char hostText[NI_MAXHOST] = {};
    char portText[NI_MAXSERV] = {};
    if (::getnameinfo(reinterpret_cast<const sockaddr*>(&address), length, hostText, sizeof hostText, portText,
            sizeof portText, NI_NUMERICHOST | NI_NUMERICSERV)
        != 0)
        return false;
    host = hostText;
    port = portText;
    return true;
}

} // namespace

std::string ConnectionSocket::peerText() const
{
    std::string host, port;
    if (!numericPeer(m_address, m_addressLength, host, port))
        return "?";
    return host + ":" + port;
}

std::string ConnectionSocket::peerHost() const
{
    std::string host, port;
    if (!numericPeer(m_address, m_addressLength, host, port))
        return "?";
    return host;
}

int ConnectionSocket::waitReady(int timeoutMs, bool writable) const
{
    return waitForSockets({ m_fd }, timeoutMs, writable).second;
}

long ConnectionSocket::recvSome(char* buffer, std::size_t size, int flags, int& error)
{
    for (;;) {
        const int ready = waitReady(10, false);
        if (ready < 0) {
            // Interrupted or failed: the caller decides whether to go on.
            error = errno;
            return -1;
        }
        if (ready == 0) {
            error = EAGAIN;
            return -1;
        }
        const long got = ::recv(m_fd, buffer, size, flags);
        if (got > 0) {
            error = 0;
            return got;
        }
        if (got == 0) {
            error = 88;
            return -1;
        }
        if (errno == EINTR)
            continue;
        error = errno;
        return -1;
    }
}

void ConnectionSocket::setMaxFrameLength(std::size_t length)
{
    if (midFrame() || m_reader.hasFrame())
        throw std::logic_error("ConnectionSocket: frame cap changed inside a frame");
    m_maxFrameLength = length;
    m_reader = FrameReader(length);
}

int ConnectionSocket::fail(Error error)
{
    m_recvError = error;
    return -1;
}

bool ConnectionSocket::acceptHeader()
{
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < 4; ++i)
        bits |= std::uint32_t { static_cast<unsigned char>(m_header[1 + i]) } << (8 * i);
    const auto length = static_cast<std::int32_t>(bits);
    // Nothing after a bad header can be trusted to be a frame boundary.
    if (m_header[0] != 0x02) {
        fail(Error::WrongLeadByte);
        return false;
    }
    if (length < static_cast<std::int32_t>(Frame::headerSize)) {
        fail(Error::BadLength);
        return false;
    }
    if (static_cast<std::size_t>(length) > m_maxFrameLength) {
        fail(Error::TooLong);
        return false;
    }
    m_reader.append(m_header, Frame::headerSize);
    m_headerFill = 0;
    return true;
}

bool ConnectionSocket::readAvailable()
{
    long got = 0;
    if (m_reader.atFrameBoundary()) {
        got = ::recv(m_fd, m_header + m_headerFill, Frame::headerSize - m_headerFill, 0);
        if (got > 0) {
            m_headerFill += static_cast<std::size_t>(got);
            m_lastByte = Clock::now();
            if (m_headerFill == Frame::headerSize)
                return acceptHeader();
            return true;
        }
    } else {
        try {
            got = m_reader.readFrom([this](char* at, std::size_t size) { return ::recv(m_fd, at, size, 0); });
        } catch (const std::bad_alloc&) {
            fail(Error::TooLong);
            return false;
        }
        if (got > 0) {
            m_lastByte = Clock::now();
            return true;
        }
    }
    if (got == 0) {
        fail(Error::Closed);
        return false;
    }
    if (transient(errno))
        return true;
    fail(Error::System);
    return false;
}

int ConnectionSocket::recv(UniParListC& list)
{
    if (m_fd == -1)
        return fail(Error::NotOpen);
    if (m_recvError != Error::None)
        return -1;
    const auto until = Clock::now() + std::chrono::milliseconds(10);
    for (;;) {
        if (std::optional<std::vector<char>> body = m_reader.takeFrame()) {
            if (body->empty())
                return 0;
            try {
                list = Frame::decodeBody(*body);
            } catch (const std::exception& error) {
                std::cerr << "Serialization Exception : " << error.what() << '\n';
                return fail(Error::Malformed);
            }
            return static_cast<int>(body->size());
        }
        const int ready = waitReady(millisecondsUntil(until), false);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return fail(Error::System);
        }
        if (ready == 0) {
            if (midFrame() && Clock::now() - m_lastByte >= m_idleTimeout)
                return fail(Error::IdleTimeout);
            return 0;
        }
        if (!readAvailable())
            return -1;
    }
}

bool ConnectionSocket::waitWritable(Clock::time_point deadline)
{
    for (;;) {
        pollfd p { m_fd, POLLOUT, 0 };
        const int ready = ::poll(&p, 1, millisecondsUntil(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool ConnectionSocket::send(const UniParListC& list)
{
    std::lock_guard lock(m_sendMutex);
    if (m_fd == -1) {
        m_sendError = Error::NotOpen;
        return false;
    }
    std::vector<char> frame;
    try {
        frame = Frame::encode(list);
    } catch (const std::exception&) {
        m_sendError = Error::EncodeFailed;
        return false;
    }
    const auto deadline = Clock::now() + m_sendTimeout;
    std::size_t done = 0;
    while (done < frame.size()) {
        // MSG_NOSIGNAL: a vanished peer is an error here, not a dead process.
        const long sent = ::send(m_fd, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && transient(errno)) {
            if (errno == EINTR || waitWritable(deadline))
                continue;
            m_sendError = Error::SendTimeout;
        } else {
            m_sendError = Error::System;
        }
        // A frame cut short leaves the stream unusable for both sides.
        ::shutdown(m_fd, SHUT_RDWR);
        return false;
    }
    return true;
}
