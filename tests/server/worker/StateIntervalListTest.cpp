// Pixel interval rows: appending, inserting and merging with their checks,
// for a plain test state, the I/O state and the state timeline's segments.

#include "serialization/StateIntervalList.h"
#include "serialization/TimelineRows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A state that records what was combined into it: "A+B", labels sorted so
// that the text does not depend on which side was folded into which.
struct Label {
    std::uint32_t start = 0;
    std::string text;

    std::uint32_t begin() const { return start; }
    void setBegin(std::uint32_t pixel) { start = pixel; }
    static Label empty(std::uint32_t pixel) { return Label { pixel, "" }; }
    void combine(const Label& other)
    {
        if (other.text.empty())
            return;
        if (text.empty()) {
            text = other.text;
            return;
        }
        std::vector<std::string> parts;
        std::istringstream in(text + "+" + other.text);
        for (std::string part; std::getline(in, part, '+');)
            parts.push_back(part);
        std::sort(parts.begin(), parts.end());
        text.clear();
        for (const std::string& part : parts)
            text += (text.empty() ? "" : "+") + part;
    }
};

using Row = std::vector<Label>;

std::string show(const Row& row, std::uint32_t end)
{
    std::ostringstream out;
    for (const Label& s : row)
        out << s.start << ':' << (s.text.empty() ? "-" : s.text) << ' ';
    out << '|' << end;
    return out.str();
}

Row row(std::initializer_list<Label> states)
{
    return Row(states);
}

std::uint32_t append(Row& r, std::uint32_t end, std::uint32_t begin, std::uint32_t stop, const char* text)
{
    return serialization::appendState(&r, end, Label { begin, text }, stop);
}

std::uint32_t insert(Row& r, std::uint32_t end, std::uint32_t begin, std::uint32_t stop, const char* text)
{
    return serialization::insertState(&r, end, Label { begin, text }, stop);
}

TEST(StateIntervalList, AppendCases)
{
    struct Case {
        Row before;
        std::uint32_t end;
        std::uint32_t begin, stop;
        std::string expected;
    };
    const std::vector<Case> cases = {
        { {}, 0, 0, 10, "0:N |10" },
        { row({ { 0, "A" } }), 10, 15, 20, "0:A 10:- 15:N |20" },
        { row({ { 0, "A" } }), 10, 10, 20, "0:A 10:N |20" },
        { row({ { 0, "A" } }), 10, 5, 15, "0:A 5:A+N 10:N |15" },
        { row({ { 0, "A" } }), 10, 2, 4, "0:A 2:A+N 4:A |10" },
        { row({ { 0, "A" } }), 10, 0, 10, "0:A+N |10" },
        { row({ { 0, "A" } }), 10, 4, 10, "0:A 4:A+N |10" },
        // The new state begins before the single stored one: they change places.
        { row({ { 3, "A" } }), 8, 0, 5, "0:N 3:A+N 5:A |8" },
        // Equal neighbours are never joined.
        { row({ { 0, "A" } }), 10, 10, 12, "0:A 10:N |12" },
    };
    for (const Case& c : cases) {
        Row r = c.before;
        const std::uint32_t end = append(r, c.end, c.begin, c.stop, "N");
        EXPECT_EQ(show(r, end), c.expected) << "append [" << c.begin << ", " << c.stop << ")";
    }
}

TEST(StateIntervalList, AppendRefusals)
{
    Row r = row({ { 0, "A" }, { 10, "B" } });
    EXPECT_THROW(
        {
            try {
                append(r, 20, 5, 12, "N");
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "Cannot append state intersecting with the state before the last one!");
                throw;
            }
        },
        std::invalid_argument);
    EXPECT_EQ(show(r, 20), "0:A 10:B |20");

    try {
        append(r, 20, 7, 7, "N");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "The exclusive end pixel must be strictly larger than the start pixel!");
    }
    // A current end not after the last begin.
    EXPECT_THROW(append(r, 10, 30, 40, "N"), std::invalid_argument);
    try {
        serialization::appendState<Label>(nullptr, 0, Label { 0, "N" }, 1);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Pointer to state vector may not be null!");
    }
    EXPECT_THROW(serialization::insertState<Label>(nullptr, 0, Label { 0, "N" }, 1), std::invalid_argument);
    EXPECT_EQ(show(r, 20), "0:A 10:B |20");
}

