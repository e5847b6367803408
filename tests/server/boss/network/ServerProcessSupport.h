#pragma once

// The stand-alone server started as a child process, its output read from
// pipes (so it is not a terminal), and clients that log in over loopback.

#include "boss/network/ConnectionSocket.h"
#include "boss/network/CrHandshake.h"
#include "boss/network/ListenSocket.h"

#include "serialization/Envelope.h"
#include "serialization/UniParListC.h"

#include "serialization/Command.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace servertest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The path of the server program, which CTest passes in the environment;
// empty, with the test failed, when it is not set.
inline std::string serverProgram()
{
    const char* program = std::getenv("ORVANE_SERVER_PROGRAM");
    if (program && *program)
        return program;
    ADD_FAILURE() << "ORVANE_SERVER_PROGRAM is not set: run the test through ctest, or set it to the path of the "
                     "OrvaneServer program";
    return {};
}

class ServerProcess {
public:
    // launcher: a command that runs the program (for example under another
    // user), placed before it.
    explicit ServerProcess(std::vector<std::string> arguments, std::vector<std::string> launcher = {})
    {
        // Without a process there is nothing to read: waits end at once.
        const std::string program = serverProgram();
        int out[2];
        int err[2];
        if (program.empty() || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            m_closed = 2;
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        arguments.insert(arguments.begin(), program);
        arguments.insert(arguments.begin(), launcher.begin(), launcher.end());
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (::posix_spawnp(&m_pid, argv.front(), &actions, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        m_readers.emplace_back([this, fd = out[0]] { collect(fd, m_stdout); });
        m_readers.emplace_back([this, fd = err[0]] { collect(fd, m_stderr); });
    }

    // Stops a server that still runs as a user would, with SIGTERM, so that
    // it removes its password file; SIGKILL only when that does not end it.
    ~ServerProcess()
    {
        if (m_pid > 0 && !m_exitStatus) {
            ::kill(m_pid, SIGTERM);
            if (!waitExit(20s)) {
                ::kill(m_pid, SIGKILL);
                waitExit(10s);
            }
        }
        for (std::thread& reader : m_readers)
            reader.join();
    }

    pid_t pid() const { return m_pid; }

    // The rest of the first stdout line that starts with prefix, once it
    // has been printed within limit.
    std::optional<std::string> waitForLine(const std::string& prefix, std::chrono::milliseconds limit = 20s)
    {
        std::unique_lock lock(m_mutex);
        std::optional<std::string> found;
        m_changed.wait_for(lock, limit, [&] {
            found = lineAfter(m_stdout, prefix);
            return found.has_value() || m_closed == 2;
        });
        return found ? found : lineAfter(m_stdout, prefix);
    }

    // Whether standard error shows text within limit.
    bool waitForError(const std::string& text, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] {
            return m_stderr.find(text) != std::string::npos || m_closed == 2;
        }) && m_stderr.find(text) != std::string::npos;
    }

    std::string output() const
    {
        std::lock_guard lock(m_mutex);
        return m_stdout;
    }
    std::string errors() const
    {
        std::lock_guard lock(m_mutex);
        return m_stderr;
    }

    // The port the server printed ("Server listens on: host:port").
    std::uint16_t port()
    {
        const std::optional<std::string> address = waitForLine("Server listens on: ");
        if (!address)
            return 0;
        return static_cast<std::uint16_t>(std::stoi(address->substr(address->rfind(':') + 1)));
    }

    std::string user() { return waitForLine("User: ").value_or(""); }

    // The generated password, read from the file the server printed.
    std::string password()
    {
        const std::optional<std::string> path = waitForLine("Password file: ");
        if (!path)
            return {};
        std::ifstream file(*path);
        std::string password;
        std::getline(file, password);
        return password;
    }

    bool alive() const { return m_pid > 0 && !m_exitStatus && ::waitpid(m_pid, nullptr, WNOHANG) == 0; }

    void signal(int number)
    {
        // Never kill(-1, ...), which would reach every process of the user.
        if (m_pid > 0)
            ::kill(m_pid, number);
    }

    // The exit status once the process ended within limit, with everything
    // it printed read (its pipes closed).
    std::optional<int> waitExit(std::chrono::milliseconds limit)
    {
        if (m_exitStatus || m_pid <= 0)
            return m_exitStatus;
        const auto deadline = Clock::now() + limit;
        do {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_exitStatus = status;
                std::unique_lock lock(m_mutex);
                m_changed.wait_for(lock, 5s, [this] { return m_closed == 2; });
                return status;
            }
            std::this_thread::sleep_for(10ms);
        } while (Clock::now() < deadline);
        return std::nullopt;
    }

