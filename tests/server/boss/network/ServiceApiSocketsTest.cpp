// The TCP front end in one process: the shared listening socket and its port
// range, the operator lines, accepting with and without login, the client
// side, and the addresses it refuses to serve without a password.

#include "NetworkTestSupport.h"
#include "support/ThreadWatch.h"

#include "boss/network/ServiceApiSocketsC.h"

#include "serialization/UniParListC.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* testPassword = "front end test password";

ServiceApiSocketsC::Settings settingsFor(std::uint16_t first, std::uint16_t last, int authMode)
{
    ServiceApiSocketsC::Settings settings;
    settings.firstPort = first;
    settings.lastPort = last;
    settings.addressFamily = ListenSocket::IPv4;
    settings.authMode = authMode;
    settings.password = testPassword;
    return settings;
}

std::unique_ptr<ServiceApiSocketsC> serverFor(
    std::uint16_t first, std::uint16_t last, int authMode = ServiceApiSocketsC::NoAuthentication)
{
    ServiceApiSocketsC::setSettings(settingsFor(first, last, authMode));
    return ServiceApiSocketsC::create();
}

// Accepts within limit; the last result.
ServiceApiC::Result acceptWithin(ServiceApiSocketsC& server, std::chrono::milliseconds limit = 5s)
{
    const auto deadline = Clock::now() + limit;
    ServiceApiC::Result result = ServiceApiC::Pending;
    do {
        result = server.acceptClient(0);
    } while (result == ServiceApiC::Pending && Clock::now() < deadline);
    return result;
}

// A port nobody listens on right now, and a listener that keeps it busy.
std::pair<std::unique_ptr<ListenSocket>, std::uint16_t> busyPort()
{
    auto socket = ListenSocket::create(0, ListenSocket::IPv4, "127.0.0.1");
    const std::uint16_t port = socket ? socket->port() : 0;
    return { std::move(socket), port };
}

TEST(ServiceApiSocketsTest, ListensOnTheFirstFreePortOfTheRangeAndSaysWhere)
{
    auto [blocker, busy] = busyPort();
    ASSERT_NE(busy, 0);
    if (busy == 65535)
        GTEST_SKIP() << "no port after the busy one";
    auto server = serverFor(busy, static_cast<std::uint16_t>(busy + 1));
    testing::internal::CaptureStdout();
    const ServiceApiC::Result result = server->listen();
    const std::string out = testing::internal::GetCapturedStdout();
    if (result != ServiceApiC::Success)
        GTEST_SKIP() << "the port after " << busy << " is taken as well";
    EXPECT_EQ(ServiceApiSocketsC::listeningPort(), busy + 1);
    EXPECT_NE(out.find("Server listens on: 127.0.0.1:" + std::to_string(busy + 1) + "\n"), std::string::npos) << out;

    // A second object shares the listening socket and says nothing.
    auto second = ServiceApiSocketsC::create();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(second->listen(), ServiceApiC::Success);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // Nobody connecting: Pending after about 10 ms, silently.
    testing::internal::CaptureStdout();
    const auto start = Clock::now();
    EXPECT_EQ(server->acceptClient(0), ServiceApiC::Pending);
    EXPECT_LT(Clock::now() - start, 500ms);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // The port is free again once the last object is gone.
    const std::uint16_t port = ServiceApiSocketsC::listeningPort();
    server.reset();
    EXPECT_EQ(ServiceApiSocketsC::listeningPort(), port);
    second.reset();
    EXPECT_EQ(ServiceApiSocketsC::listeningPort(), 0);
    EXPECT_TRUE(ListenSocket::create(port, ListenSocket::IPv4, "127.0.0.1"));
}

TEST(ServiceApiSocketsTest, NoFreePortIsAnErrorNamingThePorts)
{
    auto [first, port] = busyPort();
    ASSERT_NE(port, 0);
    auto second = port < 65535 ? ListenSocket::create(port + 1, ListenSocket::IPv4, "127.0.0.1") : nullptr;

    struct Row {
        std::uint16_t first;
        std::uint16_t last;
        std::string message;
    };
    std::vector<Row> rows
        = { { port, port, "Error: Failed to listen to network port " + std::to_string(port) + "\n" } };
    if (second)
        rows.push_back({ port, static_cast<std::uint16_t>(port + 1),
            "Error: Failed to listen to network ports " + std::to_string(port) + "-" + std::to_string(port + 1)
                + "\n" });
    for (const Row& row : rows) {
        auto server = serverFor(row.first, row.last);
        testing::internal::CaptureStderr();
        EXPECT_EQ(server->listen(), ServiceApiC::Failure);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), row.message);
        EXPECT_EQ(server->acceptClient(0), ServiceApiC::Failure);
    }
}

