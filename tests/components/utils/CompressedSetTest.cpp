#include "utils/CompressedSet.h"

#include "support/StreamedIds.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QVariant>

#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

void PrintTo(const CompressedSet<int>::Range& r, std::ostream* os)
{
    *os << "[" << r.first << ", " << r.last << "]";
}

void PrintTo(const CompressedSet<location_t>::Range& r, std::ostream* os)
{
    *os << "[" << r.first << ", " << r.last << "]";
}

template <typename T> void PrintTo(const CompressedSet<T>& set, std::ostream* os)
{
    *os << "{";
    for (const auto& r : set.ranges())
        *os << " [" << r.first << ", " << r.last << "]";
    *os << " }";
}

namespace {

using testsupport::streamedIds;

using IntSet = CompressedSet<int>;
using LocSet = CompressedSet<location_t>;
using IntRanges = std::vector<IntSet::Range>;
using LocRanges = std::vector<LocSet::Range>;

constexpr int kIntMin = std::numeric_limits<int>::min();
constexpr int kIntMax = std::numeric_limits<int>::max();
constexpr location_t kLocMax = std::numeric_limits<location_t>::max();

template <typename T> std::vector<typename CompressedSet<T>::Range> rangesOf(const CompressedSet<T>& set)
{
    return set.ranges();
}

// Builds a set through the checked peer path, so that test inputs are
// themselves held to the normal form.
IntSet intSet(IntRanges ranges)
{
    return IntSet::fromRanges(std::move(ranges));
}
LocSet locSet(LocRanges ranges)
{
    return LocSet::fromRanges(std::move(ranges));
}

template <typename F> std::string thrownMessage(F&& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// --- Construction -----------------------------------------------------------

struct IntTupleCase {
    std::vector<int> list;
    IntRanges expected;
};

TEST(CompressedSetConstruction, FromTupleListJoinsOverlappingAndTouchingPairs)
{
    const std::vector<IntTupleCase> cases = {
        { {}, {} },
        { { 1, 1, 1, 5 }, { { 1, 5 } } },
        { { 1, 3, 4, 6 }, { { 1, 6 } } },
        { { 1, 3, 5, 6 }, { { 1, 3 }, { 5, 6 } } },
        { { 1, 3, 3, 3, 3, 9 }, { { 1, 9 } } },
        { { kIntMin, kIntMax }, { { kIntMin, kIntMax } } },
        { { kIntMin, kIntMin, kIntMin + 1, kIntMin + 1 }, { { kIntMin, kIntMin + 1 } } },
        { { kIntMax - 1, kIntMax - 1, kIntMax, kIntMax }, { { kIntMax - 1, kIntMax } } },
        { { kIntMax, kIntMax, kIntMax, kIntMax }, { { kIntMax, kIntMax } } },
        { { -5, -1, 0, 4 }, { { -5, 4 } } },
    };
    for (const auto& c : cases) {
        const IntSet set = IntSet::fromTupleList(c.list);
        EXPECT_EQ(set.ranges(), c.expected) << ::testing::PrintToString(c.list);
        // Its own tuple list rebuilds it.
        EXPECT_EQ(IntSet::fromTupleList(set.toTupleList()), set);
    }
}

TEST(CompressedSetConstruction, FromTupleListLocationEdges)
{
    EXPECT_EQ(rangesOf(LocSet::fromTupleList({ 0, 0, 1, 1 })), (LocRanges { { 0, 1 } }));
    EXPECT_EQ(rangesOf(LocSet::fromTupleList({ 0, kLocMax })), (LocRanges { { 0, kLocMax } }));
    EXPECT_EQ(rangesOf(LocSet::fromTupleList({ kLocMax - 1, kLocMax - 1, kLocMax, kLocMax })),
        (LocRanges { { kLocMax - 1, kLocMax } }));
    EXPECT_EQ(rangesOf(LocSet::fromTupleList({ 0, 0, 2, kLocMax })), (LocRanges { { 0, 0 }, { 2, kLocMax } }));
}

TEST(CompressedSetConstruction, FromTupleListRejectsBadLists)
{
    const std::string odd = "Expected a list of even size because it contains pairs!";
    const std::string unsorted = "Tuple list must be sorted and non-overlapping!";
    const std::vector<std::pair<std::vector<int>, std::string>> cases = {
        { { 1, 2, 3 }, odd },
        { { 7 }, odd },
        { { 5, 1 }, unsorted },
        { { 1, 3, 2, 4 }, unsorted },
        { { kIntMax, kIntMin }, unsorted },
    };
    for (const auto& [list, message] : cases) {
        EXPECT_THROW(IntSet::fromTupleList(list), std::invalid_argument);
        EXPECT_EQ(thrownMessage([&] { IntSet::fromTupleList(list); }), message);
    }
    EXPECT_THROW(LocSet::fromTupleList({ kLocMax, 0 }), std::invalid_argument);
    EXPECT_THROW(LocSet::fromTupleList({ 0, 1, 2 }), std::invalid_argument);
}

TEST(CompressedSetConstruction, FromRangesJoinsTouchingRanges)
{
    const std::vector<std::pair<IntRanges, IntRanges>> cases = {
        { {}, {} },
        { { { 1, 3 }, { 4, 6 } }, { { 1, 6 } } },
        { { { 1, 1 }, { 2, 2 }, { 3, 3 }, { 5, 5 } }, { { 1, 3 }, { 5, 5 } } },
        { { { kIntMin, -1 }, { 0, kIntMax } }, { { kIntMin, kIntMax } } },
        { { { kIntMax - 1, kIntMax - 1 }, { kIntMax, kIntMax } }, { { kIntMax - 1, kIntMax } } },
        { { { 1, 3 }, { 5, 6 } }, { { 1, 3 }, { 5, 6 } } },
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(intSet(input).ranges(), expected);

    EXPECT_EQ(rangesOf(locSet({ { 0, 9 }, { 10, kLocMax } })), (LocRanges { { 0, kLocMax } }));
    EXPECT_EQ(rangesOf(locSet({ { 0, 0 }, { kLocMax, kLocMax } })), (LocRanges { { 0, 0 }, { kLocMax, kLocMax } }));
}

TEST(CompressedSetConstruction, FromRangesRejectsWhatNoNormalFormAllows)
{
    const std::vector<IntRanges> cases = {
        { { 3, 1 } }, // reversed
        { { 1, 3 }, { 9, 7 } }, // reversed later on
        { { 5, 6 }, { 1, 2 } }, // unsorted
        { { 1, 5 }, { 3, 8 } }, // overlapping
        { { 1, 3 }, { 3, 5 } }, // sharing an end
        { { 1, 3 }, { 1, 3 } }, // repeated
        { { kIntMin, kIntMax }, { kIntMax, kIntMax } },
    };
    for (const auto& input : cases)
        EXPECT_THROW(intSet(input), std::invalid_argument) << ::testing::PrintToString(input.size());
    EXPECT_THROW(locSet({ { kLocMax, 0 } }), std::invalid_argument);
    EXPECT_THROW(locSet({ { 0, kLocMax }, { kLocMax, kLocMax } }), std::invalid_argument);
}

TEST(CompressedSetConstruction, FromValuesSortsDeduplicatesAndTakesTheVector)
{
    std::vector<int> values { 7, 3, 4, 3, 5 };
    const IntSet set = IntSet::fromValues(std::move(values));
    EXPECT_EQ(set.ranges(), (IntRanges { { 3, 5 }, { 7, 7 } }));
    EXPECT_TRUE(values.empty()); // NOLINT(bugprone-use-after-move): callers rely on it

    EXPECT_TRUE(IntSet::fromValues({}).isEmpty());
    EXPECT_EQ(IntSet::fromValues({ kIntMax, kIntMin, kIntMax - 1, kIntMin + 1, 0 }).ranges(),
        (IntRanges { { kIntMin, kIntMin + 1 }, { 0, 0 }, { kIntMax - 1, kIntMax } }));
    EXPECT_EQ(rangesOf(LocSet::fromValues({ kLocMax, 0, kLocMax - 1, kLocMax, 2 })),
        (LocRanges { { 0, 0 }, { 2, 2 }, { kLocMax - 1, kLocMax } }));
}

TEST(CompressedSetConstruction, BoundListsAndDefaults)
{
    EXPECT_TRUE(IntSet::emptyTupleList().empty());
    EXPECT_EQ(IntSet::fullTupleList(), (std::vector<int> { kIntMin, kIntMax }));
    EXPECT_EQ(LocSet::fullTupleList(), (std::vector<location_t> { 0, kLocMax }));
    EXPECT_EQ(IntSet(), IntSet::fromTupleList(IntSet::emptyTupleList()));
    EXPECT_EQ(IntSet::full().ranges(), (IntRanges { { kIntMin, kIntMax } }));
    EXPECT_EQ(rangesOf(LocSet::full()), (LocRanges { { 0, kLocMax } }));
}

TEST(CompressedSetConstruction, CopiesAreDeepAndMovesLeaveTheSourceEmpty)
{
    IntSet a = intSet({ { 1, 3 }, { 7, 7 } });
    IntSet copy = a;
    copy.insert(5);
    EXPECT_EQ(a.ranges(), (IntRanges { { 1, 3 }, { 7, 7 } }));

    IntSet moved = std::move(a);
    EXPECT_TRUE(a.isEmpty()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(moved.ranges(), (IntRanges { { 1, 3 }, { 7, 7 } }));

    IntSet target = intSet({ { 9, 9 } });
    target = std::move(moved);
    EXPECT_TRUE(moved.isEmpty()); // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(target.ranges(), (IntRanges { { 1, 3 }, { 7, 7 } }));
}

// --- Queries ----------------------------------------------------------------

TEST(CompressedSetQueries, Contains)
{
    const IntSet set = intSet({ { kIntMin, kIntMin }, { -5, -1 }, { 4, 9 }, { kIntMax, kIntMax } });
    const std::vector<std::pair<int, bool>> cases = {
        { kIntMin, true },
        { kIntMin + 1, false },
        { -6, false },
        { -5, true },
        { -1, true },
        { 0, false },
        { 3, false },
        { 4, true },
        { 9, true },
        { 10, false },
        { kIntMax - 1, false },
        { kIntMax, true },
    };
    for (const auto& [value, member] : cases)
        EXPECT_EQ(set.contains(value), member) << value;
    EXPECT_FALSE(IntSet().contains(0));

    const LocSet loc = locSet({ { 0, 0 }, { kLocMax, kLocMax } });
    EXPECT_TRUE(loc.contains(0));
    EXPECT_FALSE(loc.contains(1));
    EXPECT_FALSE(loc.contains(kLocMax - 1));
    EXPECT_TRUE(loc.contains(kLocMax));
}

TEST(CompressedSetQueries, SizeCountsIn64BitsAndSaturates)
{
    EXPECT_EQ(IntSet().size(), 0u);
    EXPECT_EQ(intSet({ { 1, 3 }, { 7, 7 } }).size(), 4u);
    EXPECT_EQ(IntSet::full().size(), 4294967296u);
    EXPECT_EQ(intSet({ { kIntMin, -1 } }).size(), 2147483648u);
    EXPECT_EQ(intSet({ { kIntMin, kIntMin }, { kIntMax, kIntMax } }).size(), 2u);

    EXPECT_EQ(LocSet().size(), 0u);
    // 2^64 ids do not fit: the count saturates and never wraps to 0.
    EXPECT_EQ(LocSet::full().size(), kLocMax);
    EXPECT_EQ(locSet({ { 0, kLocMax - 1 } }).size(), kLocMax);
    EXPECT_EQ(locSet({ { 1, kLocMax } }).size(), kLocMax);
    EXPECT_EQ(locSet({ { 0, 0 }, { 2, kLocMax } }).size(), kLocMax);
    EXPECT_EQ(locSet({ { 0, 0 }, { 3, kLocMax } }).size(), kLocMax - 1);
}

TEST(CompressedSetQueries, FirstAndLast)
{
    const IntSet set = intSet({ { -5, -1 }, { 4, 9 } });
    EXPECT_EQ(set.first(), -5);
    EXPECT_EQ(set.last(), 9);
    EXPECT_EQ(IntSet::full().first(), kIntMin);
    EXPECT_EQ(IntSet::full().last(), kIntMax);
    EXPECT_THROW(IntSet().first(), std::out_of_range);
    EXPECT_THROW(IntSet().last(), std::out_of_range);
    EXPECT_EQ(thrownMessage([] { IntSet().first(); }), "Cannot return first element of empty set!");
    EXPECT_EQ(thrownMessage([] { IntSet().last(); }), "Cannot return last element of empty set!");
}

TEST(CompressedSetQueries, ExpandListsEveryMemberUpToTheDomainEnd)
{
    EXPECT_TRUE(IntSet().expand().empty());
    EXPECT_EQ(intSet({ { 1, 3 }, { kIntMax - 2, kIntMax } }).expand(),
        (std::vector<int> { 1, 2, 3, kIntMax - 2, kIntMax - 1, kIntMax }));
    EXPECT_EQ(
        intSet({ { kIntMin, kIntMin + 1 }, { -1, 0 } }).expand(), (std::vector<int> { kIntMin, kIntMin + 1, -1, 0 }));
    EXPECT_EQ(locSet({ { kLocMax - 1, kLocMax } }).expand(), (std::vector<location_t> { kLocMax - 1, kLocMax }));
}

TEST(CompressedSetQueries, ExpandRefusesHugeSetsBeforeAllocating)
{
    const std::string message = "Will not expand potentially huge range to avoid memory exhaustion!";
    const std::vector<IntSet> huge = {
        IntSet::full(),
        intSet({ { 0, 1'000'000'000 } }), // one more than the limit
        intSet({ { 0, 499'999'999 }, { 600'000'000, 1'100'000'000 } }),
    };
    for (const IntSet& set : huge) {
        const IntSet before = set;
        EXPECT_THROW(set.expand(), std::runtime_error);
        EXPECT_EQ(thrownMessage([&] { set.expand(); }), message);
        EXPECT_EQ(set, before);
    }
    EXPECT_THROW(LocSet::full().expand(), std::runtime_error);
    EXPECT_THROW(locSet({ { 0, 1'000'000'000 } }).expand(), std::runtime_error);
}

// --- Comparison -------------------------------------------------------------

TEST(CompressedSetComparison, EqualityIsSetEquality)
{
    EXPECT_EQ(IntSet::fromValues({ 1, 2, 3 }), intSet({ { 1, 3 } }));
    EXPECT_NE(intSet({ { 1, 3 } }), intSet({ { 1, 2 } }));
    EXPECT_NE(intSet({ { 1, 3 } }), intSet({ { 1, 3 }, { 5, 5 } }));
    EXPECT_EQ(IntSet(), IntSet());
    EXPECT_EQ(LocSet::full(), locSet({ { 0, 9 }, { 10, kLocMax } }));
}

TEST(CompressedSetComparison, OrderBySizeThenByMembers)
{
    struct Case {
        IntSet a;
        IntSet b;
        bool less;
    };
    const std::vector<Case> cases = {
        { IntSet::fromValues({ 5 }), IntSet::fromValues({ 1, 2 }), true },
        { IntSet::fromValues({ 1, 2 }), IntSet::fromValues({ 5 }), false },
        { IntSet::fromValues({ 1, 2 }), IntSet::fromValues({ 1, 3 }), true },
        { IntSet::fromValues({ 1, 3 }), IntSet::fromValues({ 1, 2 }), false },
        { IntSet::fromValues({ 1, 2 }), IntSet::fromValues({ 1, 2 }), false },
        { IntSet(), IntSet(), false },
        { IntSet(), IntSet::fromValues({ kIntMin }), true },
        { IntSet::fromValues({ kIntMin }), IntSet::fromValues({ kIntMax }), true },
        // Equal sizes, the difference deep inside a run.
        { intSet({ { 0, 9 }, { 20, 20 } }), intSet({ { 0, 5 }, { 7, 11 } }), true },
        { intSet({ { 0, 5 }, { 7, 11 } }), intSet({ { 0, 9 }, { 20, 20 } }), false },
        { intSet({ { 0, 2 }, { 4, 6 } }), intSet({ { 0, 3 }, { 5, 6 } }), false },
        { intSet({ { 0, 3 }, { 5, 6 } }), intSet({ { 0, 2 }, { 4, 6 } }), true },
        // Beyond the expand limit: still ordered, nothing thrown.
        { intSet({ { kIntMin, kIntMax - 1 } }), intSet({ { kIntMin + 1, kIntMax } }), true },
        { intSet({ { kIntMin + 1, kIntMax } }), intSet({ { kIntMin, kIntMax - 1 } }), false },
        { IntSet::full(), IntSet::full(), false },
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(cases[i].a < cases[i].b, cases[i].less) << "case " << i;

    EXPECT_TRUE(locSet({ { 0, kLocMax - 1 } }) < locSet({ { 1, kLocMax } }));
    EXPECT_FALSE(LocSet::full() < LocSet::full());
}

// --- Modification -----------------------------------------------------------

struct IntInsertCase {
    IntRanges set;
    IntRanges run;
    IntRanges expected;
};

TEST(CompressedSetModification, InsertRunsAtEveryPosition)
{
    const std::vector<IntInsertCase> cases = {
        { { { 1, 5 } }, { { 6, 6 } }, { { 1, 6 } } },
        { { { 1, 5 } }, { { 7, 7 } }, { { 1, 5 }, { 7, 7 } } },
        { { { 1, 5 } }, { { 3, 3 } }, { { 1, 5 } } },
        { { { 1, 5 } }, { { 0, 0 } }, { { 0, 5 } } },
        { { { 1, 5 } }, { { 5, 9 } }, { { 1, 9 } } },
        { { { 2, 4 }, { 8, 9 } }, { { 0, 0 } }, { { 0, 0 }, { 2, 4 }, { 8, 9 } } },
        { { { 2, 4 }, { 8, 9 } }, { { 3, 8 } }, { { 2, 9 } } },
        { { { 2, 4 }, { 8, 9 } }, { { 6, 6 } }, { { 2, 4 }, { 6, 6 }, { 8, 9 } } },
        { { { 2, 4 }, { 8, 9 } }, { { 5, 7 } }, { { 2, 9 } } },
        { { { 2, 4 }, { 8, 9 } }, { { 0, 20 } }, { { 0, 20 } } },
        { { { 2, 4 }, { 8, 9 } }, { { 0, 0 }, { 6, 6 }, { 11, 12 } },
            { { 0, 0 }, { 2, 4 }, { 6, 6 }, { 8, 9 }, { 11, 12 } } },
        { { { 2, 4 }, { 8, 9 } }, { { 8, 8 }, { 10, 10 } }, { { 2, 4 }, { 8, 10 } } },
        { { { 2, 4 }, { 8, 9 } }, { { 2, 2 }, { 5, 5 }, { 7, 7 } }, { { 2, 5 }, { 7, 9 } } },
        { { { 2, 4 }, { 8, 9 } }, { { 5, 5 }, { 6, 7 } }, { { 2, 9 } } },
        { {}, { { 1, 2 }, { 4, 4 } }, { { 1, 2 }, { 4, 4 } } },
        { { { 1, 2 } }, {}, { { 1, 2 } } },
        // Domain ends: nothing past the maximum, nothing below the minimum.
        { { { kIntMax - 1, kIntMax - 1 } }, { { kIntMax, kIntMax } }, { { kIntMax - 1, kIntMax } } },
        { { { kIntMax, kIntMax } }, { { kIntMax, kIntMax } }, { { kIntMax, kIntMax } } },
        { { { kIntMax, kIntMax } }, { { kIntMax - 1, kIntMax - 1 } }, { { kIntMax - 1, kIntMax } } },
        { { { kIntMax, kIntMax } }, { { kIntMin, kIntMin } }, { { kIntMin, kIntMin }, { kIntMax, kIntMax } } },
        { { { kIntMin + 1, 0 } }, { { kIntMin, kIntMin } }, { { kIntMin, 0 } } },
        { { { kIntMin, kIntMin } }, { { kIntMax, kIntMax } }, { { kIntMin, kIntMin }, { kIntMax, kIntMax } } },
        { { { kIntMin, -1 } }, { { 0, kIntMax } }, { { kIntMin, kIntMax } } },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        IntSet set = intSet(cases[i].set);
        set.insert(std::span<const IntSet::Range>(cases[i].run));
        EXPECT_EQ(set.ranges(), cases[i].expected) << "run form, case " << i;

        IntSet viaSet = intSet(cases[i].set);
        viaSet.insert(intSet(cases[i].run));
        EXPECT_EQ(viaSet.ranges(), cases[i].expected) << "set form, case " << i;
        EXPECT_EQ(IntSet::unite(intSet(cases[i].set), intSet(cases[i].run)).ranges(), cases[i].expected);
        EXPECT_EQ(IntSet::unite(intSet(cases[i].run), intSet(cases[i].set)).ranges(), cases[i].expected);
    }
}

TEST(CompressedSetModification, InsertAtTheLocationDomainEnds)
{
    LocSet set = locSet({ { kLocMax - 1, kLocMax - 1 } });
    set.insert(kLocMax);
    EXPECT_EQ(rangesOf(set), (LocRanges { { kLocMax - 1, kLocMax } }));
    set.insert(0);
    EXPECT_EQ(rangesOf(set), (LocRanges { { 0, 0 }, { kLocMax - 1, kLocMax } }));
    set.insert(locSet({ { 1, kLocMax - 2 } }));
    EXPECT_EQ(set, LocSet::full());
    set.insert(kLocMax);
    EXPECT_EQ(set, LocSet::full());
}

TEST(CompressedSetModification, InsertSingleIdsInAnyOrder)
{
    IntSet set;
    for (int v : { 5, 1, 3, 2, 4, 9, 7, 8, 6, 6, 0 })
        set.insert(v);
    EXPECT_EQ(set.ranges(), (IntRanges { { 0, 9 } }));
}

TEST(CompressedSetModification, InsertRunTakenFromTheSameSet)
{
    IntSet set = intSet({ { 1, 2 }, { 5, 6 } });
    set.insert(std::span<const IntSet::Range>(set.ranges()));
    EXPECT_EQ(set.ranges(), (IntRanges { { 1, 2 }, { 5, 6 } }));
    set.insert(set);
    EXPECT_EQ(set.ranges(), (IntRanges { { 1, 2 }, { 5, 6 } }));
}

TEST(CompressedSetModification, InsertRejectsReversedOrUnsortedRuns)
{
    IntSet set = intSet({ { 1, 2 } });
    const IntRanges reversed = { { 5, 3 } };
    const IntRanges unsorted = { { 7, 8 }, { 4, 4 } };
    EXPECT_THROW(set.insert(std::span<const IntSet::Range>(reversed)), std::invalid_argument);
    EXPECT_THROW(set.insert(std::span<const IntSet::Range>(unsorted)), std::invalid_argument);
    EXPECT_EQ(set.ranges(), (IntRanges { { 1, 2 } }));
}

TEST(CompressedSetModification, AssignReplacesTheContents)
{
    IntSet set = intSet({ { 1, 5 }, { 9, 12 } });
    set.assign(kIntMax);
    EXPECT_EQ(set.ranges(), (IntRanges { { kIntMax, kIntMax } }));
}

struct IntComplementCase {
    IntRanges set;
    IntRanges expected;
};

TEST(CompressedSetModification, ComplementOfIntSets)
{
    const std::vector<IntComplementCase> cases = {
        { {}, { { kIntMin, kIntMax } } },
        { { { kIntMin, kIntMax } }, {} },
        { { { kIntMin, 5 } }, { { 6, kIntMax } } },
        { { { 6, kIntMax } }, { { kIntMin, 5 } } },
        { { { 3, 5 }, { 9, 9 } }, { { kIntMin, 2 }, { 6, 8 }, { 10, kIntMax } } },
        { { { kIntMin, kIntMin }, { kIntMax, kIntMax } }, { { kIntMin + 1, kIntMax - 1 } } },
        { { { kIntMin + 1, kIntMax - 1 } }, { { kIntMin, kIntMin }, { kIntMax, kIntMax } } },
        { { { kIntMin, -1 }, { 1, kIntMax } }, { { 0, 0 } } },
    };
    for (const auto& c : cases) {
        const IntSet set = intSet(c.set);
        EXPECT_EQ(set.complement().ranges(), c.expected);
        EXPECT_EQ(set.complement().complement(), set);
        IntSet inverted = set;
        inverted.invert();
        EXPECT_EQ(inverted.ranges(), c.expected);
    }
}

TEST(CompressedSetModification, ComplementOfLocationSets)
{
    EXPECT_EQ(LocSet().complement(), LocSet::full());
    EXPECT_TRUE(LocSet::full().complement().isEmpty());
    EXPECT_EQ(rangesOf(locSet({ { 0, 5 } }).complement()), (LocRanges { { 6, kLocMax } }));
    EXPECT_EQ(rangesOf(locSet({ { 0, 0 }, { kLocMax, kLocMax } }).complement()), (LocRanges { { 1, kLocMax - 1 } }));
    EXPECT_EQ(rangesOf(locSet({ { 1, kLocMax - 1 } }).complement()), (LocRanges { { 0, 0 }, { kLocMax, kLocMax } }));
}

struct IntBinaryCase {
    IntRanges a;
    IntRanges b;
    IntRanges expected;
};

TEST(CompressedSetModification, Intersection)
{
    const std::vector<IntBinaryCase> cases = {
        { { { 1, 10 } }, { { 5, 20 } }, { { 5, 10 } } },
        { { { 1, 10 } }, { { 7, 7 } }, { { 7, 7 } } },
        { { { 1, 10 } }, { { 11, 11 } }, {} },
        { { { kIntMax, kIntMax } }, { { kIntMin, kIntMax } }, { { kIntMax, kIntMax } } },
        { { { 1, 3 }, { 6, 9 } }, { { 2, 7 } }, { { 2, 3 }, { 6, 7 } } },
        { { { 1, 3 }, { 6, 9 } }, { { 4, 5 }, { 10, 12 } }, {} },
        { { { 1, 3 }, { 6, 9 }, { 12, 15 } }, { { 0, 1 }, { 3, 6 }, { 9, 12 } },
            { { 1, 1 }, { 3, 3 }, { 6, 6 }, { 9, 9 }, { 12, 12 } } },
        { {}, { { kIntMin, kIntMax } }, {} },
        { { { kIntMin, kIntMax } }, { { kIntMin, -7 }, { 4, kIntMax } }, { { kIntMin, -7 }, { 4, kIntMax } } },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const IntSet a = intSet(cases[i].a);
        const IntSet b = intSet(cases[i].b);
        EXPECT_EQ(IntSet::intersection(a, b).ranges(), cases[i].expected) << "case " << i;
        EXPECT_EQ(IntSet::intersection(b, a).ranges(), cases[i].expected) << "case " << i;
        IntSet inPlace = a;
        inPlace.intersect(b);
        EXPECT_EQ(inPlace.ranges(), cases[i].expected) << "case " << i;
    }
}

TEST(CompressedSetModification, Difference)
{
    const std::vector<IntBinaryCase> cases = {
        { { { 1, 10 } }, { { 4, 6 } }, { { 1, 3 }, { 7, 10 } } },
        { { { 1, 10 } }, { { 1, 10 } }, {} },
        { { { 1, 10 } }, { { 0, 1 }, { 10, 11 } }, { { 2, 9 } } },
        { { { 1, 10 } }, {}, { { 1, 10 } } },
        { {}, { { 1, 10 } }, {} },
        { { { kIntMin, kIntMax } }, { { 0, 0 } }, { { kIntMin, -1 }, { 1, kIntMax } } },
        { { { kIntMin, kIntMax } }, { { kIntMin, kIntMin }, { kIntMax, kIntMax } }, { { kIntMin + 1, kIntMax - 1 } } },
        { { { 1, 3 }, { 6, 9 } }, { { 3, 6 } }, { { 1, 2 }, { 7, 9 } } },
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        IntSet set = intSet(cases[i].a);
        set.difference(intSet(cases[i].b));
        EXPECT_EQ(set.ranges(), cases[i].expected) << "case " << i;
    }

    LocSet loc = LocSet::full();
    loc.difference(locSet({ { 0, 0 }, { kLocMax, kLocMax } }));
    EXPECT_EQ(rangesOf(loc), (LocRanges { { 1, kLocMax - 1 } }));
    loc.difference(loc);
    EXPECT_TRUE(loc.isEmpty());
}

// --- Against a plain std::set, at both ends of both domains -------------------

template <typename T> class CompressedSetModel : public ::testing::Test {
};
using Domains = ::testing::Types<int, location_t>;
TYPED_TEST_SUITE(CompressedSetModel, Domains);

TYPED_TEST(CompressedSetModel, AgreesWithAPlainSet)
{
    using T = TypeParam;
    using Set = CompressedSet<T>;
    constexpr T lo = std::numeric_limits<T>::min();
    constexpr T hi = std::numeric_limits<T>::max();
    // Ids near both domain ends; contains() checks everything in this window.
    std::vector<T> universe;
    for (T k = 0; k < 24; ++k) {
        universe.push_back(static_cast<T>(lo + k));
        universe.push_back(static_cast<T>(hi - k));
    }
    std::mt19937 random(20240611);
    auto randomSet = [&](std::set<T>& model) {
        Set set;
        const int count = std::uniform_int_distribution<int>(0, 30)(random);
        for (int i = 0; i < count; ++i) {
            const T v = universe[std::uniform_int_distribution<std::size_t>(0, universe.size() - 1)(random)];
            model.insert(v);
            set.insert(v);
        }
        return set;
    };
    auto check = [&](const Set& set, const std::set<T>& model, const char* what) {
        for (T v : universe)
            ASSERT_EQ(set.contains(v), model.count(v) == 1) << what << " " << v;
        ASSERT_EQ(set.size(), model.size()) << what;
        ASSERT_EQ(set.expand(), std::vector<T>(model.begin(), model.end())) << what;
        // Normal form: rebuilt through the checked path unchanged.
        ASSERT_EQ(Set::fromRanges(set.ranges()), set) << what;
    };

    for (int round = 0; round < 300; ++round) {
        std::set<T> modelA;
        std::set<T> modelB;
        const Set a = randomSet(modelA);
        const Set b = randomSet(modelB);
        check(a, modelA, "a");
        ASSERT_EQ(a, Set::fromValues(std::vector<T>(modelA.begin(), modelA.end())));

        std::set<T> both;
        std::set<T> either = modelA;
        std::set<T> onlyA;
        for (T v : modelA)
            (modelB.count(v) ? both : onlyA).insert(v);
        either.insert(modelB.begin(), modelB.end());
        check(Set::intersection(a, b), both, "intersection");
        check(Set::unite(a, b), either, "union");
        Set diff = a;
        diff.difference(b);
        check(diff, onlyA, "difference");

        // Ordering: by size, then by the members in ascending order.
        const std::vector<T> membersA(modelA.begin(), modelA.end());
        const std::vector<T> membersB(modelB.begin(), modelB.end());
        const bool expectedLess
            = membersA.size() != membersB.size() ? membersA.size() < membersB.size() : membersA < membersB;
        ASSERT_EQ(a < b, expectedLess);

        // The complement holds the window's other ids and everything between.
        const Set complement = a.complement();
        for (T v : universe)
            ASSERT_NE(complement.contains(v), a.contains(v));
        ASSERT_EQ(Set::intersection(a, complement), Set());
        ASSERT_EQ(Set::unite(a, complement), Set::full());
    }
}

// --- Stored id sets of older settings -------------------------------------

TEST(CompressedSetFromByteArray, ReadsTheStreamedBoundList)
{
    const int lowest = std::numeric_limits<int>::min();
    const int highest = std::numeric_limits<int>::max();
    struct Row {
        const char* what;
        QByteArray bytes;
        IntSet expected;
    };
    const QByteArray pairs = streamedIds({ 1, 3, 7, 7 });
    const std::vector<Row> rows {
        { "two ranges", pairs, intSet({ { 1, 3 }, { 7, 7 } }) },
        { "touching ranges join", streamedIds({ 1, 3, 4, 6 }), intSet({ { 1, 6 } }) },
        { "every id stays one range", streamedIds({ lowest, highest }), IntSet::full() },
        { "empty list", streamedIds({}), IntSet() },
        { "no bytes", QByteArray(), IntSet() },
        { "ends inside a value", pairs.left(pairs.size() - 2), IntSet() },
        // A count far beyond the bytes neither allocates for it nor reads on.
        { "count beyond the bytes", QByteArray::fromHex("7fffffff00000001"), IntSet() },
    };
    for (const Row& row : rows)
        EXPECT_EQ(IntSet::fromByteArray(row.bytes), row.expected) << row.what;
}

TEST(CompressedSetFromByteArray, RefusesBoundListsThatAreNoRanges)
{
    EXPECT_THROW(IntSet::fromByteArray(streamedIds({ 1, 3, 5 })), std::invalid_argument);
    EXPECT_THROW(IntSet::fromByteArray(streamedIds({ 5, 7, 1, 2 })), std::invalid_argument);
}

// --- Qt meta-type ----------------------------------------------------------

TEST(CompressedSetMetaType, RegisteredByNameAndComparable)
{
    utils::registerCompressedSetMetaTypes();
    const QMetaType type = QMetaType::fromName("CompressedSet<int>");
    ASSERT_TRUE(type.isValid());
    EXPECT_EQ(type, QMetaType::fromType<IntSet>());
    EXPECT_TRUE(QMetaType::fromName("CompressedSet<location_t>").isValid());

    // Default construction gives the empty set.
    const QVariant empty(type);
    EXPECT_EQ(empty.value<IntSet>(), IntSet());

    const IntSet set = intSet({ { 1, 3 }, { 7, 7 } });
    const QVariant a = QVariant::fromValue(set);
    EXPECT_EQ(a.value<IntSet>(), set);
    EXPECT_TRUE(a == QVariant::fromValue(IntSet::fromValues({ 1, 2, 3, 7 })));
    EXPECT_FALSE(a == QVariant::fromValue(IntSet::fromValues({ 1, 2, 3 })));

    const QVariant loc = QVariant::fromValue(LocSet::full());
    EXPECT_EQ(loc.value<LocSet>(), LocSet::full());
}

} // namespace