TEST(StateIntervalList, InsertCases)
{
    const Row ab = row({ { 0, "A" }, { 10, "B" } });
    struct Case {
        std::uint32_t begin, stop;
        std::string expected;
    };
    const std::vector<Case> cases = {
        { 5, 12, "0:A 5:A+N 10:B+N 12:B |20" },
        { 5, 25, "0:A 5:A+N 10:B+N 20:N |25" },
        { 5, 20, "0:A 5:A+N 10:B+N |20" },
        { 0, 10, "0:A+N 10:B |20" },
        // Not before the last state: a plain append.
        { 15, 30, "0:A 10:B 15:B+N 20:N |30" },
    };
    for (const Case& c : cases) {
        Row r = ab;
        const std::uint32_t end = insert(r, 20, c.begin, c.stop, "N");
        EXPECT_EQ(show(r, end), c.expected) << "insert [" << c.begin << ", " << c.stop << ")";
    }

    // A state that ends before the list begins leaves a gap: refused, list unchanged.
    Row later = row({ { 10, "A" }, { 15, "B" } });
    try {
        insert(later, 20, 0, 5, "N");
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "There should be no gap between states to be merged!");
    }
    EXPECT_EQ(show(later, 20), "10:A 15:B |20");
}

TEST(StateIntervalList, MergeKeepsEveryBeginAndCombinesCoveringStates)
{
    const Row outer = row({ { 0, "A" }, { 10, "B" }, { 20, "C" } });
    const Row inner = row({ { 0, "x" }, { 5, "y" }, { 25, "z" } });
    const Row merged = serialization::mergeStates(outer, inner);
    EXPECT_EQ(show(merged, 0), "0:A+x 5:A+y 10:B+y 20:C+y 25:C+z |0");
    EXPECT_EQ(show(serialization::mergeStates(outer, Row {}), 0), "0:A 10:B 20:C |0");
    EXPECT_EQ(show(serialization::mergeStates(Row {}, inner), 0), "0:x 5:y 25:z |0");
    // An inner list that ends before the outer one begins.
    EXPECT_THROW(serialization::mergeStates(row({ { 15, "A" } }), row({ { 0, "x" }, { 10, "-" } })), std::logic_error);
}

Ctp::IoStateTimeline::State io(std::int32_t location, std::int32_t paradigm, std::uint64_t index, std::int32_t handle,
    std::int32_t type, std::uint32_t flags)
{
    Ctp::IoStateTimeline::State s;
    s.location = location;
    s.paradigm = paradigm;
    s.index = index;
    s.handle = handle;
    s.type = type;
    s.flags = flags;
    return s;
}

TEST(StateIntervalList, IoStateCombine)
{
    using State = Ctp::IoStateTimeline::State;
    State a = io(1, 2, 7, 3, 4, 5);
    a.combine(io(1, 2, 8, 3, 4, 5));
    EXPECT_EQ(a, io(1, 2, State::mixedIndex, 3, 4, 5)) << "equal paradigm, other index";

    a = io(1, 2, 7, 3, 4, 5);
    a.combine(io(9, 6, 7, 8, 1, 6));
    EXPECT_EQ(a, io(-2, -2, State::mixedIndex, -2, -2, State::mixedFlags));

    a = io(1, 2, 7, 3, 4, 5);
    a.combine(State::empty(0));
    EXPECT_EQ(a, io(1, 2, 7, 3, 4, 5)) << "empty other";

    State empty = State::empty(3);
    State other = io(1, 2, 7, 3, 4, 5);
    other.start = 9;
    empty.combine(other);
    EXPECT_EQ(empty, other) << "an empty state becomes a copy, begin included";

    // Mixed stays mixed.
    a = io(-2, 2, 7, 3, 4, State::mixedFlags);
    a.combine(io(1, 2, 7, 3, 4, 5));
    EXPECT_EQ(a.location, -2);
    EXPECT_EQ(a.flags, State::mixedFlags);
}

