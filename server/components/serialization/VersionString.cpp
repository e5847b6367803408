#include "serialization/VersionString.h"

std::string versionToString(std::uint8_t major, std::uint8_t minor, std::uint8_t patch)
{
    return std::to_string(major) + '.' + std::to_string(minor) + '.' + std::to_string(patch);
}
