#include "server/worker/StateQueryCases.h"

#include "worker/statedb/AlignmentPoint.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

using namespace statedb_test;

namespace {

const std::vector<Step> recursion = queryScripts()[1].steps;

std::vector<std::int32_t> stackAt(const ScriptedForms& forms, double time, unsigned slot = TdbState::noFilterSlot,
    std::deque<std::uint8_t>* flagsOut = nullptr)
{
    std::deque<std::uint64_t> indices { 42 };
    std::deque<std::uint8_t> flags { 7 };
    callStackAt(forms.stackEvents(0), time, indices, flags, slot);
    if (flagsOut != nullptr)
        *flagsOut = flags;
    return functionIdsOf(forms.definitions, forms.stackEvents(0), indices);
}

TEST(AlignmentPointTest, CallStacksAtTimes)
{
    // 1{ 2{ 1{ 1{ 2{} } } } }: enters at 1 to 5, leaves at 6 to 10.
    ScriptedForms recursive(recursion, rules({ rule(1, 0, false, { 2 }) }));
    EXPECT_EQ(stackAt(recursive, 0.5), (std::vector<std::int32_t> { -1 }));
    EXPECT_EQ(stackAt(recursive, 4.5), (std::vector<std::int32_t> { -1, 1, 2, 1, 1 }));
    EXPECT_EQ(stackAt(recursive, 7), (std::vector<std::int32_t> { -1, 1, 2, 1 }));
    // Hidden frames leave the list but keep their flag.
    const unsigned slot = recursive.stack.acquireFilterSlot(ScriptedForms::filterId);
    std::deque<std::uint8_t> flags;
    EXPECT_EQ(stackAt(recursive, 4.5, slot, &flags), (std::vector<std::int32_t> { -1, 1, 1, 1 }));
    EXPECT_EQ(flags, (std::deque<std::uint8_t> { 1, 1, 0, 1, 1 }));

    // Several events at the time: the first of them.
    ScriptedForms equal(queryScripts()[5].steps);
    EXPECT_EQ(stackAt(equal, 1), (std::vector<std::int32_t> { -1, 1 }));
}

TEST(AlignmentPointTest, EntersOfTheStacksFunctionsUpToTheTime)
{
    ScriptedForms forms(recursion, rules({ rule(1, 0, false, { 2 }) }));
    // Whatever filter holds a slot does not change the answer.
    forms.stack.acquireFilterSlot(ScriptedForms::filterId);
    const AlignmentPoint atFour = getAlignmentPoint(forms.stack, 0, 4.5);
    EXPECT_EQ(atFour, (AlignmentPoint { 0, 4.0, { { 1, 3 }, { 2, 1 } } }));
    // Once 2 is left, only 1 is on the stack; its enters up to 9.5.
    EXPECT_EQ(getAlignmentPoint(forms.stack, 0, 9.5), (AlignmentPoint { 0, 4.0, { { 1, 3 } } }));
    EXPECT_EQ(getAlignmentPoint(forms.stack, 0, 0.5), (AlignmentPoint { 0, 0.0, {} }));
    // A location without state data here, the tree form, an unknown location.
    forms.trace.locations.indexOf(7);
    EXPECT_EQ(getAlignmentPoint(forms.stack, 7, 1.0), AlignmentPoint {});
    EXPECT_EQ(getAlignmentPoint(forms.stack, 1, 1.0), (AlignmentPoint { 1, 0.0, {} }));
    EXPECT_EQ(getAlignmentPoint(forms.tree, 0, 4.5), AlignmentPoint {});
    EXPECT_THROW(getAlignmentPoint(forms.stack, 99, 1.0), std::out_of_range);
    EXPECT_THROW(getAlignmentPoint(forms.tree, 99, 1.0), std::out_of_range);
}

} // namespace
