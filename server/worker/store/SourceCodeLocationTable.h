#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

// Source-code locations (file and line) by id, and source file names by id.
class SourceCodeLocationTable {
public:
    struct Location {
        std::int32_t file = -1;
        std::int32_t line = 0;
    };

    // Holds file -1 "Unknown" and location -1 at file -1, line 0.
    SourceCodeLocationTable();

    void defineSourceFile(std::int32_t id, std::string name);
    // A file id without a name is named "unknown".
    void defineSourceCodeLocation(std::int32_t id, std::int32_t fileId, std::int32_t line);

    std::optional<Location> location(std::int32_t id) const;
    const std::string* fileName(std::int32_t fileId) const;

private:
    std::unordered_map<std::int32_t, Location> m_locations;
    std::unordered_map<std::int32_t, std::string> m_files;
};
