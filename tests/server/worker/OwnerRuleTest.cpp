#include "worker/store/OwnerRule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <vector>

namespace {

// Reference values computed apart from the code under test.
TEST(OwnerRuleTest, HashesAndScalesAsTheRuleSays)
{
    struct Row {
        std::uint32_t id;
        std::uint32_t hash;
        std::uint32_t ownerOf4;
        std::uint32_t ownerOf2;
    };
    const std::vector<Row> rows = {
        { 0u, 0x6b4ed927u, 1, 0 },
        { 1u, 0xb48681b6u, 2, 1 },
        { 0xffffffffu, 0xfe64c182u, 3, 1 },
        { 1000u, 0xa56120d8u, 2, 1 },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(OwnerRule::jenkinsHash(row.id), row.hash);
        EXPECT_EQ(OwnerRule::scale(row.hash, 4), row.ownerOf4);
        EXPECT_EQ(OwnerRule::scale(row.hash, 2), row.ownerOf2);
        EXPECT_EQ(OwnerRule::scale(row.hash, 1), 0u);
    }
    // A 32-bit location id is hashed as its unsigned bits: -1 as 0xffffffff.
    EXPECT_EQ(OwnerRule::hashId(-1), 0xfe64c182u);
    EXPECT_EQ(OwnerRule::hashId(0xffffffffLL), 0xfe64c182u);
    // The largest hash still lands below the count.
    EXPECT_EQ(OwnerRule::scale(0xffffffffu, 7), 6u);
    EXPECT_EQ(OwnerRule::scale(0xffffffffu, 0), 0u);
}

TEST(OwnerRuleTest, WideIdsThatDifferOnlyAboveBit31Spread)
{
    std::set<std::uint32_t> hashes;
    for (std::int64_t k = 1; k <= 64; ++k)
        hashes.insert(OwnerRule::hashId(k << 32));
    // Truncating to 32 bits would give all of them one hash.
    EXPECT_EQ(hashes.size(), 64u);
}

TEST(OwnerRuleTest, ALocationKeepsItsFirstKey)
{
    OwnerRule rule;
    EXPECT_TRUE(rule.setKey(5, 100));
    EXPECT_TRUE(rule.setKey(5, 100));
    EXPECT_FALSE(rule.setKey(5, 101));
    EXPECT_EQ(rule.keyOf(5), 100);
    EXPECT_EQ(rule.keyOf(6), 6);
    // Keys are not looked up again: a key that equals a keyed location id
    // does not chain.
    EXPECT_TRUE(rule.setKey(100, 7));
    EXPECT_EQ(rule.keyOf(5), 100);
    EXPECT_EQ(rule.size(), 2u);
}

struct Location {
    std::int64_t id;
    std::int64_t group;
};

// Processes k with threads t, ids k << 32 | t as a raw trace numbers them,
// grouped by process.
std::vector<Location> sparseLocations()
{
    std::vector<Location> locations;
    for (std::int64_t k = 0; k < 48; ++k) {
        for (std::int64_t t = 0; t < 3; ++t)
            locations.push_back({ (k << 32) | t, 1000 + k });
    }
    return locations;
}

OwnerRule fill(std::vector<Location> locations, unsigned seed)
{
    // Each worker may meet the definitions in its own order.
    std::mt19937 random(seed);
    std::shuffle(locations.begin(), locations.end(), random);
    OwnerRule rule;
    for (const Location& location : locations)
        rule.setKey(location.id, location.group);
    return rule;
}

class OwnerRuleWorkersTest : public testing::TestWithParam<std::uint32_t> { };

TEST_P(OwnerRuleWorkersTest, EveryLocationHasOneOwnerAgreedByEveryWorker)
{
    const std::uint32_t workers = GetParam();
    const std::vector<Location> locations = sparseLocations();
    std::vector<OwnerRule> rules;
    for (std::uint32_t worker = 0; worker < workers; ++worker)
        rules.push_back(fill(locations, 17 + worker));

    std::map<std::int64_t, std::uint32_t> groupOwner;
    std::set<std::uint32_t> used;
    for (const Location& location : locations) {
        const std::uint32_t owner = rules[0].ownerOf(location.id, workers);
        ASSERT_LT(owner, workers);
        // Every worker's own table gives the same owner ...
        for (const OwnerRule& rule : rules)
            ASSERT_EQ(rule.ownerOf(location.id, workers), owner) << location.id;
        // ... and so does every location of the group.
        const auto [entry, inserted] = groupOwner.try_emplace(location.group, owner);
        ASSERT_EQ(entry->second, owner) << location.id;
        used.insert(owner);
    }
    for (const OwnerRule& rule : rules)
        EXPECT_EQ(rule.fingerprint(), rules[0].fingerprint());

    // Exactly one owner per location: counting each location under its owner
    // covers all of them once.
    std::map<std::uint32_t, std::size_t> perWorker;
    for (const Location& location : locations)
        ++perWorker[rules[0].ownerOf(location.id, workers)];
    std::size_t total = 0;
    for (const auto& [worker, count] : perWorker)
        total += count;
    EXPECT_EQ(total, locations.size());
    // 48 groups spread over the workers: every worker gets some.
    EXPECT_EQ(used.size(), workers);
}

TEST_P(OwnerRuleWorkersTest, UnkeyedSparseIdsSpreadToo)
{
    const std::uint32_t workers = GetParam();
    OwnerRule rule;
    std::set<std::uint32_t> used;
    for (std::int64_t k = 0; k < 48; ++k)
        used.insert(rule.ownerOf(k << 32, workers));
    EXPECT_EQ(used.size(), workers);
}

INSTANTIATE_TEST_SUITE_P(Workers, OwnerRuleWorkersTest, testing::Values(1u, 2u, 4u));

TEST(OwnerRuleTest, FingerprintTellsDifferentTablesApart)
{
    OwnerRule a;
    OwnerRule b;
    a.setKey(1, 10);
    a.setKey(2, 10);
    b.setKey(1, 10);
    b.setKey(2, 11);
    EXPECT_NE(a.fingerprint(), b.fingerprint());
}

} // namespace
