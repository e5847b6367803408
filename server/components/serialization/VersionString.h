#pragma once

#include <cstdint>
#include <string>

// "major.minor.patch" in decimal, without leading zeros.
std::string versionToString(std::uint8_t major, std::uint8_t minor, std::uint8_t patch);
