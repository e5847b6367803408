// The small decisions the worker's query code and the trace store rely on:
// the shared default id lists, the order of two-word keys, and how the
// string ids that stores collected end up in the attribute definitions.

#include "worker/queries/IdPairOrder.h"
#include "worker/statedb/AttributeDefinitions.h"
#include "worker/store/IdDefaults.h"

#include "utils/CompressedSet.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace {

TEST(IdListsTest, DefaultListsAreFreshCopies)
{
    std::vector<int> all = allIdList();
    const std::vector<int> again = allIdList();
    EXPECT_EQ(all, (std::vector<int> { std::numeric_limits<int>::min(), std::numeric_limits<int>::max() }));
    EXPECT_EQ(all, again);
    all.push_back(1);
    EXPECT_EQ(allIdList().size(), 2u);
    EXPECT_TRUE(CompressedSet<int>::fromTupleList(allIdList()).contains(0));

    std::vector<int> empty = emptyIdList();
    empty.push_back(3);
    EXPECT_TRUE(emptyIdList().empty());
}

TEST(IdListsTest, IdPairsOrderByTheSecondWordFirst)
{
    struct Row {
        IdPair a;
        IdPair b;
        int expected;
    };
    const std::vector<Row> rows = {
        { { 1, 0 }, { 0, 1 }, -1 },
        { { 0, 1 }, { 1, 0 }, 1 },
        { { 2, 5 }, { 3, 5 }, -1 },
        { { 4, 4 }, { 4, 4 }, 0 },
        // Unsigned: the top bit is no sign.
        { { 0, 0x80000000u }, { 0, 1 }, 1 },
        { { 0xFFFFFFFFu, 7 }, { 0, 7 }, 1 },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(compareIdPair(row.a, row.b), row.expected)
            << row.a.first << "," << row.a.second << " vs " << row.b.first << "," << row.b.second;
    }
    std::map<IdPair, int, IdPairLess> ordered { { { 9, 2 }, 0 }, { { 1, 3 }, 1 }, { { 5, 2 }, 2 } };
    std::vector<int> order;
    for (const auto& [key, value] : ordered)
        order.push_back(value);
    EXPECT_EQ(order, (std::vector<int> { 2, 0, 1 }));
}

// Collected string ids are united per attribute, whatever the order.
TEST(IdListsTest, CollectedStringIdsUniteWithWhatIsThere)
{
    AttributeDefinitions definitions;
    definitions.addValueLists({ { 5, { 1, 2, 3 } } });
    const std::unordered_map<std::int32_t, std::unordered_set<std::int32_t>> source { { 5, { 9, 7, 8 } }, { 6, {} } };
    definitions.addValueLists(source);
    EXPECT_EQ(definitions.valueList(5), (std::vector<std::int32_t> { 1, 2, 3, 7, 8, 9 }));
    EXPECT_TRUE(definitions.valueList(6).empty());
    // The source is left as it was; adding it again changes nothing.
    EXPECT_EQ(source.at(5).size(), 3u);
    definitions.addValueLists(source);
    definitions.addValueLists({});
    EXPECT_EQ(definitions.valueList(5), (std::vector<std::int32_t> { 1, 2, 3, 7, 8, 9 }));
}

} // namespace
