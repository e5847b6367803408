#include "worker/session/TraceFormats.h"

#include "worker/session/StreamedFileReader.h"
#include "worker/store/UniFmt.h"

#include "serialization/CtpError.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

bool hasSuffix(const std::string& name, std::string_view suffix, std::size_t minLength)
{
    return name.size() > minLength && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A directory entry that is a directory, by its own type or, for a link or
// an entry of unknown type, by what it leads to.
bool isDirectoryEntry(const std::filesystem::directory_entry& entry)
{
    std::error_code error;
    const std::filesystem::file_status own = entry.symlink_status(error);
    if (!error && own.type() != std::filesystem::file_type::symlink && own.type() != std::filesystem::file_type::unknown
        && own.type() != std::filesystem::file_type::none)
        return std::filesystem::is_directory(own);
    return entry.is_directory(error);
}

} // namespace

bool isOtfFileName(const std::string& name)
{
    return hasSuffix(name, ".otf", 4);
}

bool isOtf2FileName(const std::string& name)
{
    return hasSuffix(name, ".otf2", 5);
}

bool isChromeTraceFileName(const std::string& name)
{
    return hasSuffix(name, ".json", 4) || hasSuffix(name, ".json.gz", 7);
}

std::optional<std::pair<TraceFormatKind, std::string>> traceFormatFromFileName(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code statusError;
    if (!fs::is_directory(path, statusError)) {
        if (isOtfFileName(path))
            return std::pair { TraceFormatKind::Otf, path };
        if (isOtf2FileName(path))
            return std::pair { TraceFormatKind::Otf2, path };
        if (isChromeTraceFileName(path))
            return std::pair { TraceFormatKind::ChromeTrace, path };
        return std::nullopt;
    }

    std::string otf, otf2, chrome;
    std::size_t otfCount = 0, otf2Count = 0, chromeCount = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(path)) {
        if (isDirectoryEntry(entry))
            continue;
        const std::string name = entry.path().string();
        if (isOtfFileName(name)) {
            otf = name;
            ++otfCount;
        }
        if (isOtf2FileName(name)) {
            otf2 = name;
            ++otf2Count;
        }
        if (isChromeTraceFileName(name)) {
            chrome = name;
            ++chromeCount;
        }
    }
    if (otfCount + otf2Count == 1)
        return otfCount == 1 ? std::pair { TraceFormatKind::Otf, otf } : std::pair { TraceFormatKind::Otf2, otf2 };
    if (otfCount + otf2Count == 0 && chromeCount == 1)
        return std::pair { TraceFormatKind::ChromeTrace, chrome };
    return std::nullopt;
}

namespace Worker {

void TraceFormatRegistry::add(TraceFormatKind kind, Factory factory)
{
    std::lock_guard lock(m_mutex);
    m_factories[kind] = std::move(factory);
}

void TraceFormatRegistry::addStreamed(TraceFormatKind kind, StreamedFactory factory)
{
    std::lock_guard lock(m_mutex);
    m_streamedFactories[kind] = std::move(factory);
}

bool TraceFormatRegistry::has(TraceFormatKind kind) const
{
    std::lock_guard lock(m_mutex);
    return m_factories.count(kind) != 0;
}

std::unique_ptr<UniFmt> TraceFormatRegistry::create(
    TraceFormatKind kind, const std::string& fileName, SessionInterface& session) const
{
    Factory factory;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_factories.find(kind);
        if (found == m_factories.end())
            return nullptr;
        factory = found->second;
    }
    return factory(fileName, session);
}

std::unique_ptr<UniFmt> TraceFormatRegistry::createStreamed(TraceFormatKind kind, const std::string& fileName,
    std::shared_ptr<FileReader> input, SessionInterface& session) const
{
    StreamedFactory factory;
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_streamedFactories.find(kind);
        if (found == m_streamedFactories.end())
            return nullptr;
        factory = found->second;
    }
    return factory(fileName, std::move(input), session);
}

TraceFormatRegistry& traceFormatRegistry()
{
    static TraceFormatRegistry registry;
    return registry;
}

namespace {

// Opening anything but a regular file could block the worker for good (a
// FIFO without writer, a device), and the client names the path.
void checkTraceFile(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found)
        throw Ctp::Error(Ctp::Error::FileDoesNotExist, missingTraceFileText(path));
    if (error)
        throw Ctp::Error(Ctp::Error::TraceOpenFailed, "Cannot open '" + path + "': " + error.message() + ".");
    if (status.type() != fs::file_type::regular)
        throw Ctp::Error(Ctp::Error::TraceOpenFailed, "Cannot open '" + path + "': it is not a regular file.");
}

} // namespace

std::string missingTraceFileText(const std::string& path)
{
    return "Cannot open '" + path + "': the file does not exist.";
}

std::string noTraceFileText(const std::string& path)
{
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
        return "'" + path + "' is a folder without exactly one trace file this server can read.";
    return "'" + path + "' is not a trace file this server can read.";
}

std::unique_ptr<UniFmt> createTraceFormat(const std::string& fileName, SessionInterface& session)
{
    const auto format = traceFormatFromFileName(fileName);
    if (!format || !traceFormatRegistry().has(format->first))
        return nullptr;
    checkTraceFile(format->second);
    return traceFormatRegistry().create(format->first, format->second, session);
}

std::unique_ptr<UniFmt> createStreamedTraceFormat(
    const std::string& fileName, std::shared_ptr<FileReader> input, SessionInterface& session)
{
    if (!isChromeTraceFileName(fileName))
        return nullptr;
    return traceFormatRegistry().createStreamed(TraceFormatKind::ChromeTrace, fileName, std::move(input), session);
}

} // namespace Worker