TEST(StateIntervalList, IoStateRowsMerge)
{
    using State = Ctp::IoStateTimeline::State;
    Ctp::IoStateTimeline::Timeline a;
    std::uint32_t endA = 0;
    State s1 = io(1, 2, 0, 3, 4, 0);
    endA = serialization::appendState(&a.states, endA, s1, 10);
    Ctp::IoStateTimeline::Timeline b;
    State s2 = io(5, 2, 1, 3, 4, 0);
    s2.start = 5;
    serialization::appendState(&b.states, 0, State::empty(0), 5);
    serialization::appendState(&b.states, 5, s2, 15);
    a.states.push_back(State::empty(endA));
    a.merge(std::move(b));
    ASSERT_EQ(a.states.size(), 3u);
    EXPECT_EQ(a.states[0].location, 1);
    EXPECT_EQ(a.states[1].start, 5u);
    EXPECT_EQ(a.states[1].location, -2);
    EXPECT_EQ(a.states[2].start, 10u);
    EXPECT_EQ(a.states[2].location, 5);

    Ctp::IoStateTimeline::Timeline none;
    const auto before = a;
    a.merge(std::move(none));
    EXPECT_EQ(a, before);
}

// ------------------------------------------------ state timeline segments

using Stp::StateTimeline::State;
using Stp::StateTimeline::StateList;

State seg(std::uint32_t start, std::vector<std::pair<std::int32_t, std::uint64_t>> weights, bool sorted = true)
{
    State s;
    s.start = start;
    s.weights.entries = std::move(weights);
    s.weights.sorted = sorted;
    return s;
}

TEST(StateTimelineMerge, ListsMergeInEitherOrder)
{
    const StateList a = { seg(0, { { 1, 10 } }), seg(10, { { 2, 20 } }), seg(20, { { 3, 30 } }) };
    const StateList b = { seg(0, { { 4, 1 } }), seg(5, { { 5, 2 } }), seg(25, { { 6, 3 } }) };
    const StateList expected = { seg(0, { { 1, 10 }, { 4, 1 } }), seg(5, { { 1, 10 }, { 5, 2 } }),
        seg(10, { { 2, 20 }, { 5, 2 } }), seg(20, { { 3, 30 }, { 5, 2 } }), seg(25, { { 3, 30 }, { 6, 3 } }) };
    EXPECT_EQ(Stp::StateTimeline::mergeStateLists(a, StateList(b)), expected);
    EXPECT_EQ(Stp::StateTimeline::mergeStateLists(b, StateList(a)), expected);

    StateList doubled = Stp::StateTimeline::mergeStateLists(a, StateList(a));
    ASSERT_EQ(doubled.size(), 3u);
    EXPECT_EQ(doubled[1].weights.entries, (std::vector<std::pair<std::int32_t, std::uint64_t>> { { 2, 40 } }));

    // [0, 10] merged with [15] leaves a gap; the other order works.
    const StateList early = { seg(0, { { 1, 1 } }), seg(10, { { 2, 1 } }) };
    const StateList late = { seg(15, { { 3, 1 } }) };
    EXPECT_THROW(Stp::StateTimeline::mergeStateLists(early, StateList(late)), std::logic_error);
    const StateList joined = Stp::StateTimeline::mergeStateLists(late, StateList(early));
    ASSERT_EQ(joined.size(), 3u);
    EXPECT_EQ(joined[2].start, 15u);

    // [0, 10] with [10]: the state at 10 carries both.
    const StateList at10 = Stp::StateTimeline::mergeStateLists(early, StateList { seg(10, { { 7, 1 } }) });
    EXPECT_EQ(at10, (StateList { seg(0, { { 1, 1 } }), seg(10, { { 2, 1 }, { 7, 1 } }) }));
}

