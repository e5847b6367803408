#pragma once

#include <QString>

#include <compare>
#include <cstdint>
#include <optional>

// A release's version: three numbers of 8 bits, ordered major first.
struct ReleaseVersion {
    std::uint8_t major = 0;
    std::uint8_t minor = 0;
    std::uint8_t patch = 0;

    auto operator<=>(const ReleaseVersion&) const = default;
};

// "10.7.0": the three numbers in decimal, joined by ".".
QString versionToString(const ReleaseVersion& version);

// Reads up to three "."-separated parts; missing parts are 0 and an empty
// text is 0.0.0. Each part is read as a decimal number that may start with
// white space and a sign and ends at the first other character ("8rc1" is
// 8); its low 8 bits are kept. Nothing when a part does not start with a
// number or the number does not fit 32 bits.
std::optional<ReleaseVersion> versionFromString(const QString& text);

// The running program's version.
ReleaseVersion programReleaseVersion();
