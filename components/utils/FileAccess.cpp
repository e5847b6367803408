#include "utils/FileAccess.h"

#include <mntent.h>

#include <array>
#include <fstream>
#include <memory>

namespace utils {

bool fileExists(const std::filesystem::path& path)
{
    try {
        std::error_code error;
        const std::filesystem::file_status status = std::filesystem::status(path, error);
        return std::filesystem::status_known(status) && status.type() != std::filesystem::file_type::not_found;
    } catch (const std::exception&) {
        return false;
    }
}

std::uint64_t fileSize(const std::filesystem::path& path)
{
    if (!fileExists(path))
        throw FileNotFoundError("");
    try {
        return std::filesystem::file_size(path);
    } catch (const std::exception&) {
        throw FileAccessError("");
    }
}

void writeFile(const std::string& path, const std::vector<char>& contents)
{
    std::ofstream file(path, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!file.is_open())
        throw FileAccessError("");
    file.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // A full disk or a failing device shows only here: an upload must not
    // report success for bytes that never arrived.
    file.close();
    if (file.fail())
        throw FileAccessError("");
}

std::set<std::string> mountPoints()
{
    std::set<std::string> directories;
    const auto closeTable = [](FILE* table) { endmntent(table); };
    const std::unique_ptr<FILE, decltype(closeTable)> table(setmntent("/proc/mounts", "r"), closeTable);
    if (!table)
        return directories;
    std::array<char, 16384> buffer {};
    mntent entry {};
    while (getmntent_r(table.get(), &entry, buffer.data(), static_cast<int>(buffer.size())) != nullptr) {
        const std::string_view device = entry.mnt_fsname ? entry.mnt_fsname : "";
        const std::string_view directory = entry.mnt_dir ? entry.mnt_dir : "";
        // Block devices under /dev and shares host:/path name a path;
        // proc, sysfs, tmpfs and the like do not.
        if (!device.empty() && directory.starts_with('/') && device.find('/') != std::string_view::npos)
            directories.emplace(directory);
    }
    std::erase_if(directories, [](const std::string& directory) { return !fileExists(directory); });
    return directories;
}

} // namespace utils
