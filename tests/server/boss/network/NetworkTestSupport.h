#pragma once

// Loopback helpers for the socket tests: a raw TCP peer that can send any
// bytes (or none), frame and list bytes built by hand, and the process's
// resident memory.

#include "boss/network/ConnectionSocket.h"
#include "boss/network/ListenSocket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

// Failure messages name the error instead of dumping its bytes.
inline void PrintTo(ConnectionSocket::Error error, std::ostream* out)
{
    static const char* const names[] = { "None", "NotOpen", "IdleTimeout", "Closed", "BadLength", "TooLong",
        "WrongLeadByte", "Malformed", "SendTimeout", "EncodeFailed", "System" };
    *out << names[static_cast<int>(error)];
}

namespace nettest {

using namespace std::chrono_literals;

inline bool haveIPv6Loopback()
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

inline const char* loopback(int family)
{
    return family == ListenSocket::IPv6 ? "::1" : "127.0.0.1";
}

// A blocking client socket that sends raw bytes.
class RawPeer {
public:
    RawPeer(int family, std::uint16_t port)
    {
        const bool v6 = family == ListenSocket::IPv6;
        m_fd = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_storage address {};
        socklen_t length = 0;
        if (v6) {
            auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
            in6.sin6_family = AF_INET6;
            in6.sin6_addr = in6addr_loopback;
            in6.sin6_port = htons(port);
            length = sizeof in6;
        } else {
            auto& in4 = reinterpret_cast<sockaddr_in&>(address);
            in4.sin_family = AF_INET;
            in4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            in4.sin_port = htons(port);
            length = sizeof in4;
        }
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    }
    ~RawPeer() { close(); }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool connected() const { return m_connected; }
    int fd() const { return m_fd; }

    bool send(const std::string& bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            const long sent = ::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (sent <= 0)
                return false;
            done += static_cast<std::size_t>(sent);
        }
        return true;
    }
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

inline std::string le32(std::uint32_t value)
{
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// 0x02, then the total length (header included) as signed 32-bit LE.
inline std::string frameHeader(std::int32_t totalLength, char lead = 0x02)
{
    return std::string(1, lead) + le32(static_cast<std::uint32_t>(totalLength));
}

inline std::string frame(const std::string& body)
{
    return frameHeader(static_cast<std::int32_t>(body.size() + 5)) + body;
}

// A list's own header: 0x02, magic 0xF020, 0x02, version.
inline std::string listHeader(std::uint32_t version = 2'000'000)
{
    return std::string(1, '\x02') + le32(0xF020) + std::string(1, '\x02') + le32(version);
}

// Resident memory of this process in KiB.
inline long residentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

// Accepts one connection within limit.
inline std::unique_ptr<ConnectionSocket> acceptOne(ListenSocket& listener, std::chrono::milliseconds limit = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        try {
            return listener.accept();
        } catch (int) {
        }
    }
    return nullptr;
}

// Reads until a list arrives, the connection fails or limit passes: the
// result of the last recv.
inline int recvWithin(ConnectionSocket& connection, UniParListC& list, std::chrono::milliseconds limit = 5s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int got = 0;
    do {
        got = connection.recv(list);
    } while (got == 0 && std::chrono::steady_clock::now() < deadline);
    return got;
}

} // namespace nettest
