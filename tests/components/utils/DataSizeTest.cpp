#include "utils/DataSize.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kKi = 1024;

struct SizeCase {
    std::string text;
    std::optional<std::uint64_t> expected;
};

TEST(ParseDataSize, ReadsNumbersWithDecimalAndBinaryPrefixes)
{
    const std::vector<SizeCase> cases = {
        { "512", 512 },
        { "0", 0 },
        { "4k", 4000 },
        { "4 kB", 4000 },
        { "4kB", 4000 },
        { "4KiB", 4 * kKi },
        { "1Ki", kKi },
        { "2MiB", 2 * kKi * kKi },
        { "2 MB", 2'000'000 },
        { "3GiB", 3 * kKi * kKi * kKi },
        { "5T", 5'000'000'000'000 },
        { "20PB", 20'000'000'000'000'000 },
        { "16PiB", 16 * kKi * kKi * kKi * kKi * kKi },
        { "3B", 3 },
        { "1iB", 1 },
        { "1i", 1 },
        { "0kB", 0 },
        { "  7  MB  ", 7'000'000 },
        { "\t9\n", 9 },
        { "00000000000000000000000000042", 42 },
        { "18446744073709551615", kMax },
        { "18446744073709551kB", 18'446'744'073'709'551'000ULL },
        { "15PiB", 15 * kKi * kKi * kKi * kKi * kKi },
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::parseDataSize(c.text), c.expected) << "'" << c.text << "'";
}

TEST(ParseDataSize, RefusesWhatIsNoSize)
{
    const std::vector<std::string> cases = {
        "",
        " ",
        "k",
        "kB",
        "-1",
        "+1",
        "1.5k",
        "1 2",
        "4K",
        "4KB",
        "4kiB",
        "4ki",
        "4E",
        "4EiB",
        "4b",
        "4BB",
        "4iiB",
        "4 k B",
        "0x10",
        "18446744073709551616",
        "99999999999999999999999",
        "18446744073709552kB",
        "16384PiB",
        "18446744073709551615k",
    };
    for (const auto& text : cases)
        EXPECT_EQ(utils::parseDataSize(text), std::nullopt) << "'" << text << "'";
}

TEST(ParseDataSize, LongInputIsReadWithoutExhaustingTheStack)
{
    EXPECT_EQ(utils::parseDataSize(std::string(1'000'000, '0') + "1 kB"), 1000u);
    EXPECT_EQ(utils::parseDataSize(std::string(1'000'000, '9')), std::nullopt);
    EXPECT_EQ(utils::parseDataSize(std::string(1'000'000, ' ') + "5" + std::string(1'000'000, ' ')), 5u);
}

struct ListCase {
    QString text;
    std::vector<location_t> expected;
};

TEST(ParseDataSizeList, ReadsSizesRangesAndExclusions)
{
    const std::vector<ListCase> cases = {
        { "", {} },
        { "1k-4k, 1M", { 1000, 4000, 1'000'000, 1'000'000 } },
        { "-1k,!10-20", { 0, 9, 21, 1000 } },
        { "!0", { 1, kMax } },
        { "!5", { 0, 4, 6, kMax } },
        { "5,!5", {} },
        { "!!5", { 0, 4, 6, kMax } },
        { ",!5", {} },
        { "1KiB", { 1024, 1024 } },
        { "5-2", {} },
        { "1k-", { 1000, kMax } },
        { "-", { 0, kMax } },
        { "0-18446744073709551615", { 0, kMax } },
        { "4E", {} },
        { "4E,5", { 5, 5 } },
        { "1;2;3", { 1, 3 } },
        { "1;;3", { 1, 1, 3, 3 } },
        { "x1y0", { 10, 10 } },
        { "1 0 k", { 10'000, 10'000 } },
        { "1-2-3", { 1, 2 } },
        { "1-4k!", { 1, 4000 } },
        { "!1-5,3", { 0, 0, 3, 3, 6, kMax } },
        { "10-20,15-30,!18", { 10, 17, 19, 30 } },
        { "!18446744073709551615", { 0, kMax - 1 } },
        { "!-", {} },
        { "1-x", { 1, kMax } },
        { "1-E", {} },
        { "1k-4K", {} },
        { "18446744073709551616", {} },
        { "7,3,5,4", { 3, 5, 7, 7 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(utils::parseDataSizeList(c.text), c.expected) << "'" << c.text.toStdString() << "'";
}

} // namespace
