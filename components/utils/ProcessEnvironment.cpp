#include "utils/ProcessEnvironment.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace utils {

namespace {

constexpr std::size_t realPathBufferSize = 4096;

// The program file that a bare command name runs: the first "PATH" entry
// holding something of that name.
bool findInSearchPath(const std::string& name, std::string& programPath)
{
    const char* searchPath = std::getenv("PATH");
    if (!searchPath)
        return false;
    const std::string_view entries(searchPath);
    std::size_t begin = 0;
    while (begin <= entries.size()) {
        const std::size_t end = std::min(entries.find(':', begin), entries.size());
        std::string candidate(entries.substr(begin, end - begin));
        candidate += '/';
        candidate += name;
        struct stat info { };
        if (stat(candidate.c_str(), &info) == 0 && realPath(candidate, programPath))
            return true;
        begin = end + 1;
    }
    return false;
}

bool findProgram(const std::string& startPath, std::string& programPath)
{
    if (startPath.empty())
        return false;
    if (realPath(startPath, programPath))
        return true;
    // A path with a directory part is not looked up in "PATH".
    if (startPath.find('/') != std::string::npos)
        return false;
    return findInSearchPath(startPath, programPath);
}

} // namespace

std::string_view programVersion()
{
    return "10.8.1";
}

bool realPath(const std::string& path, std::string& resolved)
{
    char buffer[realPathBufferSize];
    if (::realpath(path.c_str(), buffer) == nullptr) {
        resolved.clear();
        return false;
    }
    resolved = buffer;
    return true;
}

std::int64_t maxOpenFiles()
{
    const long value = sysconf(_SC_OPEN_MAX);
    return value > 0 ? static_cast<std::int64_t>(value) : 1;
}

int raiseOpenFileLimit(rlim_t requested)
{
    rlimit limits {};
    if (const int result = getrlimit(RLIMIT_NOFILE, &limits); result != 0)
        return result;
    const std::uint64_t soft = limits.rlim_cur;
    const std::uint64_t hard = limits.rlim_max;
    const std::uint64_t target = std::min(std::max({ static_cast<std::uint64_t>(requested), soft, hard / 2 }), hard);
    if (target == soft)
        return 0;
    limits.rlim_cur = static_cast<rlim_t>(target);
    return setrlimit(RLIMIT_NOFILE, &limits);
}

std::uint64_t openFileBudgetPerWorker(std::uint32_t workers, std::ostream& warnings)
{
    constexpr std::int64_t wanted = 1024;
    raiseOpenFileLimit(wanted);
    const std::int64_t maxFiles = maxOpenFiles();
    if (maxFiles < wanted) {
        warnings << "Warning: The permitted number of open files per process is below " << wanted << " on\n"
                 << "your system. OrvaneServer's reading performance depends on this\n"
                 << "value. Please, consider increasing it with the \"ulimit -n\" command.\n";
    }
    const double share = static_cast<double>(maxFiles) * 0.8 / std::max<std::uint32_t>(workers, 1);
    return std::max<std::uint64_t>(1, static_cast<std::uint64_t>(share));
}

std::string detectInstallationDirectory(const std::string& startPath)
{
    std::string programPath;
    if (!findProgram(startPath, programPath)) {
        std::cerr << "Error: Could not automatically detect Orvane's installation directory.\n"
                     "Please, revise the installation process and consult the user manual for\n"
                     "further information."
                  << std::endl;
        return {};
    }
    std::string directory = programPath.substr(0, programPath.rfind('/'));
    if (directory.size() > 3) {
        if (const std::size_t bin = directory.rfind("/bin"); bin != std::string::npos)
            directory.resize(bin);
    }
    return directory;
}

bool setEnvironmentVariable(const char* name, const char* value, int overwrite)
{
    return ::setenv(name, value, overwrite) != 0;
}

} // namespace utils