TEST(StateTimelineMerge, AppendSegments)
{
    StateList list = { seg(10, { { 1, 100 } }) };
    EXPECT_EQ(Stp::StateTimeline::appendState(&list, 20, seg(12, { { 2, 7 } }), 15), 20u);
    EXPECT_EQ(
        list, (StateList { seg(10, { { 1, 100 } }), seg(12, { { 1, 100 }, { 2, 7 } }), seg(15, { { 1, 100 } }) }));

    list = { seg(10, { { 1, 100 } }) };
    EXPECT_EQ(Stp::StateTimeline::appendState(&list, 20, seg(5, { { 2, 7 } }), 15), 20u);
    EXPECT_EQ(list, (StateList { seg(5, { { 2, 7 } }), seg(10, { { 1, 100 }, { 2, 7 } }), seg(15, { { 1, 100 } }) }));

    list = { seg(0, { { 1, 1 } }) };
    EXPECT_EQ(Stp::StateTimeline::appendState(&list, 4, seg(6, { { 2, 1 } }), 8), 8u);
    EXPECT_EQ(list, (StateList { seg(0, { { 1, 1 } }), seg(4, {}), seg(6, { { 2, 1 } }) }));
}

TEST(StateTimelineMerge, WeightsAndClientConversion)
{
    Stp::StateTimeline::SortedPairList<std::int32_t, std::uint64_t> a;
    a.entries = { { 5, 1 }, { 1, 100 }, { 5, 2 } };
    Stp::StateTimeline::SortedPairList<std::int32_t, std::uint64_t> b;
    b.entries = { { 7, 3 }, { 1, 7 }, { 2, 9 } };
    Stp::StateTimeline::mergeWeights(a, std::move(b));
    EXPECT_EQ(
        a.entries, (std::vector<std::pair<std::int32_t, std::uint64_t>> { { 1, 107 }, { 2, 9 }, { 5, 3 }, { 7, 3 } }));
    EXPECT_TRUE(a.sorted);

    Stp::StateTimeline::SortedPairList<std::int32_t, std::uint64_t> empty;
    Stp::StateTimeline::SortedPairList<std::int32_t, std::uint64_t> unsorted;
    unsorted.entries = { { 7, 3 }, { 1, 9 } };
    Stp::StateTimeline::mergeWeights(empty, std::move(unsorted));
    EXPECT_FALSE(empty.sorted);
    EXPECT_EQ(empty.entries.size(), 2u);

    const StateList list
        = { seg(0, { { -1, 50 }, { 7, 0 } }), seg(1, { { 3, 10 }, { 5, 10 } }), seg(2, { { -1, 5 } }), seg(3, {}) };
    const auto timeline = Stp::StateTimeline::toClientTimeline(list);
    ASSERT_EQ(timeline.states.size(), 4u);
    EXPECT_EQ(timeline.states[0].stateId, 7);
    EXPECT_EQ(timeline.states[1].stateId, 5);
    EXPECT_EQ(timeline.states[2].stateId, -1);
    EXPECT_EQ(timeline.states[3].stateId, -1);
    EXPECT_EQ(timeline.states[3].startPixel, 3u);
}

TEST(StateTimelineMerge, RepliesMergeGroupByGroup)
{
    Stp::StateTimeline::WorkerReply a;
    a.timelines[1] = { seg(0, { { 1, 1 } }) };
    a.timelines[2] = {};
    Stp::StateTimeline::WorkerReply b;
    b.timelines[1] = { seg(0, { { 2, 1 } }), seg(4, { { 1, 1 } }) };
    b.timelines[2] = { seg(0, { { 3, 1 } }) };
    b.timelines[3] = { seg(0, { { 4, 1 } }) };
    Stp::StateTimeline::merge(a, b);
    EXPECT_EQ(a.timelines[1], (StateList { seg(0, { { 1, 1 }, { 2, 1 } }), seg(4, { { 1, 2 } }) }));
    EXPECT_EQ(a.timelines[2], (StateList { seg(0, { { 3, 1 } }) }));
    EXPECT_EQ(a.timelines[3], (StateList { seg(0, { { 4, 1 } }) }));
}

} // namespace
