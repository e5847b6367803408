#include "support/Otf2MalformedArchive.h"

#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace otf2test {

namespace {

std::uintmax_t sizeOf(const std::filesystem::path& file)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error) {
        throw std::runtime_error("cannot damage " + file.string() + ": " + error.message());
    }
    return size;
}

// Bytes that are neither text nor a valid record start.
std::vector<char> garbage(std::size_t bytes)
{
    std::vector<char> data(bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        data[i] = static_cast<char>(0xA5 ^ (i * 37));
    }
    return data;
}

std::filesystem::path archiveDirectory(const std::filesystem::path& anchor)
{
    return anchor.parent_path() / anchor.stem();
}

} // namespace

std::filesystem::path globalDefinitionsPath(const std::filesystem::path& anchor)
{
    auto path = anchor;
    return path.replace_extension(".def");
}

std::filesystem::path locationEventsPath(const std::filesystem::path& anchor, uint64_t location)
{
    return archiveDirectory(anchor) / (std::to_string(location) + ".evt");
}

std::filesystem::path locationDefinitionsPath(const std::filesystem::path& anchor, uint64_t location)
{
    return archiveDirectory(anchor) / (std::to_string(location) + ".def");
}

void truncateFile(const std::filesystem::path& file, std::uintmax_t keepBytes)
{
    const auto size = sizeOf(file);
    if (keepBytes >= size) {
        throw std::runtime_error("cannot truncate " + file.string() + " of " + std::to_string(size) + " bytes to "
            + std::to_string(keepBytes));
    }
    std::error_code error;
    std::filesystem::resize_file(file, keepBytes, error);
    if (error) {
        throw std::runtime_error("cannot truncate " + file.string() + ": " + error.message());
    }
}

void truncateAnchorFile(const std::filesystem::path& anchor, std::optional<std::uintmax_t> keepBytes)
{
    truncateFile(anchor, keepBytes.value_or(sizeOf(anchor) / 2));
}

void truncateGlobalDefinitions(const std::filesystem::path& anchor, std::optional<std::uintmax_t> keepBytes)
{
    const auto file = globalDefinitionsPath(anchor);
    truncateFile(file, keepBytes.value_or(sizeOf(file) / 2));
}

void deleteFile(const std::filesystem::path& file)
{
    std::error_code error;
    if (!std::filesystem::remove(file, error)) {
        throw std::runtime_error(
            "cannot delete " + file.string() + ": " + (error ? error.message() : std::string("no such file")));
    }
}

void appendGarbage(const std::filesystem::path& file, std::size_t bytes)
{
    sizeOf(file); // must exist
    std::ofstream out(file, std::ios::binary | std::ios::app);
    const auto data = garbage(bytes);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot append to " + file.string());
    }
}

void overwriteWithGarbage(const std::filesystem::path& file, std::uintmax_t offset, std::size_t bytes)
{
    if (offset + bytes > sizeOf(file)) {
        throw std::runtime_error("cannot overwrite past the end of " + file.string());
    }
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.seekp(static_cast<std::streamoff>(offset));
    const auto data = garbage(bytes);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out.flush()) {
        throw std::runtime_error("cannot overwrite " + file.string());
    }
}

} // namespace otf2test
