#include "worker/store/SourceCodeLocationTable.h"

SourceCodeLocationTable::SourceCodeLocationTable()
{
    m_files.emplace(-1, "Unknown");
    m_locations.emplace(-1, Location { -1, 0 });
}

void SourceCodeLocationTable::defineSourceFile(std::int32_t id, std::string name)
{
    m_files[id] = std::move(name);
}

void SourceCodeLocationTable::defineSourceCodeLocation(std::int32_t id, std::int32_t fileId, std::int32_t line)
{
    m_locations[id] = Location { fileId, line };
    m_files.try_emplace(fileId, "unknown");
}

std::optional<SourceCodeLocationTable::Location> SourceCodeLocationTable::location(std::int32_t id) const
{
    const auto found = m_locations.find(id);
    if (found == m_locations.end())
        return std::nullopt;
    return found->second;
}

const std::string* SourceCodeLocationTable::fileName(std::int32_t fileId) const
{
    const auto found = m_files.find(fileId);
    return found == m_files.end() ? nullptr : &found->second;
}
