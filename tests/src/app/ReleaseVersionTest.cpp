#include "ReleaseVersion.h"

#include <gtest/gtest.h>

namespace {

struct ReadCase {
    const char* text;
    std::optional<ReleaseVersion> expected;
};

TEST(ReleaseVersionRead, ReadsPartsAsDecimalNumbersKeepingTheirLowBits)
{
    const ReadCase cases[] = {
        { "10.7.3", ReleaseVersion { 10, 7, 3 } },
        { "", ReleaseVersion { 0, 0, 0 } },
        { "10", ReleaseVersion { 10, 0, 0 } },
        { "11.0", ReleaseVersion { 11, 0, 0 } },
        // Parts after the third do not count.
        { "10.8.1.7", ReleaseVersion { 10, 8, 1 } },
        // A number ends at the first other character.
        { "10.8rc1.2", ReleaseVersion { 10, 8, 2 } },
        { " 10.+8. 1", ReleaseVersion { 10, 8, 1 } },
        // Low 8 bits: 266 reads as 10, -1 as 255.
        { "266.0", ReleaseVersion { 10, 0, 0 } },
        { "-1.0", ReleaseVersion { 255, 0, 0 } },
        { "2147483647.0", ReleaseVersion { 255, 0, 0 } },
        // Parts that are no number, and numbers beyond 32 bits.
        { "10..1", std::nullopt },
        { "abc", std::nullopt },
        { "10.", std::nullopt },
        { "10.-", std::nullopt },
        { "2147483648.0", std::nullopt },
        { "99999999999999999999.1", std::nullopt },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(versionFromString(QString::fromUtf8(text)), expected) << text;
}

TEST(ReleaseVersionRead, OrdersNumericallyAndWritesWithoutLeadingZeros)
{
    const auto read = [](const char* text) { return versionFromString(QString::fromUtf8(text)).value(); };
    EXPECT_LT(read("9.9.0"), read("9.11.0"));
    EXPECT_LT(read("9.11.0"), read("10.0.0"));
    EXPECT_LT(read("10.8.0"), read("10.8.1"));
    EXPECT_EQ(versionToString(read("09.011.0")), QStringLiteral("9.11.0"));
    EXPECT_EQ(versionToString(programReleaseVersion()), QStringLiteral("10.8.1"));
}

} // namespace
