#pragma once

#include "boss/service/ServiceApiC.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string>

class ConnectionSocket;

// The TCP front end of the stand-alone server. All server-side objects of a
// process share one listening socket on the first free port of a range, and
// one thread that accepts connections on it as they come; each object takes
// one client and then carries framed lists over it. In password mode every
// login runs on a thread of its own (HandshakePool) with a deadline, so a
// silent peer never holds up accepting, session removal or shutdown. The
// client side (connect) opens a connection and logs in.
//
// Traffic after login is plain TCP: without authentication the server
// listens only on a loopback address, and it warns when it listens on any
// other.
class ServiceApiSocketsC : public ServiceApiC {
public:
    enum AuthMode { NoAuthentication = 0, PasswordAuthentication = 1 };

    // What create() and listening use; set by the program before the server
    // starts.
    struct Settings {
        std::uint16_t firstPort = 30000;
        std::uint16_t lastPort = 30010;
        // 0 IPv4 and IPv6, 1 IPv4 only, 2 IPv6 only.
        int addressFamily = 0;
        int authMode = PasswordAuthentication;
        // A numeric address or a name; empty means every address, which
        // needs password mode.
        std::string bindAddress = "127.0.0.1";
        // The operator's password; empty: a random one is made.
        std::string password;
        // Logins running at once; further connections are dropped.
        std::size_t maxPendingLogins = 64;
        std::chrono::milliseconds loginTimeout { 10'000 };
    };

    // Server side.
    ServiceApiSocketsC(std::uint16_t firstPort, std::uint16_t lastPort, int addressFamily);
    // Client side.
    ServiceApiSocketsC(const std::string& host, std::uint16_t port, int addressFamily);
    ~ServiceApiSocketsC() override;

    static void setSettings(Settings settings);
    static Settings settings();

    // A server-side object as the settings say.
    static std::unique_ptr<ServiceApiSocketsC> create();
    static std::unique_ptr<ServiceApiSocketsC> createClient(
        const std::string& host, std::uint16_t port, int addressFamily = 0);

    void setAuthMode(int mode) { m_authMode = mode; }
    void setCredentials(const std::string& user, const std::string& password);

    // Client: Success connected (and logged in), Rejected the server refused
    // the credentials, Failure otherwise. The wait is not used.
    Result connect(double timeoutMs) override;
    // Success when the process listens (now or already); Failure when no
    // port of the range could be opened or the bind address is refused.
    Result listen() override;
    // Waits at most about 10 ms. Success: a client is connected (in password
    // mode: logged in); Pending: none yet; Failure: not listening.
    Result acceptClient(double timeoutMs) override;
    Result receive(UniParListC& out) override;
    Result send(const UniParListC& list) override;

    void disconnect();

    // The port listened on; 0 when the process is not listening.
    static std::uint16_t listeningPort();
    // Logins in progress (for tests and status output).
    static std::size_t pendingLogins();
    // Cuts every live connection short, so that sends blocked on a peer that
    // does not read return at once. Used when the server stops.
    static void interruptConnections();

    // The credentials made when listening first started in password mode;
    // each is set once per process.
    static std::shared_future<std::string> publishedUserName();
    static std::shared_future<std::string> publishedPassword();

    // True when every address host resolves to is a loopback address.
    static bool isLoopbackAddress(const std::string& host);

private:
    // Runs under the process-wide mutex.
    bool startListening(std::uint16_t firstPort, std::uint16_t lastPort);
    void setConnection(std::unique_ptr<ConnectionSocket> connection);

    int m_authMode = NoAuthentication;
    std::string m_host;
    std::string m_user;
    std::string m_password;
    std::uint16_t m_firstPort;
    std::uint16_t m_lastPort;
    int m_addressFamily;
    std::unique_ptr<ConnectionSocket> m_connection;
};
