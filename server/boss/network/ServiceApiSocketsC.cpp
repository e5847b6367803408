#include "boss/network/ServiceApiSocketsC.h"

#include "boss/network/AuthThrottle.h"
#include "boss/network/ConnectionSocket.h"
#include "boss/network/CrAuthentication.h"
#include "boss/network/CrHandshake.h"
#include "boss/network/HandshakePool.h"
#include "boss/network/ListenSocket.h"

#include "rpc/ThreadName.h"
#include "serialization/UniParListC.h"
#include "serialization/WireLimits.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <iostream>
#include <limits>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>
#include <utility>

namespace {

// Accepted connections that need no login, oldest first; bounded.
class ConnectionQueue {
public:
    static constexpr std::size_t capacity = 64;

    bool push(std::unique_ptr<ConnectionSocket> connection)
    {
        std::lock_guard lock(m_mutex);
        if (m_connections.size() >= capacity)
            return false;
        m_connections.push_back(std::move(connection));
        return true;
    }
    std::unique_ptr<ConnectionSocket> pop()
    {
        std::lock_guard lock(m_mutex);
        if (m_connections.empty())
            return nullptr;
        std::unique_ptr<ConnectionSocket> connection = std::move(m_connections.front());
        m_connections.pop_front();
        return connection;
    }

private:
    std::mutex m_mutex;
    std::deque<std::unique_ptr<ConnectionSocket>> m_connections;
};

// What all server-side objects of the process share.
struct ListeningState {
    std::mutex mutex;
    std::uint32_t instanceCount = 0;
    std::atomic<bool> listening { false };
    std::unique_ptr<ListenSocket> listenSocket;
    std::atomic<std::uint16_t> listeningPort { 0 };
    // The mode the listening started in; accepting follows it.
    int authMode = ServiceApiSocketsC::NoAuthentication;
    std::unique_ptr<AuthThrottle> throttle;
    std::unique_ptr<HandshakePool> logins;
    // Connections without login, waiting for acceptClient.
    std::unique_ptr<ConnectionQueue> ready;
    // Takes connections off the listening socket as they come, so that a
    // burst of clients never overflows the kernel's short accept queue.
    std::unique_ptr<std::jthread> acceptor;
    ServiceApiSocketsC::Settings settings;
};

ListeningState& state()
{
    static ListeningState shared;
    return shared;
}

// Live objects, so that a stopping server can cut their connections short.
struct LiveConnections {
    std::mutex mutex;
    std::set<ServiceApiSocketsC*> objects;
};

LiveConnections& live()
{
    static LiveConnections connections;
    return connections;
}

struct Published {
    std::once_flag once;
    std::promise<std::string> user;
    std::promise<std::string> password;
    std::shared_future<std::string> userFuture { user.get_future().share() };
    std::shared_future<std::string> passwordFuture { password.get_future().share() };
};

Published& published()
{
    static Published credentials;
    return credentials;
}

// Operator lines come from the manager's thread and the login threads; each
// goes out whole and at once, also when the output is a pipe.
void printLine(std::ostream& stream, const std::string& line)
{
    static std::mutex outputMutex;
    std::lock_guard lock(outputMutex);
    stream << line << std::endl;
}

bool isLoopback(const sockaddr* address)
{
    if (address->sa_family == AF_INET) {
        const auto* in4 = reinterpret_cast<const sockaddr_in*>(address);
        return (ntohl(in4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr))
            return true;
        return IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

// How a client reaches the server: the bind address when there is one,
// else the machine's name.
std::string listenText(const std::string& bindAddress, std::uint16_t port)
{
    std::string host = bindAddress;
    if (host.empty()) {
        char name[4096] = {};
        if (::gethostname(name, sizeof name - 1) == 0)
            host = name;
        else
            host = "localhost";
    } else if (host.find(':') != std::string::npos) {
        host = "[" + host + "]";
    }
    return host + ":" + std::to_string(port);
}

// The accepting thread: every connection either starts its login or, without
// authentication, waits in the queue for acceptClient.
void acceptLoop(const std::stop_token& stop, ListenSocket& listenSocket, HandshakePool* logins, ConnectionQueue* ready)
{
    utils::setThreadName("Boss Accept");
    while (!stop.stop_requested()) {
        std::unique_ptr<ConnectionSocket> accepted;
        try {
            accepted = listenSocket.accept();
        } catch (int) {
            continue;
        }
        const std::string peer = accepted->peerText();
        printLine(std::cout, "Connecting client: " + peer);
        bool taken = false;
        if (logins) {
            taken = logins->start(std::move(accepted));
        } else {
            accepted->setMaxFrameLength(WireLimits::maxFrameLength);
            taken = ready->push(std::move(accepted));
        }
        if (!taken)
            printLine(std::cerr, "Warning: Too many clients are waiting; dropping client " + peer + ".");
    }
}

void reportLogin(const ConnectionSocket& connection, CrHandshake::Outcome outcome)
{
    if (outcome == CrHandshake::Outcome::Accepted) {
        printLine(std::cout, "Authorizing client: succeeded");
        return;
    }
    printLine(std::cout, "Authorizing client: failed");
    printLine(std::cout, "Disconnecting client: " + connection.peerText());
}

} // namespace

ServiceApiSocketsC::ServiceApiSocketsC(std::uint16_t firstPort, std::uint16_t lastPort, int addressFamily)
    : m_firstPort(firstPort)
    , m_lastPort(lastPort != 0 && lastPort > firstPort ? lastPort : firstPort)
    , m_addressFamily(addressFamily)
{
    {
        std::lock_guard lock(state().mutex);
        ++state().instanceCount;
    }
    std::lock_guard lock(live().mutex);
    live().objects.insert(this);
}

ServiceApiSocketsC::ServiceApiSocketsC(const std::string& host, std::uint16_t port, int addressFamily)
    : ServiceApiSocketsC(port, port, addressFamily)
{
    m_host = host;
}

ServiceApiSocketsC::~ServiceApiSocketsC()
{
    disconnect();
    {
        std::lock_guard lock(live().mutex);
        live().objects.erase(this);
    }
    std::unique_ptr<std::jthread> acceptor;
    std::unique_ptr<ConnectionQueue> ready;
    std::unique_ptr<HandshakePool> logins;
    std::unique_ptr<AuthThrottle> throttle;
    std::unique_ptr<ListenSocket> listenSocket;
    {
        ListeningState& shared = state();
        std::lock_guard lock(shared.mutex);
        if (--shared.instanceCount == 0 && shared.listening.load()) {
            acceptor = std::move(shared.acceptor);
            ready = std::move(shared.ready);
            logins = std::move(shared.logins);
            throttle = std::move(shared.throttle);
            listenSocket = std::move(shared.listenSocket);
            shared.listeningPort = 0;
            shared.listening = false;
        }
    }
    // Outside the lock, in this order: the accepting thread stops using the
    // rest; cutting the running logins short joins their threads.
    acceptor.reset();
    ready.reset();
    logins.reset();
    throttle.reset();
}

void ServiceApiSocketsC::setSettings(Settings settings)
{
    std::lock_guard lock(state().mutex);
    state().settings = std::move(settings);
}

ServiceApiSocketsC::Settings ServiceApiSocketsC::settings()
{
    std::lock_guard lock(state().mutex);
    return state().settings;
}

std::unique_ptr<ServiceApiSocketsC> ServiceApiSocketsC::create()
{
    const Settings current = settings();
    auto api = std::make_unique<ServiceApiSocketsC>(current.firstPort, current.lastPort, current.addressFamily);
    api->setAuthMode(current.authMode);
    return api;
}

std::unique_ptr<ServiceApiSocketsC> ServiceApiSocketsC::createClient(
    const std::string& host, std::uint16_t port, int addressFamily)
{
    return std::make_unique<ServiceApiSocketsC>(host, port, addressFamily);
}

void ServiceApiSocketsC::setCredentials(const std::string& user, const std::string& password)
{
    m_user = user;
    m_password = password;
}

ServiceApiC::Result ServiceApiSocketsC::listen()
{
    std::lock_guard lock(state().mutex);
    if (state().listening.load())
        return Success;
    if (startListening(m_firstPort, m_lastPort)) {
        state().listening = true;
        return Success;
    }
    const std::string ports = m_firstPort == m_lastPort
        ? "port " + std::to_string(m_firstPort)
        : "ports " + std::to_string(m_firstPort) + "-" + std::to_string(m_lastPort);
    printLine(std::cerr, "Error: Failed to listen to network " + ports);
    return Failure;
}

bool ServiceApiSocketsC::startListening(std::uint16_t firstPort, std::uint16_t lastPort)
{
    ListeningState& shared = state();
    const Settings& settings = shared.settings;
    const bool loopback = isLoopbackAddress(settings.bindAddress);
    if (m_authMode != PasswordAuthentication && !loopback) {
        // Anyone who reaches the port could read and write the server's
        // files: without a login, only this machine may connect.
        printLine(std::cerr,
            "Error: Without authentication the server listens only on a loopback address "
            "(127.0.0.1 or ::1), not on "
                + (settings.bindAddress.empty() ? std::string("every address") : "\"" + settings.bindAddress + "\"")
                + ".");
        return false;
    }
    auto [socket, port] = ListenSocket::createInRange(firstPort, lastPort, m_addressFamily, settings.bindAddress);
    if (!socket)
        return false;

    if (m_authMode == PasswordAuthentication) {
        std::string user;
        std::string password = settings.password;
        if (CrAuthentication::createCredentials(true, user, password, !settings.password.empty()))
            printLine(std::cout, "User: " + user);
        else
            printLine(std::cerr, "Warning: Random password authentication could not be enabled.");
        // The password is handed over, never printed here: where it may be
        // shown is the program's decision.
        std::call_once(published().once, [&] {
            published().user.set_value(user);
            published().password.set_value(password);
        });
        shared.logins.reset();
        shared.throttle = std::make_unique<AuthThrottle>();
        shared.logins = std::make_unique<HandshakePool>(shared.throttle.get(),
            HandshakePool::Settings { settings.maxPendingLogins, settings.loginTimeout }, reportLogin);
    }
    if (!loopback)
        printLine(std::cerr,
            "Warning: The server listens on a non-loopback address: traffic after login is plain, "
            "unencrypted TCP. On untrusted networks connect through an ssh tunnel instead.");
    printLine(std::cout, "Server listens on: " + listenText(settings.bindAddress, port));
    shared.listenSocket = std::move(socket);
    shared.listeningPort = port;
    shared.authMode = m_authMode;
    if (m_authMode != PasswordAuthentication) {
        shared.logins.reset();
        shared.ready = std::make_unique<ConnectionQueue>();
    }
    shared.acceptor = std::make_unique<std::jthread>(
        [listenSocket = shared.listenSocket.get(), logins = shared.logins.get(), ready = shared.ready.get()](
            std::stop_token stop) { acceptLoop(stop, *listenSocket, logins, ready); });
    return true;
}

ServiceApiC::Result ServiceApiSocketsC::acceptClient(double)
{
    // Connections arrive on the accepting thread; this only collects them,
    // waiting at most about 10 ms.
    for (int attempt = 0; attempt < 2; ++attempt) {
        {
            ListeningState& shared = state();
            std::lock_guard lock(shared.mutex);
            if (!shared.listening.load())
                return Failure;
            std::unique_ptr<ConnectionSocket> connection
                = shared.logins ? shared.logins->takeAuthenticated() : shared.ready->pop();
            if (connection) {
                setConnection(std::move(connection));
                return Success;
            }
        }
        if (attempt == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Pending;
}

void ServiceApiSocketsC::setConnection(std::unique_ptr<ConnectionSocket> connection)
{
    {
        std::lock_guard lock(live().mutex);
        m_connection.swap(connection);
    }
    // The replaced connection closes here, outside the lock.
}

void ServiceApiSocketsC::disconnect()
{
    if (m_connection && m_connection->isOpen() && m_host.empty())
        printLine(std::cout, "Disconnecting client: " + m_connection->peerText());
    setConnection(nullptr);
}

ServiceApiC::Result ServiceApiSocketsC::receive(UniParListC& out)
{
    if (!m_connection)
        return Failure;
    try {
        const int got = m_connection->recv(out);
        return got > 0 ? Success : got == 0 ? Pending : Failure;
    } catch (const std::exception&) {
        // Bytes that cannot be read as a list leave the stream unusable.
        return Failure;
    }
}

ServiceApiC::Result ServiceApiSocketsC::send(const UniParListC& list)
{
    if (!m_connection)
        return Failure;
    return m_connection->send(list) ? Success : Failure;
}

ServiceApiC::Result ServiceApiSocketsC::connect(double)
{
    std::unique_ptr<ConnectionSocket> connection = ConnectionSocket::connectTo(m_host, m_firstPort, m_addressFamily);
    if (!connection)
        return Failure;
    setConnection(std::move(connection));
    switch (m_authMode) {
    case NoAuthentication:
        m_connection->setMaxFrameLength(WireLimits::maxFrameLength);
        return Success;
    case PasswordAuthentication:
        return static_cast<Result>(CrHandshake::connect(
            *m_connection, m_user, m_password, CrHandshake::Clock::now() + CrHandshake::defaultTimeout));
    default:
        return Failure;
    }
}

std::uint16_t ServiceApiSocketsC::listeningPort()
{
    std::lock_guard lock(state().mutex);
    return state().listening.load() ? state().listeningPort.load() : 0;
}

std::size_t ServiceApiSocketsC::pendingLogins()
{
    std::lock_guard lock(state().mutex);
    return state().logins ? state().logins->pending() : 0;
}

void ServiceApiSocketsC::interruptConnections()
{
    std::lock_guard lock(live().mutex);
    for (ServiceApiSocketsC* object : live().objects) {
        if (object->m_connection)
            object->m_connection->shutdown();
    }
}

std::shared_future<std::string> ServiceApiSocketsC::publishedUserName()
{
    return published().userFuture;
}

std::shared_future<std::string> ServiceApiSocketsC::publishedPassword()
{
    return published().passwordFuture;
}

bool ServiceApiSocketsC::isLoopbackAddress(const std::string& host)
{
    if (host.empty())
        return false;
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    bool all = true;
    for (const addrinfo* at = found; at; at = at->ai_next)
        all = all && isLoopback(at->ai_addr);
    ::freeaddrinfo(found);
    return all;
}
