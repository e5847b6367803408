#include "utils/Intervals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using utils::Interval;
using List = std::vector<Interval>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct AppendCase {
    const char* name;
    List before;
    double begin;
    double end;
    List after; // empty: the call throws and leaves the list unchanged
};

void PrintTo(const AppendCase& row, std::ostream* os)
{
    *os << row.name;
}

class AppendIntervalTest : public ::testing::TestWithParam<AppendCase> { };

TEST_P(AppendIntervalTest, Table)
{
    const AppendCase& row = GetParam();
    List list = row.before;
    if (row.after.empty()) {
        try {
            utils::appendInterval(list, row.begin, row.end);
            FAIL() << "expected std::invalid_argument";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(),
                "The interval to be appended must either intersect the last interval or be sorted after it!");
        }
        EXPECT_EQ(list, row.before);
    } else {
        utils::appendInterval(list, row.begin, row.end);
        EXPECT_EQ(list, row.after);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AppendIntervalTest,
    ::testing::Values(AppendCase { "IntoEmpty", {}, 3, 4, { { 3, 4 } } },
        AppendCase { "AfterLast", { { 5, 6 } }, 8, 9, { { 5, 6 }, { 8, 9 } } },
        AppendCase { "ExtendsLast", { { 1, 2 }, { 4, 6 } }, 5, 7, { { 1, 2 }, { 4, 7 } } },
        AppendCase { "TouchesLastEnd", { { 1, 2 }, { 4, 6 } }, 6, 9, { { 1, 2 }, { 4, 9 } } },
        AppendCase { "TouchesLastBegin", { { 1, 2 }, { 4, 6 } }, 3, 4, { { 1, 2 }, { 3, 6 } } },
        AppendCase { "InsideLast", { { 1, 2 }, { 4, 6 } }, 4.5, 5, { { 1, 2 }, { 4, 6 } } },
        AppendCase { "CoversAll", { { 1, 2 }, { 4, 6 } }, 0, 10, { { 0, 10 } } },
        AppendCase {
            "ReachesBackOverSome", { { 1, 2 }, { 3, 4 }, { 5, 6 }, { 8, 9 } }, 3.5, 8.5, { { 1, 2 }, { 3, 9 } } },
        AppendCase { "ReachesBackToTouching", { { 1, 2 }, { 3, 4 }, { 8, 9 } }, 2, 8, { { 1, 9 } } },
        AppendCase { "OverlapsBegin", { { 2, 4 } }, 3, 5, { { 2, 5 } } },
        AppendCase { "StartsBeforeLast", { { 2, 4 } }, 1, 5, { { 1, 5 } } },
        AppendCase { "InfiniteEnd", { { 2, 4 } }, 3, inf, { { 2, inf } } },
        AppendCase { "WhollyBefore", { { 5, 6 } }, 1, 3, {} },
        AppendCase { "BetweenEarlierOnes", { { 1, 2 }, { 4, 6 } }, 2.5, 3, {} },
        AppendCase { "NaNBegin", { { 5, 6 } }, nan, 7, {} }, AppendCase { "NaNEnd", { { 5, 6 } }, 5.5, nan, {} },
        AppendCase { "NaNIntoEmpty", {}, nan, 1, {} }),
    [](const auto& info) { return std::string(info.param.name); });

struct UniteCase {
    const char* name;
    List a;
    List b;
    List united;
};

void PrintTo(const UniteCase& row, std::ostream* os)
{
    *os << row.name;
}

class UniteIntervalsTest : public ::testing::TestWithParam<UniteCase> { };

TEST_P(UniteIntervalsTest, Table)
{
    const UniteCase& row = GetParam();
    EXPECT_EQ(utils::uniteIntervals(row.a, row.b), row.united);
}

