// Opens and loads an OTF2 archive through the stand-alone server, as a viewer
// does: starts OrvaneServer with N workers on loopback, logs in without a
// password, sends the open, asks for the context and loads every location,
// and times open to loaded (the load's reply comes once every worker has
// loaded). In the same run the OTF2 library reads the archive time-merged
// on N threads, so the server's time can be read as a ratio to it.
//
//   ServerLoadBench ARCHIVE [--workers N[,N...]] [--server PROGRAM]
//
// Prints per worker count: the library's merged read, the open (to the
// context) and the load, open to loaded and its ratio to the merged read,
// the server's resident memory after the load and the machine's load
// average (other work skews every figure).

#include "Otf2LibraryRead.h"

#include "boss/network/ConnectionSocket.h"
#include "boss/network/CrHandshake.h"
#include "boss/network/ListenSocket.h"

#include "serialization/Command.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/Envelope.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"
#include "serialization/TraceContext.h"
#include "serialization/UniParListC.h"
#include "serialization/WireLimits.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using loadbench::Clock;
using loadbench::secondsSince;
using namespace std::chrono_literals;

// Generous: the 41 M-event archive loads in seconds on one worker.
constexpr auto replyLimit = 600s;

// OrvaneServer as a child process, its standard output in a file of its
// own that is read for the port it listens on.
class ServerProcess {
public:
    ServerProcess(const std::string& program, std::uint32_t workers, const std::string& root)
        : m_outputPath(
            std::filesystem::temp_directory_path() / ("ServerLoadBench-" + std::to_string(::getpid()) + ".out"))
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(
            &actions, STDOUT_FILENO, m_outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> arguments { program, "--workers", std::to_string(workers), "--ports", "0", "--auth",
            "none", "--root", root };
        std::vector<char*> argv;
        for (std::string& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const int spawned = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            throw std::runtime_error("cannot start " + program);
    }

    ~ServerProcess()
    {
        if (!exitedWithin(20s)) {
            ::kill(m_pid, SIGKILL);
            exitedWithin(10s);
        }
        std::filesystem::remove(m_outputPath);
    }

    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // The port of "Server listens on: host:port"; 0 when the server ended
    // or printed none within the limit.
    std::uint16_t port()
    {
        const std::string prefix = "Server listens on: ";
        const auto deadline = Clock::now() + 30s;
        while (Clock::now() < deadline && !exitedWithin(0s)) {
            std::ifstream output(m_outputPath);
            std::string line;
            while (std::getline(output, line) && !output.eof())
                if (line.rfind(prefix, 0) == 0)
                    return static_cast<std::uint16_t>(std::stoi(line.substr(line.rfind(':') + 1)));
            std::this_thread::sleep_for(20ms);
        }
        return 0;
    }

    // The server's resident memory now, from /proc.
    std::uint64_t residentBytes() const
    {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0)
                return std::stoull(line.substr(6)) * 1024;
        return 0;
    }

private:
    bool exitedWithin(std::chrono::milliseconds limit)
    {
        if (m_exited)
            return true;
        const auto deadline = Clock::now() + limit;
        for (;;) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid)
                return m_exited = true;
            if (Clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(10ms);
        }
    }

    std::filesystem::path m_outputPath;
    pid_t m_pid = -1;
    bool m_exited = false;
};

UniParListC request(std::uint32_t command, std::int32_t queryRef)
{
    UniParListC list;
    list.insert(Ctp::RequestKey::Command, command);
    list.insert(Ctp::RequestKey::QueryReference, queryRef);
    return list;
}

