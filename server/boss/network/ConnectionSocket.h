#pragma once

#include "boss/network/Socket.h"

#include "serialization/FrameReader.h"

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class ListenSocket;
class UniParListC;

// One end of a TCP connection that carries one UniParListC per frame (frame
// layout in serialization/Frame.h). The descriptor is non-blocking; every
// wait is a short poll, so callers can loop and stay responsive.
//
// Bytes from the peer are untrusted: a frame longer than maxFrameLength() is
// refused from its header, its buffer grows only as bytes arrive, a frame
// that stops arriving for longer than the idle time-out ends the connection,
// and decoding is bounded by WireLimits. Every connection starts with the
// small cap for unauthenticated peers; the login raises it.
//
// Threads: one thread receives; any number send (each frame is written whole
// under a per-connection mutex).
class ConnectionSocket : protected Socket {
public:
    // Why the connection stopped being usable.
    enum class Error {
        None,
        NotOpen,
        IdleTimeout, // a frame began and then stalled
        Closed, // the peer closed the connection
        BadLength, // a frame length below 5 (negative included)
        TooLong, // a frame length above the cap
        WrongLeadByte, // a header that does not start with 0x02
        Malformed, // a body that does not decode
        SendTimeout, // the peer did not take our bytes in time
        EncodeFailed, // the list to send could not be framed
        System, // a socket call failed
    };

    // Frame cap before login: the handshake messages are a few hundred bytes.
    static constexpr std::size_t preLoginFrameLength = 4096;
    static constexpr std::chrono::milliseconds defaultIdleTimeout { 10'000 };
    static constexpr std::chrono::milliseconds defaultSendTimeout { 10'000 };
    static constexpr std::chrono::milliseconds defaultConnectTimeout { 15'000 };

    ~ConnectionSocket() override;

    // Resolves host (family: 1 IPv4, 2 IPv6, else both) and connects to the
    // first address that answers within timeout. Nothing when none does.
    static std::unique_ptr<ConnectionSocket> connectTo(const std::string& host, std::uint16_t port, int family,
        std::chrono::milliseconds timeout = defaultConnectTimeout);

    bool isOpen() const { return m_fd != -1; }
    // Closes the descriptor; only when no other thread uses the socket.
    void close();
    // Ends both directions without releasing the descriptor, so a thread
    // blocked in recv or send on it returns at once. Safe from any thread.
    void shutdown();

    // The peer's numeric address and port, "host:port" (no name lookup).
    std::string peerText() const;
    // The peer's numeric address alone.
    std::string peerHost() const;

    // Writes the whole frame of list. False when it could not be framed, the
    // peer did not take it within the send time-out, or the socket failed;
    // after a frame was cut short the connection is shut down.
    bool send(const UniParListC& list);

    // The body length (> 0) when a list was read into list; 0 when no
    // complete frame arrived within about 10 ms (also for an empty frame);
    // -1 when the connection is unusable (recvError() tells why; it stays so).
    int recv(UniParListC& list);

    Error recvError() const { return m_recvError; }
    Error sendError() const { return m_sendError; }

    // Readiness of this socket within timeoutMs: the count of ready
    // conditions, 0 on time-out, -1 on failure.
    int waitReady(int timeoutMs, bool writable) const;
    // Waits up to 10 ms for data, then reads up to size bytes. Bytes read, or
    // -1 with error set: 11 nothing arrived, 88 the peer closed, else errno.
    long recvSome(char* buffer, std::size_t size, int flags, int& error);

    // Changing the cap is allowed only between frames.
    void setMaxFrameLength(std::size_t length);
    std::size_t maxFrameLength() const { return m_maxFrameLength; }
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }
    void setSendTimeout(std::chrono::milliseconds timeout) { m_sendTimeout = timeout; }

private:
    friend class ListenSocket;
    using Clock = std::chrono::steady_clock;

    ConnectionSocket(int fd, const sockaddr_storage& address, socklen_t length);

    int fail(Error error);
    bool midFrame() const { return m_headerFill > 0 || !m_reader.atFrameBoundary(); }
    // One read of what is available; false when the connection failed.
    bool readAvailable();
    bool acceptHeader();
    bool waitWritable(Clock::time_point deadline);

    int m_fd = -1;
    sockaddr_storage m_address {};
    socklen_t m_addressLength = 0;

    std::size_t m_maxFrameLength = preLoginFrameLength;
    std::chrono::milliseconds m_idleTimeout = defaultIdleTimeout;
    std::chrono::milliseconds m_sendTimeout = defaultSendTimeout;

    // Receive side, used by the one receiving thread.
    FrameReader m_reader { preLoginFrameLength };
    char m_header[5] = {};
    std::size_t m_headerFill = 0;
    Clock::time_point m_lastByte;
    std::atomic<Error> m_recvError { Error::None };

    std::mutex m_sendMutex;
    std::atomic<Error> m_sendError { Error::None };
};
