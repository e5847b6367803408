#pragma once

#include "boss/files/FileRequest.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Boss {

// Command 258: writes a per-trace settings file that the client sends.
// Only names ending in ".osettings" inside the served roots are written,
// and always through a temporary file in the same folder that replaces the
// old file only once it is whole, so a failed or cut write keeps the old
// contents. Any refusal or failure answers type 11 with an empty message.
class UploadFileRequest : public FileRequest {
public:
    static constexpr std::string_view settingsSuffix = ".osettings";
    // Settings files are small; nothing larger is written.
    static constexpr std::size_t maxUploadSize = std::size_t { 64 } << 20;

    UploadFileRequest(SessionInterface& session, const UniParListC& request);

    std::optional<Replies> takeReplies() override;

    // Where an upload to path may be written: inside the roots, a settings
    // file name, not a directory or other non-regular file. None otherwise.
    static std::optional<std::filesystem::path> uploadTarget(const std::string& path);
    // Replaces target by contents atomically: false, the old file as it was
    // and no temporary file left, when any step fails.
    static bool replaceFile(const std::filesystem::path& target, const std::vector<std::byte>& contents);

private:
    std::string m_path;
    std::vector<std::byte> m_contents;
};

} // namespace Boss
