#include "NetworkTestSupport.h"

#include "boss/network/ConnectionSocket.h"
#include "boss/network/ListenSocket.h"

#include "serialization/UniParListC.h"
#include "serialization/WireLimits.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace nettest;
using Error = ConnectionSocket::Error;

namespace {

class FamilyTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (GetParam() == ListenSocket::IPv6 && !haveIPv6Loopback())
            GTEST_SKIP() << "no ::1 on this host";
        m_listener = ListenSocket::create(0, GetParam(), loopback(GetParam()));
        ASSERT_TRUE(m_listener);
        m_port = m_listener->port();
        ASSERT_NE(m_port, 0);
    }

    // A connected client/server pair with the post-login frame cap.
    std::pair<std::unique_ptr<ConnectionSocket>, std::unique_ptr<ConnectionSocket>> connectPair()
    {
        auto client = ConnectionSocket::connectTo(loopback(GetParam()), m_port, GetParam());
        auto server = client ? acceptOne(*m_listener) : nullptr;
        if (client && server) {
            client->setMaxFrameLength(WireLimits::maxFrameLength);
            server->setMaxFrameLength(WireLimits::maxFrameLength);
        }
        return { std::move(client), std::move(server) };
    }

    std::unique_ptr<ListenSocket> m_listener;
    std::uint16_t m_port = 0;
};

UniParListC sampleList(UniParListC::FormatVersion version, std::size_t blobSize)
{
    UniParListC list(version);
    list.insert(0, 7u);
    list.insert(3, -42);
    list.insert(5, std::string("a value"));
    std::vector<char> blob(blobSize);
    for (std::size_t i = 0; i < blob.size(); ++i)
        blob[i] = static_cast<char>(i * 31 % 251);
    list.insert(9, blob);
    return list;
}

TEST_P(FamilyTest, ListsTravelWholeBothWays)
{
    auto [client, server] = connectPair();
    ASSERT_TRUE(client && server);
    // Plain and compressed lists, small and larger than a socket buffer.
    for (const auto version : { UniParListC::plainVersion, UniParListC::compressedVersion }) {
        for (const std::size_t size : { std::size_t { 10 }, std::size_t { 3'000'000 } }) {
            const UniParListC sent = sampleList(version, size);
            std::thread writer([&] { EXPECT_TRUE(client->send(sent)); });
            UniParListC received;
            EXPECT_GT(recvWithin(*server, received), 0);
            writer.join();
            EXPECT_TRUE(received == sent);

            ASSERT_TRUE(server->send(received));
            UniParListC echoed;
            EXPECT_GT(recvWithin(*client, echoed), 0);
            EXPECT_TRUE(echoed == sent);
        }
    }
    const std::string expectedHost = GetParam() == ListenSocket::IPv6 ? "::1:" : "127.0.0.1:";
    EXPECT_EQ(server->peerText().rfind(expectedHost, 0), 0u) << server->peerText();
    EXPECT_EQ(server->peerHost(), std::string(loopback(GetParam())));
}

TEST_P(FamilyTest, EmptyFramesReadAsNothingAndSlowFramesComplete)
{
    RawPeer peer(GetParam(), m_port);
    ASSERT_TRUE(peer.connected());
    auto server = acceptOne(*m_listener);
    ASSERT_TRUE(server);
    UniParListC list;
    EXPECT_EQ(server->recv(list), 0); // nothing yet

    ASSERT_TRUE(peer.send(frame({})));
    EXPECT_EQ(recvWithin(*server, list, 200ms), 0);

    // One byte at a time, pauses longer than one receive wait.
    const std::string body = listHeader()
        + "\x01\xa3"
          "abc";
    std::thread dribble([&] {
        for (char byte : frame(body)) {
            peer.send(std::string(1, byte));
            std::this_thread::sleep_for(15ms);
        }
    });
    EXPECT_EQ(recvWithin(*server, list), static_cast<int>(body.size()));
    dribble.join();
    EXPECT_EQ(list.at(1).toString(), "\"abc\"");
    EXPECT_EQ(server->recvError(), Error::None);

    peer.close();
    EXPECT_EQ(recvWithin(*server, list), -1);
    EXPECT_EQ(server->recvError(), Error::Closed);
    EXPECT_EQ(server->recv(list), -1); // stays failed
}