    // A value of /proc/PID/status in kB (VmRSS, Threads, ...); -1 when gone.
    long status(const std::string& field) const
    {
        std::ifstream file("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(file, line)) {
            if (line.rfind(field + ":", 0) == 0)
                return std::stol(line.substr(field.size() + 1));
        }
        return -1;
    }

private:
    static std::optional<std::string> lineAfter(const std::string& text, const std::string& prefix)
    {
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t end = text.find('\n', at);
            if (end == std::string::npos)
                return std::nullopt;
            if (text.compare(at, prefix.size(), prefix) == 0)
                return text.substr(at + prefix.size(), end - at - prefix.size());
            at = end + 1;
        }
        return std::nullopt;
    }

    void collect(int fd, std::string& into)
    {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            std::lock_guard lock(m_mutex);
            into.append(buffer, static_cast<std::size_t>(got));
            m_changed.notify_all();
        }
        ::close(fd);
        std::lock_guard lock(m_mutex);
        ++m_closed;
        m_changed.notify_all();
    }

    pid_t m_pid = -1;
    std::optional<int> m_exitStatus;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_stdout;
    std::string m_stderr;
    int m_closed = 0;
    std::vector<std::thread> m_readers;
};

inline std::unique_ptr<ConnectionSocket> connectLoopback(std::uint16_t port)
{
    return ConnectionSocket::connectTo("127.0.0.1", port, ListenSocket::IPv4, 10s);
}

// A logged-in connection, or nothing; result receives the login's result
// (0 accepted, 3 refused, 2 failure).
inline std::unique_ptr<ConnectionSocket> login(
    std::uint16_t port, const std::string& user, const std::string& password, int* result = nullptr)
{
    std::unique_ptr<ConnectionSocket> connection = connectLoopback(port);
    const int outcome = connection ? CrHandshake::connect(*connection, user, password, Clock::now() + 15s) : 2;
    if (result)
        *result = outcome;
    return outcome == 0 ? std::move(connection) : nullptr;
}

inline UniParListC request(std::uint32_t command, std::int32_t queryRef)
{
    UniParListC list;
    list.insert(Ctp::RequestKey::Command, command);
    list.insert(Ctp::RequestKey::QueryReference, queryRef);
    return list;
}

// The next list within limit, or nothing.
inline std::optional<UniParListC> receiveWithin(ConnectionSocket& connection, std::chrono::milliseconds limit = 10s)
{
    UniParListC list;
    return CrHandshake::receiveUntil(connection, list, Clock::now() + limit) ? std::optional(list) : std::nullopt;
}

// Whether the server answers a capabilities request on connection (any
// reply that carries the command and reference back).
inline bool answersCapabilities(ConnectionSocket& connection, std::int32_t queryRef)
{
    if (!connection.send(request(Ctp::GET_CAPABILITIES, queryRef)))
        return false;
    const std::optional<UniParListC> reply = receiveWithin(connection);
    return reply && reply->find<std::uint32_t>(Ctp::ReplyKey::Command) == std::uint32_t(Ctp::GET_CAPABILITIES)
        && reply->find<std::int32_t>(Ctp::ReplyKey::QueryReference) == queryRef;
}

} // namespace servertest