TEST(ServiceApiSocketsTest, WithoutPasswordOnlyLoopbackAddressesAreServed)
{
    struct Row {
        const char* address;
        bool loopback;
    };
    const std::vector<Row> rows = {
        { "127.0.0.1", true },
        { "127.8.9.10", true },
        { "::1", true },
        { "::ffff:127.0.0.1", true },
        { "0.0.0.0", false },
        { "::", false },
        { "10.1.2.3", false },
        { "192.0.2.7", false },
        { "", false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(ServiceApiSocketsC::isLoopbackAddress(row.address), row.loopback);
    }

    for (const char* address : { "", "0.0.0.0" }) {
        SCOPED_TRACE(address);
        ServiceApiSocketsC::Settings settings = settingsFor(0, 0, ServiceApiSocketsC::NoAuthentication);
        settings.bindAddress = address;
        ServiceApiSocketsC::setSettings(settings);
        auto server = ServiceApiSocketsC::create();
        testing::internal::CaptureStderr();
        EXPECT_EQ(server->listen(), ServiceApiC::Failure);
        const std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(
            errors.find("Without authentication the server listens only on a loopback address"), std::string::npos)
            << errors;
        EXPECT_EQ(ServiceApiSocketsC::listeningPort(), 0);
    }
}

TEST(ServiceApiSocketsTest, PasswordLoginRefusesWrongCredentialsAndCarriesListsAfterwards)
{
    auto server = serverFor(0, 0, ServiceApiSocketsC::PasswordAuthentication);
    testing::internal::CaptureStdout();
    ASSERT_EQ(server->listen(), ServiceApiC::Success);
    const std::string startLines = testing::internal::GetCapturedStdout();
    const std::uint16_t port = ServiceApiSocketsC::listeningPort();
    const std::string user = startLines.substr(6, startLines.find('\n') - 6);
    ASSERT_EQ(startLines.rfind("User: ", 0), 0u) << startLines;
    // The password is handed over, never printed by the front end.
    EXPECT_EQ(startLines.find(testPassword), std::string::npos);

    // Wrong password: refused, and the three lines in that order.
    {
        testing::internal::CaptureStdout();
        auto client = ServiceApiSocketsC::createClient("127.0.0.1", port, ListenSocket::IPv4);
        client->setAuthMode(ServiceApiSocketsC::PasswordAuthentication);
        client->setCredentials(user, "not it");
        auto login = std::async(std::launch::async, [&client] { return client->connect(0); });
        const auto deadline = Clock::now() + 5s;
        while (login.wait_for(0s) != std::future_status::ready && Clock::now() < deadline)
            EXPECT_NE(server->acceptClient(0), ServiceApiC::Success);
        EXPECT_EQ(login.get(), ServiceApiC::Rejected);
        // The login thread reports once the refusal is out, and counts as
        // pending until it has.
        EXPECT_TRUE(testsupport::eventually([] { return ServiceApiSocketsC::pendingLogins() == 0; }, 10s));
        const std::string out = testing::internal::GetCapturedStdout();
        const std::size_t connecting = out.find("Connecting client: 127.0.0.1:");
        const std::size_t failed = out.find("Authorizing client: failed\n");
        const std::size_t disconnecting = out.find("Disconnecting client: 127.0.0.1:");
        ASSERT_NE(connecting, std::string::npos) << out;
        EXPECT_LT(connecting, failed) << out;
        EXPECT_LT(failed, disconnecting) << out;
        EXPECT_NE(disconnecting, std::string::npos) << out;
    }

    // Right password: both ends carry lists.
    auto client = ServiceApiSocketsC::createClient("127.0.0.1", port, ListenSocket::IPv4);
    client->setAuthMode(ServiceApiSocketsC::PasswordAuthentication);
    client->setCredentials(user, testPassword);
    auto login = std::async(std::launch::async, [&client] { return client->connect(0); });
    EXPECT_EQ(acceptWithin(*server), ServiceApiC::Success);
    ASSERT_EQ(login.get(), ServiceApiC::Success);

    UniParListC request;
    request.insert(0, 5u);
    request.insert(3, 42);
    // Bigger than the login's frame cap: the cap was raised on both ends.
    request.insert(7, std::string(100'000, 'x'));
    ASSERT_EQ(client->send(request), ServiceApiC::Success);
    UniParListC received;
    const auto deadline = Clock::now() + 5s;
    ServiceApiC::Result result = ServiceApiC::Pending;
    while (result == ServiceApiC::Pending && Clock::now() < deadline)
        result = server->receive(received);
    ASSERT_EQ(result, ServiceApiC::Success);
    EXPECT_EQ(received.find<std::int32_t>(3), 42);
    EXPECT_EQ(server->send(received), ServiceApiC::Success);

    // A dropped client is Failure on the server side, not Pending for ever.
    client.reset();
    result = ServiceApiC::Pending;
    const auto gone = Clock::now() + 5s;
    while (result == ServiceApiC::Pending && Clock::now() < gone)
        result = server->receive(received);
    EXPECT_EQ(result, ServiceApiC::Failure);
    testing::internal::CaptureStdout();
    server.reset();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(ServiceApiSocketsC::listeningPort(), 0);
}

} // namespace