TEST_P(FamilyTest, APeerThatNeverReadsIsDroppedAfterTheSendTimeout)
{
    auto [client, server] = connectPair();
    ASSERT_TRUE(client && server);
    server->setSendTimeout(300ms);
    const UniParListC big = sampleList(UniParListC::plainVersion, 1 << 20);
    // The client never reads: the socket buffers fill, then a send gives up.
    const auto started = std::chrono::steady_clock::now();
    bool sent = true;
    for (int i = 0; i < 200 && sent; ++i)
        sent = server->send(big);
    EXPECT_FALSE(sent);
    EXPECT_EQ(server->sendError(), Error::SendTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);

    // The stream was cut mid-frame, so the connection is shut down.
    UniParListC list;
    client->setMaxFrameLength(WireLimits::maxFrameLength);
    int got = 0;
    while ((got = client->recv(list)) >= 0) { }
    EXPECT_NE(client->recvError(), Error::None);
}

TEST_P(FamilyTest, SendingToAClosedPeerFailsWithoutASignal)
{
    auto [client, server] = connectPair();
    ASSERT_TRUE(client && server);
    client->close();
    const UniParListC list = sampleList(UniParListC::plainVersion, 100'000);
    bool sent = true;
    // The first sends may still land in the buffers; a later one meets the
    // reset. Without MSG_NOSIGNAL this process would die of SIGPIPE here.
    for (int i = 0; i < 100 && sent; ++i) {
        sent = server->send(list);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(sent);
    EXPECT_EQ(server->sendError(), Error::System);
}

INSTANTIATE_TEST_SUITE_P(Loopback, FamilyTest, ::testing::Values(ListenSocket::IPv4, ListenSocket::IPv6),
    [](const auto& info) { return info.param == ListenSocket::IPv6 ? "IPv6" : "IPv4"; });

TEST(ListenSocketTest, BindsTheRequestedFamiliesAndReportsTheChosenPort)
{
    const bool v6 = haveIPv6Loopback();
    auto any = ListenSocket::create(0, ListenSocket::AnyFamily);
    ASSERT_TRUE(any);
    EXPECT_NE(any->port(), 0);
    const std::vector<int> families = any->families();
    EXPECT_NE(std::find(families.begin(), families.end(), AF_INET), families.end());
    if (v6) {
        EXPECT_NE(std::find(families.begin(), families.end(), AF_INET6), families.end());
        // Both sockets share the port the system chose.
        EXPECT_TRUE(ConnectionSocket::connectTo("::1", any->port(), ListenSocket::IPv6));
    }
    EXPECT_TRUE(ConnectionSocket::connectTo("127.0.0.1", any->port(), ListenSocket::IPv4));

    auto v4only = ListenSocket::create(0, ListenSocket::IPv4);
    ASSERT_TRUE(v4only);
    EXPECT_EQ(v4only->families(), std::vector<int> { AF_INET });
    if (v6) {
        auto v6only = ListenSocket::create(0, ListenSocket::IPv6);
        ASSERT_TRUE(v6only);
        EXPECT_EQ(v6only->families(), std::vector<int> { AF_INET6 });
    }
}

TEST(ListenSocketTest, PortRangeSkipsBusyPortsAndEnds)
{
    auto busy = ListenSocket::create(0, ListenSocket::IPv4, "127.0.0.1");
    ASSERT_TRUE(busy);
    const std::uint16_t taken = busy->port();
    if (taken == 65535)
        GTEST_SKIP() << "the system chose the last port";

    auto [next, port] = ListenSocket::createInRange(taken, taken + 1, ListenSocket::IPv4, "127.0.0.1");
    if (next) { // taken + 1 may be busy with something else
        EXPECT_EQ(port, taken + 1);
    }

    auto [none, nonePort] = ListenSocket::createInRange(taken, taken, ListenSocket::IPv4, "127.0.0.1");
    EXPECT_FALSE(none);
    EXPECT_EQ(nonePort, 0);
    EXPECT_FALSE(ListenSocket::createInRange(10, 9, ListenSocket::IPv4).first);

    // A range ending at the last port terminates whether or not it binds.
    auto [last, lastPort] = ListenSocket::createInRange(65535, 65535, ListenSocket::IPv4, "127.0.0.1");
    EXPECT_EQ(static_cast<bool>(last), lastPort == 65535);
}

TEST(ListenSocketTest, APortIsReusableRightAfterItsServerClosed)
{
    std::uint16_t port = 0;
    {
        auto listener = ListenSocket::create(0, ListenSocket::IPv4, "127.0.0.1");
        ASSERT_TRUE(listener);
        port = listener->port();
        auto client = ConnectionSocket::connectTo("127.0.0.1", port, ListenSocket::IPv4);
        auto server = acceptOne(*listener);
        ASSERT_TRUE(client && server);
        server->close(); // the server side closes first: its end waits in TIME_WAIT
    }
    EXPECT_TRUE(ListenSocket::create(port, ListenSocket::IPv4, "127.0.0.1"));
}

TEST(ConnectionSocketTest, ConnectingWhereNobodyListensGivesNothing)
{
    std::uint16_t port = 0;
    {
        auto listener = ListenSocket::create(0, ListenSocket::IPv4, "127.0.0.1");
        ASSERT_TRUE(listener);
        port = listener->port();
    }
    EXPECT_FALSE(ConnectionSocket::connectTo("127.0.0.1", port, ListenSocket::IPv4, 2s));
    EXPECT_FALSE(ConnectionSocket::connectTo("no-such-host.invalid", port, ListenSocket::IPv4, 2s));
}

TEST(ConnectionSocketTest, SocketsAreCounted)
{
    const std::size_t before = Socket::liveCount();
    {
        auto listener = ListenSocket::create(0, ListenSocket::IPv4, "127.0.0.1");
        ASSERT_TRUE(listener);
        auto client = ConnectionSocket::connectTo("127.0.0.1", listener->port(), ListenSocket::IPv4);
        auto server = acceptOne(*listener);
        EXPECT_EQ(Socket::liveCount(), before + 3);
    }
    EXPECT_EQ(Socket::liveCount(), before);
}

// ---- hostile peers -------------------------------------------------------

struct HostileRow {
    const char* name;
    std::string bytes;
    Error expected;
    std::size_t frameCap = WireLimits::maxFrameLength;
};

// Test names and failure messages show the row's name, not its bytes.
void PrintTo(const HostileRow& row, std::ostream* out)
{
    *out << row.name;
}

std::string bigEndian64(std::uint64_t value)
{
    std::string bytes(8, '\0');
    for (int i = 0; i < 8; ++i)
        bytes[7 - i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

std::vector<HostileRow> hostileRows()
{
    const std::string key = "\x01";
    // A compressed value whose wrapper claims 2^40 plain bytes.
    const std::string compressed = listHeader(3'000'000) + key + "\x82" + "\xb0" + "CompressedBuffer" + "\xc4\x04"
        + "abcd" + "\xb0" + "DecompressedSize" + "\xcf" + bigEndian64(std::uint64_t { 1 } << 40);
    std::string oversizedLogin = listHeader() + key + "\xc5\x13\x88" + std::string(5000, 'x');
    return {
        { "HeaderThenSilence", frameHeader(200), Error::IdleTimeout },
        { "PartOfAHeaderThenSilence", std::string("\x02\x10", 2), Error::IdleTimeout },
        { "HalfABody", frameHeader(1005) + std::string(500, 'x'), Error::IdleTimeout },
        { "HugeClaimFewBytes", frameHeader(1 << 30) + std::string(256 * 1024, 'x'), Error::IdleTimeout },
        { "LengthBelowFive", frameHeader(4), Error::BadLength },
        { "NegativeLength", frameHeader(-100), Error::BadLength },
        { "LengthMaxInt32", frameHeader(0x7FFFFFFF), Error::TooLong },
        { "OverPreLoginCap", frame(oversizedLogin), Error::TooLong, ConnectionSocket::preLoginFrameLength },
        { "WrongLeadByte", frameHeader(20, 0x03) + std::string(15, '\0'), Error::WrongLeadByte },
        { "BytesThatDoNotParse", frame(listHeader() + key + "\xc1"), Error::Malformed },
        { "ListClaiming2To32Elements", frame(listHeader() + key + "\xdd\xff\xff\xff\xff" + std::string(16, '\0')),
            Error::Malformed },
        { "DeepNesting", frame(listHeader() + key + std::string(100'000, '\x91') + std::string(1, '\0')),
            Error::Malformed },
        { "CompressedClaiming2To40Bytes", frame(compressed), Error::Malformed },
        { "NotAListAtAll", frame("hello, world"), Error::Malformed },
    };
}

class HostilePeerTest : public ::testing::TestWithParam<std::tuple<HostileRow, int>> { };

TEST_P(HostilePeerTest, EndsOnlyThatConnectionInBoundedTimeAndMemory)
{
    const auto& [row, family] = GetParam();
    if (family == ListenSocket::IPv6 && !haveIPv6Loopback())
        GTEST_SKIP() << "no ::1 on this host";
    constexpr auto idleTimeout = 1s;
    auto listener = ListenSocket::create(0, family, loopback(family));
    ASSERT_TRUE(listener);

    RawPeer hostile(family, listener->port());
    ASSERT_TRUE(hostile.connected());
    auto victim = acceptOne(*listener);
    ASSERT_TRUE(victim);
    victim->setMaxFrameLength(row.frameCap);
    victim->setIdleTimeout(idleTimeout);
    const long memoryBefore = residentKiB();

    std::atomic<bool> ended { false };
    std::chrono::steady_clock::duration took {};
    std::thread reader([&] {
        const auto started = std::chrono::steady_clock::now();
        UniParListC list;
        while (victim->recv(list) >= 0 && std::chrono::steady_clock::now() - started < 20s) { }
        took = std::chrono::steady_clock::now() - started;
        ended = true;
    });
    ASSERT_TRUE(hostile.send(row.bytes));

    // Meanwhile an honest client is served on another connection.
    auto client = ConnectionSocket::connectTo(loopback(family), listener->port(), family);
    ASSERT_TRUE(client);
    auto served = acceptOne(*listener);
    ASSERT_TRUE(served);
    const UniParListC request = sampleList(UniParListC::plainVersion, 100);
    ASSERT_TRUE(client->send(request));
    UniParListC got;
    EXPECT_GT(recvWithin(*served, got), 0);
    EXPECT_TRUE(got == request);
    ASSERT_TRUE(served->send(got));
    EXPECT_GT(recvWithin(*client, got), 0);
    if (row.expected == Error::IdleTimeout) {
        EXPECT_FALSE(ended) << "the stalled peer should still be waited for";
    }

    reader.join();
    EXPECT_EQ(victim->recvError(), row.expected);
    EXPECT_LT(took, idleTimeout + 4s);
    // Bounded memory: nothing near the claimed sizes was allocated.
    EXPECT_LT(residentKiB() - memoryBefore, 64 * 1024);
    UniParListC after;
    EXPECT_EQ(victim->recv(after), -1) << "a failed connection stays failed";
}

INSTANTIATE_TEST_SUITE_P(Rows, HostilePeerTest,
    ::testing::Combine(::testing::ValuesIn(hostileRows()), ::testing::Values(ListenSocket::IPv4, ListenSocket::IPv6)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) == ListenSocket::IPv6 ? "_IPv6" : "_IPv4");
    });

} // namespace
