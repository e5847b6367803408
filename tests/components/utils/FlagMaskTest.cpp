#include "utils/FlagMask.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Table = std::unordered_map<int, std::uint8_t>;

struct EncodeCase {
    const char* name;
    std::vector<int> flags;
    Table table;
    std::uint32_t mask;
    const char* error; // null when the call succeeds
};

void PrintTo(const EncodeCase& row, std::ostream* os)
{
    *os << row.name;
}

const Table ioTable { { 1, 0 }, { 3, 4 } };

class EncodeFlagsTest : public ::testing::TestWithParam<EncodeCase> { };

TEST_P(EncodeFlagsTest, Table)
{
    const EncodeCase& row = GetParam();
    if (row.error == nullptr) {
        EXPECT_EQ(utils::encodeFlags(row.flags, row.table), row.mask);
        return;
    }
    try {
        utils::encodeFlags(row.flags, row.table);
        FAIL() << "expected std::invalid_argument";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), row.error);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, EncodeFlagsTest,
    ::testing::Values(EncodeCase { "Empty", {}, ioTable, 0, nullptr },
        EncodeCase { "TwoFlags", { 3, 1 }, ioTable, 17, nullptr },
        EncodeCase { "RepeatedFlag", { 3, 3 }, ioTable, 16, nullptr },
        EncodeCase { "HighestBit", { -7 }, Table { { -7, 31 } }, 0x80000000u, nullptr },
        EncodeCase { "SharedBit", { 5, 6 }, Table { { 5, 2 }, { 6, 2 } }, 4, nullptr },
        EncodeCase { "Unknown", { 2 }, ioTable, 0, "Cannot encode the given flag 2 to a bit mask!" },
        EncodeCase {
            "UnknownNegativeAfterKnown", { 1, -12 }, ioTable, 0, "Cannot encode the given flag -12 to a bit mask!" },
        EncodeCase { "PositionBeyondMask", { 9 }, Table { { 9, 32 } }, 0,
            "The bit position 32 of flag 9 does not fit a 32-bit mask!" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
