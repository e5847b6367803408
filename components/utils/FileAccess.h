#pragma once

#include <cstdint>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace utils {

// The named file does not exist.
class FileNotFoundError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file exists but cannot be read or written.
class FileAccessError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when the path (symbolic links followed) names something; any error
// while asking counts as absent.
bool fileExists(const std::filesystem::path& path);

// The size in bytes; throws FileNotFoundError or FileAccessError.
std::uint64_t fileSize(const std::filesystem::path& path);

// Creates or truncates the file and writes contents; throws FileAccessError
// when the file cannot be opened or the bytes do not all reach it.
void writeFile(const std::string& path, const std::vector<char>& contents);

// The directories where block devices and network shares are mounted (the
// device names a path), that exist now; pseudo file systems are left out.
std::set<std::string> mountPoints();

} // namespace utils
