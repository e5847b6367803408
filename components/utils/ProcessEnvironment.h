#pragma once

#include <sys/resource.h>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace utils {

// The program's own version text, as the About dialog and the update check
// show and compare it.
std::string_view programVersion();

// The canonical absolute form of path into resolved; false, and resolved
// empty, when the path cannot be resolved (missing, no permission, loop).
bool realPath(const std::string& path, std::string& resolved);

// The per-process maximum of open files; at least 1.
std::int64_t maxOpenFiles();

// Raises the soft limit of open files to at least requested, or to half the
// hard limit when that is more, never beyond the hard limit and never
// lowering it. 0, or the failing result of getrlimit/setrlimit.
int raiseOpenFileLimit(rlim_t requested);

// The open files each of workers server workers may keep: after raising the
// limit towards 1024, 80 % of the process's maximum shared among them (at
// least 1). A maximum below 1024 is reported on warnings, since readers of
// large traces need many files at once.
std::uint64_t openFileBudgetPerWorker(std::uint32_t workers, std::ostream& warnings);

// The installation directory of the program started as startPath (argv[0]):
// the directory holding the program, cut before its last "/bin". Bare names
// are looked up in "PATH". Empty, with a note on standard error, when the
// program cannot be found.
std::string detectInstallationDirectory(const std::string& startPath);

// setenv; true when setting the variable failed.
bool setEnvironmentVariable(const char* name, const char* value, int overwrite);

} // namespace utils
