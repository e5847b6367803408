#include "utils/DenseIdIndex.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace {

// Ids as traces have them: dense from 0, negative markers, sparse large
// ones (a thread in the high word), and ones the flat table grows over
// after they were kept aside.
TEST(DenseIdIndexTest, EveryIdKeepsItsFirstPositionWhereverItIsKept)
{
    std::vector<std::int32_t> ids;
    for (std::int32_t id = 0; id < 3000; ++id)
        ids.push_back(id * 7 % 3001);
    ids.insert(ids.end(),
        { -1, -7, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), 1 << 30 });
    // Kept aside while the table is small, inside its range later.
    ids.insert(ids.begin(), { 5000, 9000 });

    DenseIdIndex index;
    std::unordered_map<std::int32_t, std::uint32_t> expected;
    for (const std::int32_t id : ids) {
        const auto position = static_cast<std::uint32_t>(expected.size());
        const auto [kept, added] = index.tryEmplace(id, position);
        const bool fresh = expected.emplace(id, position).second;
        EXPECT_EQ(added, fresh) << id;
        EXPECT_EQ(kept, expected.at(id)) << id;
        EXPECT_EQ(index.tryEmplace(id, 12345).first, expected.at(id)) << id;
    }
    EXPECT_EQ(index.size(), expected.size());
    for (const auto& [id, position] : expected) {
        EXPECT_EQ(index.find(id), position) << id;
        EXPECT_EQ(index.at(id), position) << id;
        EXPECT_TRUE(index.contains(id)) << id;
    }
    for (const std::int32_t unknown : { 3001, 3002, -2, 1 << 29, 4999 }) {
        EXPECT_FALSE(index.find(unknown)) << unknown;
        EXPECT_FALSE(index.contains(unknown)) << unknown;
        EXPECT_THROW(index.at(unknown), std::out_of_range) << unknown;
    }
}

} // namespace
