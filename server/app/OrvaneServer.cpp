// The stand-alone analysis server: a boss and its workers in one process,
// serving viewers over TCP until a client sends the shutdown request or the
// process gets SIGINT or SIGTERM.

#include "ServerOptions.h"

#include "boss/files/FileRoots.h"
#include "boss/network/ServiceApiSocketsC.h"
#include "boss/service/SessionManager.h"
#include "formats/TraceFormatRegistration.h"
#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"
#include "utils/ProcessEnvironment.h"
#include "worker/session/SessionManager.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Sessions get this long to end on their own after a stop before their
// connections are cut (a client that does not read would otherwise hold
// its session until the send time-out).
constexpr auto stopGrace = 1s;
// A server still running this long after a stop is ended the hard way.
constexpr auto stopLimit = 30s;

// The boss's manager as the main thread sees it: present only while the
// boss runs it.
class ManagerLink {
public:
    void attach(Boss::SessionManager* manager)
    {
        std::lock_guard lock(m_mutex);
        m_manager = manager;
        if (m_stopRequested)
            m_manager->closeAllSessions();
    }
    void detach()
    {
        std::lock_guard lock(m_mutex);
        m_manager = nullptr;
    }
    void requestStop()
    {
        std::lock_guard lock(m_mutex);
        m_stopRequested = true;
        if (m_manager)
            m_manager->closeAllSessions();
    }
    bool stopping() const
    {
        std::lock_guard lock(m_mutex);
        return m_stopRequested || (m_manager && m_manager->stopping());
    }

private:
    mutable std::mutex m_mutex;
    Boss::SessionManager* m_manager = nullptr;
    bool m_stopRequested = false;
};

// A file only this user can read, holding the generated password; removed
// when the server ends.
class PasswordFile {
public:
    ~PasswordFile() { remove(); }

    void remove()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
        m_path.clear();
    }

    // In the user's runtime directory when there is one, else the
    // temporary directory.
    bool write(const std::string& password)
    {
        std::vector<std::string> directories;
        for (const char* variable : { "XDG_RUNTIME_DIR", "TMPDIR" }) {
            if (const char* value = std::getenv(variable); value && *value)
                directories.emplace_back(value);
        }
        directories.emplace_back("/tmp");
        for (const std::string& directory : directories) {
            if (writeIn(directory, password))
                return true;
        }
        return false;
    }

    const std::string& path() const { return m_path; }

private:
    bool writeIn(const std::string& directory, const std::string& password)
    {
        const std::string path = directory + "/orvane-server-XXXXXX";
        std::vector<char> name(path.begin(), path.end());
        name.push_back('\0');
        // mkstemp creates the file new, with mode 0600.
        const int fd = ::mkstemp(name.data());
        if (fd < 0)
            return false;
        const std::string line = password + "\n";
        const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0
            && ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        if (!ok) {
            ::unlink(name.data());
            return false;
        }
        m_path = name.data();
        return true;
    }

    std::string m_path;
};

void printLine(std::ostream& stream, const std::string& line)
{
    stream << line << std::endl;
}

// Shows the generated password where only the operator sees it: on the
// terminal, or else in a file of mode 0600 whose path is printed. It never
// goes to a redirected output, which may end up in a log.
bool showPassword(const std::string& password, PasswordFile& file)
{
    if (::isatty(STDOUT_FILENO)) {
        printLine(std::cout, "Password: " + password);
        return true;
    }
    if (!file.write(password)) {
        printLine(std::cerr, "Error: Could not write the password file: " + std::string(std::strerror(errno)));
        return false;
    }
    printLine(std::cout, "Password file: " + file.path());
    return true;
}

