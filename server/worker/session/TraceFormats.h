#pragma once

// Choosing the trace reader of a file. The readers live above the worker
// (server/formats); each registers its factory here, by format, and the
// worker creates readers through these factories only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

class UniFmt;

// The formats a file name can name.
enum class TraceFormatKind : std::int32_t {
    Otf = 0,
    Otf2 = 1,
    ChromeTrace = 2,
};

// Longer than 4 characters and ending in ".otf".
bool isOtfFileName(const std::string& name);
// Longer than 5 characters and ending in ".otf2".
bool isOtf2FileName(const std::string& name);
// Longer than 4 and ending in ".json", or longer than 7 and ending in
// ".json.gz".
bool isChromeTraceFileName(const std::string& name);

// The format of a trace file, and the file to read. A file (or what a link
// leads to) by its name; a directory by its entries (not recursively, the
// entries that are directories skipped): exactly one OTF or OTF2 file, else
// exactly one Chrome trace file when there is neither. Empty when nothing
// fits. std::filesystem::filesystem_error when the directory cannot be
// listed.
std::optional<std::pair<TraceFormatKind, std::string>> traceFormatFromFileName(const std::string& path);

namespace Worker {

class FileReader;
class SessionInterface;

// The reader factories, by format. Filled once by the readers' library
// before workers open traces; read by every worker.
class TraceFormatRegistry {
public:
    using Factory = std::function<std::unique_ptr<UniFmt>(const std::string& fileName, SessionInterface& session)>;
    // A reader of bytes that arrive in chunks (the file itself is not read).
    using StreamedFactory = std::function<std::unique_ptr<UniFmt>(
        const std::string& fileName, std::shared_ptr<FileReader> input, SessionInterface& session)>;

    // A second factory of a format replaces the first.
    void add(TraceFormatKind kind, Factory factory);
    void addStreamed(TraceFormatKind kind, StreamedFactory factory);
    bool has(TraceFormatKind kind) const;

    // None when no factory of the format is registered.
    std::unique_ptr<UniFmt> create(TraceFormatKind kind, const std::string& fileName, SessionInterface& session) const;
    std::unique_ptr<UniFmt> createStreamed(TraceFormatKind kind, const std::string& fileName,
        std::shared_ptr<FileReader> input, SessionInterface& session) const;

private:
    mutable std::mutex m_mutex;
    std::map<TraceFormatKind, Factory> m_factories;
    std::map<TraceFormatKind, StreamedFactory> m_streamedFactories;
};

// The process's registry.
TraceFormatRegistry& traceFormatRegistry();

// The texts of a refused open; each names the path the client gave.
std::string missingTraceFileText(const std::string& path);
std::string noTraceFileText(const std::string& path);

// The reader of the named trace file or directory, or none for a name of no
// known or no registered format. The file to read must be a regular file
// (or a link to one): Ctp::Error 9 (missingTraceFileText) when it is
// missing, Ctp::Error 3 when it is something else (a FIFO or a device
// would block the worker that opens it).
std::unique_ptr<UniFmt> createTraceFormat(const std::string& fileName, SessionInterface& session);

// The reader of a trace whose bytes arrive in chunks: only Chrome trace
// files can be streamed; none for any other name.
std::unique_ptr<UniFmt> createStreamedTraceFormat(
    const std::string& fileName, std::shared_ptr<FileReader> input, SessionInterface& session);

} // namespace Worker
