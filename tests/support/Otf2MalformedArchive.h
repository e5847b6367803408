#pragma once

// Damage done to a written OTF2 archive, so that reader tests can check how
// a truncated, missing or garbled file is refused. All take the anchor path
// that Otf2ArchiveWriter::write returned, or a path made from it below, and
// throw std::runtime_error when the file is missing or cannot be changed.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace otf2test {

// <dir>/<name>.def, the global definitions.
std::filesystem::path globalDefinitionsPath(const std::filesystem::path& anchor);
// <dir>/<name>/<location>.evt and .def, a location's events and local definitions.
std::filesystem::path locationEventsPath(const std::filesystem::path& anchor, uint64_t location);
std::filesystem::path locationDefinitionsPath(const std::filesystem::path& anchor, uint64_t location);

// Cuts a file down to keepBytes (which must be below its size).
void truncateFile(const std::filesystem::path& file, std::uintmax_t keepBytes);
// Cut the anchor file or the global definitions file; by default to half.
void truncateAnchorFile(const std::filesystem::path& anchor, std::optional<std::uintmax_t> keepBytes = std::nullopt);
void truncateGlobalDefinitions(
    const std::filesystem::path& anchor, std::optional<std::uintmax_t> keepBytes = std::nullopt);

void deleteFile(const std::filesystem::path& file);

// Appends bytes of a fixed, non-text pattern, the same on every run.
void appendGarbage(const std::filesystem::path& file, std::size_t bytes = 64);

// Overwrites bytes at offset with the same pattern, keeping the size.
void overwriteWithGarbage(const std::filesystem::path& file, std::uintmax_t offset, std::size_t bytes);

} // namespace otf2test