int run(const OrvaneServer::Options& options, const std::string& operatorPassword)
{
    Formats::registerTraceFormats();
    // Clients reach files, and open traces, only below these directories.
    std::vector<std::filesystem::path> roots(options.roots.begin(), options.roots.end());
    if (roots.empty())
        roots.push_back(std::filesystem::current_path());
    Boss::FileRoots::set(roots);
    for (const std::filesystem::path& root : Boss::FileRoots::roots())
        printLine(std::cout, "Serving files below: " + root.string());
    if (Boss::FileRoots::roots().empty())
        printLine(std::cerr, "Warning: no --root directory exists; no file can be opened.");
    const std::uint32_t workers
        = options.workers != 0 ? options.workers : std::max(1u, std::thread::hardware_concurrency());
    const std::uint64_t workerFiles = utils::openFileBudgetPerWorker(workers, std::cerr);

    ServiceApiSocketsC::Settings settings;
    settings.firstPort = options.firstPort;
    settings.lastPort = options.lastPort;
    settings.bindAddress = options.bindAddress;
    settings.authMode
        = options.passwordAuth ? ServiceApiSocketsC::PasswordAuthentication : ServiceApiSocketsC::NoAuthentication;
    settings.password = operatorPassword;
    ServiceApiSocketsC::setSettings(settings);

    // Every thread started from here on leaves these signals to the main
    // thread, which waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    ManagerLink link;
    std::atomic<bool> treeDone { false };
    std::string treeError;
    std::thread tree([&] {
        try {
            intercom::IntercomSharedMemory ranks(
                { { 1,
                      [&link](std::unique_ptr<intercom::RpcRegistry> registry) {
                          Boss::SessionManager manager(std::move(registry), Boss::SessionManager::socketService);
                          link.attach(&manager);
                          struct Detach {
                              ManagerLink& link;
                              ~Detach() { link.detach(); }
                          } detach { link };
                          manager.main();
                      } },
                    { workers, [workerFiles](std::unique_ptr<intercom::RpcRegistry> registry) {
                         Worker::workerThreadMain(std::move(registry), workerFiles);
                     } } });
            ranks.run();
        } catch (const std::exception& error) {
            treeError = error.what();
        } catch (...) {
            treeError = "Unknown exception";
        }
        treeDone = true;
    });

    PasswordFile passwordFile;
    bool passwordHandled = !options.passwordAuth || !operatorPassword.empty();
    std::optional<Clock::time_point> stopSince;
    bool interrupted = false;
    while (!treeDone.load()) {
        const timespec wait { 0, 100'000'000 };
        const int signal = ::sigtimedwait(&stopSignals, nullptr, &wait);
        if (signal == SIGINT || signal == SIGTERM) {
            if (stopSince) {
                // Asked again: stop waiting for the sessions.
                interrupted = true;
            } else {
                printLine(std::cout, std::string("Stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + ".");
            }
            link.requestStop();
        }
        if (!passwordHandled) {
            const auto published = ServiceApiSocketsC::publishedPassword();
            if (published.wait_for(0s) == std::future_status::ready) {
                passwordHandled = true;
                if (!published.get().empty())
                    showPassword(published.get(), passwordFile);
            }
        }
        if (!stopSince && link.stopping())
            stopSince = Clock::now();
        if (stopSince && (interrupted || Clock::now() - *stopSince >= stopGrace))
            ServiceApiSocketsC::interruptConnections();
        if (stopSince && Clock::now() - *stopSince >= stopLimit) {
            printLine(std::cerr, "Error: The server did not stop in time.");
            // _Exit runs no destructor.
            passwordFile.remove();
            std::_Exit(1);
        }
    }
    tree.join();
    if (!treeError.empty()) {
        printLine(std::cerr, "Error: " + treeError);
        return 1;
    }
    printLine(std::cout, "Server stopped.");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A peer that vanished is an error of that connection, not of the process.
    ::signal(SIGPIPE, SIG_IGN);

    std::string error;
    const std::optional<OrvaneServer::Options> options
        = OrvaneServer::parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "Error: " << error << "\n" << OrvaneServer::usageText();
        return 2;
    }
    if (options->help) {
        std::cout << OrvaneServer::usageText();
        return 0;
    }
    if (options->version) {
        std::cout << "OrvaneServer " << utils::programVersion() << "\n";
        return 0;
    }
    if (!options->passwordAuth && !ServiceApiSocketsC::isLoopbackAddress(options->bindAddress)) {
        std::cerr << "Error: --auth none is allowed only with a loopback address (127.0.0.1 or ::1); without a "
                     "password anyone who reaches \""
                  << (options->bindAddress.empty() ? "*" : options->bindAddress)
                  << "\" could use the server. Use --auth password instead.\n";
        return 2;
    }
    std::string password;
    if (!options->passwordFile.empty()) {
        std::string warning;
        const std::optional<std::string> read = OrvaneServer::readPasswordFile(options->passwordFile, error, warning);
        if (!read) {
            std::cerr << "Error: " << error << "\n";
            return 2;
        }
        if (!warning.empty())
            std::cerr << "Warning: " << warning << "\n";
        password = *read;
    }
    return run(*options, password);
}
