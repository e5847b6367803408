#include "shared/NumberList.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using Set = CompressedSet<int>;

Set ranges(std::vector<int> bounds)
{
    return Set::fromTupleList(bounds);
}

TEST(NumberListTest, ItemsAddAndRemoveFromLeftToRight)
{
    const Set domain = ranges({ 0, 100 });
    struct Case {
        const char* text;
        Set expected;
    };
    const Case cases[] = {
        { "", Set() }, { "   ", Set() }, { ";;!,", Set() }, // separators and "!" only
        { "5", ranges({ 0, 4, 6, 100 }) }, // plain items exclude
        { "!5", ranges({ 5, 5 }) }, // "!" items include
        { "!!5", ranges({ 0, 4, 6, 100 }) }, // an even count excludes
        { "!!!5", ranges({ 5, 5 }) }, { "5!", ranges({ 5, 5 }) }, // "!" anywhere in the item
        { "3-7", ranges({ 0, 2, 8, 100 }) }, { "7-3", ranges({ 0, 2, 8, 100 }) }, { "3 - 7", ranges({ 0, 2, 8, 100 }) },
        { "!1-10;4", ranges({ 1, 3, 5, 10 }) }, { "4;!1-10", ranges({ 0, 100 }) }, // the later inclusion wins
        { "!1-10,!20-30;25;!27", ranges({ 1, 10, 20, 24, 26, 30 }) },
        { "!1-10;!5-20", ranges({ 1, 20 }) }, // overlapping inclusions join
        { "1-10;5-20", ranges({ 0, 0, 21, 100 }) },
        { "1 2", ranges({ 0, 11, 13, 100 }) }, // digits join across dropped characters
        { "!1a2", ranges({ 12, 12 }) }, { "5-", ranges({ 6, 100 }) }, // an empty bound reads as 0
        { "-5", ranges({ 6, 100 }) }, { "!-", ranges({ 0, 0 }) },
        { "!1-2-3", ranges({ 1, 2 }) }, // further bounds are ignored
        { "99999999999", ranges({ 1, 100 }) }, // too large reads as 0
        { "!-5", ranges({ 0, 5 }) }, // no negative numbers: a range from 0
        { "!50-200", ranges({ 50, 100 }) }, // clipped to the domain
        { "!200", Set() }, { ";5;;", ranges({ 0, 4, 6, 100 }) }, // empty items are skipped
        { "!;5", ranges({ 0, 4, 6, 100 }) }, // a bare "!" is not the first item
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseNumberList(QString::fromUtf8(c.text), domain), c.expected) << c.text;
}

// Long ranges stay ranges: nothing is expanded to one entry per id.
TEST(NumberListTest, WholeIntRangeStaysCompressed)
{
    const Set all = Set::full();
    constexpr int lowest = std::numeric_limits<int>::min();
    constexpr int highest = std::numeric_limits<int>::max();
    EXPECT_EQ(parseNumberList("1-2000000000", all), ranges({ lowest, 0, 2000000001, highest }));
    EXPECT_EQ(parseNumberList("!0-2147483647", all), ranges({ 0, highest }));
    EXPECT_EQ(parseNumberList("!0-2147483647;2147483647", all), ranges({ 0, highest - 1 }));
    EXPECT_EQ(parseNumberList("0", all), ranges({ lowest, -1, 1, highest }));
    EXPECT_EQ(parseNumberList("2147483648", all), ranges({ lowest, -1, 1, highest })); // reads as 0
}

// A long list whose items alternate between adding and removing, as a
// stored filter from elsewhere may hold: the result is still exact.
TEST(NumberListTest, LongAlternatingList)
{
    QStringList items;
    std::vector<int> expected;
    for (int i = 0; i < 100000; ++i) {
        const int id = 2 * i;
        items << QStringLiteral("!%1-%2").arg(id).arg(id + 1) << QString::number(id + 1);
        expected.push_back(id);
        expected.push_back(id);
    }
    const Set result = parseNumberList(items.join(';'), Set::full());
    EXPECT_EQ(result, Set::fromTupleList(expected));
    EXPECT_EQ(result.ranges().size(), 100000u);
}

} // namespace