INSTANTIATE_TEST_SUITE_P(Cases, UniteIntervalsTest,
    ::testing::Values(UniteCase { "BothEmpty", {}, {}, {} },
        UniteCase { "Interleaved", { { 1, 2 }, { 6, 8 } }, { { 3, 4 }, { 7, 10 }, { 12, 13 } },
            { { 1, 2 }, { 3, 4 }, { 6, 10 }, { 12, 13 } } },
        UniteCase { "EmptyFirstCopiesSecond", {}, { { 1, 2 }, { 3, 4 } }, { { 1, 2 }, { 3, 4 } } },
        UniteCase { "EmptySecondMergesTouching", { { 1, 2 }, { 2, 3 }, { 5, 6 } }, {}, { { 1, 3 }, { 5, 6 } } },
        UniteCase { "SecondBeforeFirst", { { 10, 11 } }, { { 1, 2 }, { 3, 4 } }, { { 1, 2 }, { 3, 4 }, { 10, 11 } } },
        UniteCase { "SecondAfterFirst", { { 1, 2 } }, { { 5, 6 }, { 7, 8 } }, { { 1, 2 }, { 5, 6 }, { 7, 8 } } },
        UniteCase { "OneSpansMany", { { 0, 100 } }, { { 1, 2 }, { 50, 60 }, { 99, 101 } }, { { 0, 101 } } },
        UniteCase { "SecondBridgesFirst", { { 1, 2 }, { 4, 5 }, { 7, 8 } }, { { 2, 7 } }, { { 1, 8 } } },
        UniteCase { "TouchingAcrossLists", { { 1, 2 }, { 5, 6 } }, { { 2, 3 }, { 4, 5 } }, { { 1, 3 }, { 4, 6 } } },
        UniteCase { "Identical", { { 1, 2 }, { 3, 4 } }, { { 1, 2 }, { 3, 4 } }, { { 1, 2 }, { 3, 4 } } }),
    [](const auto& info) { return std::string(info.param.name); });

// Reference: the normalised union of any intervals, by sorting and sweeping.
List normalise(List intervals)
{
    std::sort(intervals.begin(), intervals.end());
    List result;
    for (const Interval& interval : intervals) {
        if (!result.empty() && interval.first <= result.back().second)
            result.back().second = std::max(result.back().second, interval.second);
        else
            result.push_back(interval);
    }
    return result;
}

// Normalised random list on a small integer grid, so that touching and
// overlapping cases come up often.
List randomList(std::mt19937& random)
{
    std::uniform_int_distribution<int> count(0, 8);
    std::uniform_int_distribution<int> point(0, 40);
    std::uniform_int_distribution<int> length(0, 6);
    List raw;
    for (int i = count(random); i > 0; --i) {
        const int begin = point(random);
        raw.emplace_back(begin, begin + length(random));
    }
    return normalise(raw);
}

TEST(IntervalsTest, UniteMatchesReferenceOnRandomLists)
{
    std::mt19937 random(20240611);
    for (int round = 0; round < 5000; ++round) {
        const List a = randomList(random);
        const List b = randomList(random);
        List both = a;
        both.insert(both.end(), b.begin(), b.end());
        ASSERT_EQ(utils::uniteIntervals(a, b), normalise(both)) << "round " << round;
    }
}

TEST(IntervalsTest, AppendMatchesReferenceOnRandomLists)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> offset(-12, 6);
    std::uniform_int_distribution<int> length(0, 8);
    for (int round = 0; round < 5000; ++round) {
        List list = randomList(random);
        const double last = list.empty() ? 0 : list.back().second;
        const double begin = last + offset(random);
        const double end = begin + length(random);
        List expected = list;
        expected.emplace_back(begin, end);
        expected = normalise(expected);

        if (!list.empty() && end < list.back().first) {
            EXPECT_THROW(utils::appendInterval(list, begin, end), std::invalid_argument);
        } else {
            utils::appendInterval(list, begin, end);
            ASSERT_EQ(list, expected) << "round " << round;
        }
    }
}

} // namespace