// Sends list and waits for its reply; lists for other references (the
// thumbnails of an open) are passed over. Throws on an error reply.
UniParListC ask(ConnectionSocket& connection, const UniParListC& list)
{
    if (!connection.send(list))
        throw std::runtime_error("cannot send to the server");
    const auto queryRef = list.find<std::int32_t>(Ctp::RequestKey::QueryReference);
    const auto deadline = Clock::now() + replyLimit;
    for (;;) {
        UniParListC reply;
        if (!CrHandshake::receiveUntil(connection, reply, deadline))
            throw std::runtime_error("no reply from the server");
        if (reply.find<std::int32_t>(Ctp::ReplyKey::QueryReference) != queryRef)
            continue;
        if (reply.find<std::uint32_t>(Ctp::ReplyKey::Status) == static_cast<std::uint32_t>(Ctp::ReplyStatus::Error))
            throw std::runtime_error(
                "the server answered: " + reply.find<std::string>(Ctp::ReplyKey::ErrorMessage).value_or("an error"));
        return reply;
    }
}

struct ServerLoad {
    double openSeconds = 0.0;
    double loadSeconds = 0.0;
    std::uint64_t resident = 0;
};

ServerLoad loadThroughServer(const std::string& program, const std::string& anchor, std::uint32_t workers)
{
    ServerProcess server(program, workers, std::filesystem::path(anchor).parent_path().string());
    const std::uint16_t port = server.port();
    if (port == 0)
        throw std::runtime_error("the server printed no port");
    std::unique_ptr<ConnectionSocket> connection = ConnectionSocket::connectTo("127.0.0.1", port, ListenSocket::IPv4);
    if (!connection)
        throw std::runtime_error("cannot connect to the server");
    connection->setMaxFrameLength(WireLimits::maxFrameLength);

    ServerLoad result;
    const auto start = Clock::now();
    UniParListC open = request(Ctp::OPEN_TRACE, 1);
    open.insert(Ctp::RequestKey::Payload, Ctp::OpenTrace::ClientRequest { anchor, false });
    ask(*connection, open);
    const auto context
        = dynamic_cast<const MsgPack&>(ask(*connection, request(Ctp::GET_CONTEXT, 2)).at(Ctp::ReplyKey::Payload))
              .as<Stp::TraceContext>();
    result.openSeconds = secondsSince(start);

    const auto loadStart = Clock::now();
    Ctp::LoadEvents::ClientRequest load;
    std::vector<int> tokens;
    for (const auto& [token, location] : context.locations.locations)
        tokens.push_back(token);
    load.locationSelection = CompressedSet<int>::fromValues(tokens);
    UniParListC loadList = request(Ctp::LOAD_EVENTS, 3);
    loadList.insert(Ctp::RequestKey::Payload, load);
    ask(*connection, loadList);
    result.loadSeconds = secondsSince(loadStart);
    result.resident = server.residentBytes();

    connection->send(request(Ctp::SHUTDOWN, 4));
    return result;
}

// OrvaneServer of the same build unless --server names another.
std::string serverProgram(int argc, char** argv)
{
    for (int i = 2; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--server")
            return argv[i + 1];
    return ORVANE_SERVER_PROGRAM;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE [--workers N[,N...]] [--server PROGRAM]\n", argv[0]);
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    const std::string anchor = std::filesystem::absolute(argv[1]).string();
    const std::string program = serverProgram(argc, argv);
    try {
        const std::vector<OTF2_LocationRef> locations = loadbench::archiveLocations(anchor);
        std::printf("%s: %zu locations, server %s\n", anchor.c_str(), locations.size(), program.c_str());
        std::printf("%7s | %9s | %7s %9s %9s | %8s | %10s %7s | %5s\n", "workers", "merged s", "open s", "load s",
            "loaded s", "/merged", "server MiB", "B/event", "load");
        for (const std::uint32_t workers : loadbench::workerCounts(argc, argv, { 1, 4 })) {
            const loadbench::Measured merged
                = loadbench::readWithLibrary(anchor, locations, workers, loadbench::readMerged);
            const ServerLoad load = loadThroughServer(program, anchor, workers);
            const double loaded = load.openSeconds + load.loadSeconds;
            std::printf("%7u | %9.3f | %7.3f %9.3f %9.3f | %8.2f | %10.1f %7.1f | %5.1f\n", workers, merged.seconds,
                load.openSeconds, load.loadSeconds, loaded, loaded / merged.seconds, loadbench::mib(load.resident),
                static_cast<double>(load.resident) / static_cast<double>(merged.events), loadbench::loadAverage());
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
