#include "boss/files/FileRoots.h"

#include "utils/ProcessEnvironment.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace Boss {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> canonical(const std::string& path)
{
    std::string resolved;
    if (path.empty() || !utils::realPath(path, resolved))
        return std::nullopt;
    return fs::path(resolved);
}

bool isWithin(const fs::path& canonicalPath, const fs::path& root)
{
    // Component-wise, so that "/home/ab" is not taken to lie in "/home/a".
    auto p = canonicalPath.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p) {
        if (r->empty())
            continue; // the empty last element of a root written with "/"
        if (p == canonicalPath.end() || *p != *r)
            return false;
    }
    return true;
}

struct RootSetting {
    std::mutex mutex;
    std::optional<std::vector<fs::path>> roots;
    bool setExplicitly = false;
};

RootSetting& setting()
{
    static RootSetting instance;
    return instance;
}

std::vector<fs::path> canonicalRoots(const std::vector<fs::path>& roots)
{
    std::vector<fs::path> result;
    for (const fs::path& root : roots) {
        if (auto resolved = canonical(root.string()); resolved && fs::is_directory(*resolved))
            result.push_back(*resolved);
    }
    return result;
}

} // namespace

void FileRoots::set(const std::vector<fs::path>& roots)
{
    std::vector<fs::path> resolved = canonicalRoots(roots);
    std::lock_guard lock(setting().mutex);
    setting().roots = std::move(resolved);
    setting().setExplicitly = true;
}

bool FileRoots::confinesTraceOpens()
{
    std::lock_guard lock(setting().mutex);
    return setting().setExplicitly;
}

std::vector<fs::path> FileRoots::roots()
{
    std::lock_guard lock(setting().mutex);
    if (!setting().roots)
        setting().roots = canonicalRoots({ defaultRoot() });
    return *setting().roots;
}

fs::path FileRoots::defaultRoot()
{
    // The user database first: HOME may be anything the starter set.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    return "/";
}

bool FileRoots::contains(const fs::path& canonicalPath)
{
    const std::vector<fs::path> all = roots();
    return std::any_of(all.begin(), all.end(), [&](const fs::path& root) { return isWithin(canonicalPath, root); });
}

std::optional<fs::path> FileRoots::resolveExisting(const std::string& path)
{
    std::optional<fs::path> resolved = canonical(path);
    if (!resolved || !contains(*resolved))
        return std::nullopt;
    return resolved;
}

std::optional<fs::path> FileRoots::resolveForWriting(const std::string& path)
{
    if (path.empty() || path.back() == '/')
        return std::nullopt;
    const fs::path given(path);
    const fs::path name = given.filename();
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    const fs::path parent = given.has_parent_path() ? given.parent_path() : fs::path(".");
    std::optional<fs::path> folder = resolveExisting(parent.string());
    if (!folder)
        return std::nullopt;
    return *folder / name;
}

} // namespace Boss
