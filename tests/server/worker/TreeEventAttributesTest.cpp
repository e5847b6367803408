// The tree form's event cursor at the edges of its buffer and event modes,
// the attribute values of one tree event (its own before its node's), as
// the tree form's state details show them, and the id-value list that
// collects values per id.

#include "server/worker/StateDbTestSupport.h"

#include "worker/queries/IdValueList.h"
#include "worker/statedb/StateDetails.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace statedb_test;

namespace {

using Values = std::unordered_map<std::int32_t, double>;

// ------------------------------------------------------------- the cursor

class TreeCursorTest : public ::testing::Test {
protected:
    TreeCursorTest()
    {
        forms.defineFunctions({ 1 });
        forms.definitions.defineCallingContext(10, 1, -1, 0, -1);
        forms.definitions.finalize();
    }

    // A buffer of events at times 1, 2, ... of the given kinds, all on one
    // node, starting at index 0.
    TdbStateTree::Events eventsOfKinds(const std::vector<std::uint8_t>& kinds) const
    {
        TdbStateTree::Events events;
        const std::uint32_t node = forms.definitions.contextIndex(10);
        double time = 1.0;
        for (const std::uint8_t kind : kinds)
            events.push_back(TdbStateTree::Event { time++, node, kind, 0 });
        return events;
    }

    TwoForms forms;
    WalkerFrames frames;
    TreeEventWalker cursor;
};

TEST_F(TreeCursorTest, WithinEndStopsAtTheEndTimeAndTheBuffer)
{
    const TdbStateTree::Events events = eventsOfKinds({ 2, 1, 3 });
    // The end time equals the last event's time: still within.
    cursor.start(events, forms.definitions, 0, TdbState::noFilterSlot, frames, 0.0, 3.0);
    EXPECT_TRUE(cursor.isBeforeEnd(2));
    EXPECT_FALSE(cursor.isBeforeEnd(3));
    EXPECT_FALSE(cursor.isBeforeEnd(4));
    // An end time between two events.
    cursor.start(events, forms.definitions, 0, TdbState::noFilterSlot, frames, 0.0, 1.5);
    EXPECT_TRUE(cursor.isBeforeEnd(0));
    EXPECT_FALSE(cursor.isBeforeEnd(1));
    // The default end time (the largest double) keeps the whole buffer.
    cursor.start(events, forms.definitions, 0, TdbState::noFilterSlot, frames, 0.0, std::numeric_limits<double>::max());
    EXPECT_TRUE(cursor.isBeforeEnd(2));
}

struct ModeCase {
    std::vector<std::uint8_t> kinds;
    std::int32_t eventMode;
    std::uint64_t from;
    std::uint64_t expected;
};

TEST_F(TreeCursorTest, NextModeEventSkipsWhatTheModeDoesNotVisit)
{
    const std::vector<ModeCase> cases = {
        // Mode 0 visits everything.
        { { 1, 1, 2 }, 0, 0, 0 },
        { { 1, 1, 2 }, 0, 2, 2 },
        // Mode 1 skips hits.
        { { 1, 1, 2 }, 1, 0, 2 },
        { { 1, 1, 1 }, 1, 0, 3 },
        { { 2, 1, 3 }, 1, 1, 2 },
        // Mode 2 visits hits (and kind 0 samples) only.
        { { 2, 3, 1 }, 2, 0, 2 },
        { { 2, 0, 1 }, 2, 0, 1 },
        { { 2, 3, 2 }, 2, 0, 3 },
        // Other modes visit nothing.
        { { 1, 2, 3 }, 5, 0, 3 },
        { { 1, 2, 3 }, -1, 1, 3 },
        // At or past the end the index comes back unchanged, whatever the mode.
        { { 1, 2, 3 }, 1, 3, 3 },
        { { 1, 2, 3 }, 5, 7, 7 },
        { { 1, 2, 3 }, 0, 9, 9 },
    };
    for (const ModeCase& c : cases) {
        const TdbStateTree::Events events = eventsOfKinds(c.kinds);
        cursor.start(events, forms.definitions, c.eventMode, TdbState::noFilterSlot, frames, 0.0,
            std::numeric_limits<double>::max());
        EXPECT_EQ(cursor.nextAdmitted(c.from), c.expected) << "mode " << c.eventMode << " from " << c.from;
    }
}

// ------------------------------------------------------ event attributes

// One location: enter a (node 10) at 1 with its own (3, 1.0), enter a/b
// (node 11) at 2 without any, leave both at 3 and 4. Node 10 carries (3,
// 2.0) and (5, 7.0); node 11 carries nothing.
class TreeEventValuesTest : public ::testing::Test {
protected:
    TreeEventValuesTest()
    {
        forms.defineFunctions({ 1, 2 });
        forms.definitions.defineCallingContext(10, 1, -1, 0, 81);
        forms.definitions.defineCallingContext(11, 2, 10, 0, 82);
        forms.definitions.setCallingContextProperties(10, { { 3, 2.0 }, { 5, 7.0 }, { -3, 99.0 } });
        const std::vector<StateEventRecord> events = {
            { 0, 1, 10, TdbStateTree::enterKind, { { 3, 1.0 } } },
            { 0, 2, 11, TdbStateTree::enterKind, {} },
            { 0, 3, 11, TdbStateTree::leaveKind, {} },
            { 0, 4, 10, TdbStateTree::leaveKind, {} },
        };
        for (StateEventRecord event : events)
            forms.tree.addStateEvent(event);
        forms.finalize(10);
    }

    const TdbStateTree::SingleLocation& part() const { return *forms.tree.treeLocation(0); }

    TwoForms forms;
};

TEST_F(TreeEventValuesTest, TheEventsOwnValuesWinOverTheNodes)
{
    EXPECT_EQ(
        TdbStateTree::eventAttributeValues(forms.tree, part(), 1), (Values { { 3, 1.0 }, { 5, 7.0 }, { -3, 99.0 } }));
    // No values of its own, a node without any: nothing.
    EXPECT_EQ(TdbStateTree::eventAttributeValues(forms.tree, part(), 2), Values {});
    // The no-state event at index 0 has neither.
    EXPECT_EQ(TdbStateTree::eventAttributeValues(forms.tree, part(), 0), Values {});
    EXPECT_THROW(TdbStateTree::eventAttributeValues(forms.tree, part(), part().events().size()), std::out_of_range);
}

TEST_F(TreeEventValuesTest, StateDetailsShowTheNodesValuesBesideTheEvents)
{
    Ctp::StateDetails::ClientRequest request;
    request.location = 0;
    request.state = 1;
    request.timestamp = 1.5;
    request.callLevel = -1;
    request.useInclusiveTime = true;
    const Ctp::StateDetails::ServerReply outer = getStateDetails(forms.tree, 0, request);
    EXPECT_EQ(outer.state, 1);
    // The node's source-code location stays in its own field.
    EXPECT_EQ(outer.sourceCodeLocation, 81);
    EXPECT_EQ(outer.attributes, (Values { { 3, 1.0 }, { 5, 7.0 } }));

    request.state = 2;
    request.timestamp = 2.5;
    const Ctp::StateDetails::ServerReply inner = getStateDetails(forms.tree, 0, request);
    EXPECT_EQ(inner.state, 2);
    EXPECT_TRUE(inner.attributes.empty());
}

// --------------------------------------------------------- id-value lists

IdValueList listOf(std::vector<std::pair<std::int32_t, double>> entries, bool nonIncreasing = true)
{
    return IdValueList { std::move(entries), nonIncreasing };
}

TEST(IdValueListTest, AppendsWhatTheFirstEntryOfTheIdDoesNotHold)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    IdValueList list = listOf({ { 7, 1.5 } });
    addIdValuePairs(list, { { 7, 1.5 } });
    EXPECT_EQ(list, listOf({ { 7, 1.5 } }));
    addIdValuePairs(list, { { 7, 2.0 } });
    EXPECT_EQ(list, listOf({ { 7, 1.5 }, { 7, 2.0 } }));
    // Only the first entry of an id counts: (7, 2.0) goes in again.
    addIdValuePairs(list, { { 7, 2.0 } });
    EXPECT_EQ(list, listOf({ { 7, 1.5 }, { 7, 2.0 }, { 7, 2.0 } }));
    // Nothing is summed, and an empty map adds nothing.
    addIdValuePairs(list, {});
    EXPECT_EQ(list.entries.size(), 3u);

    // NaN equals nothing, itself included.
    IdValueList withNan = listOf({ { 7, nan } });
    addIdValuePairs(withNan, { { 7, nan } });
    ASSERT_EQ(withNan.entries.size(), 2u);
    EXPECT_EQ(withNan.entries[1].first, 7);
    EXPECT_TRUE(std::isnan(withNan.entries[1].second));
}

TEST(IdValueListTest, TheFlagTellsWhetherIdsNeverRose)
{
    IdValueList list;
    for (const std::int32_t id : { 9, 4, 4 })
        addIdValuePairs(list, { { id, static_cast<double>(list.entries.size()) } });
    EXPECT_TRUE(list.idsNonIncreasing);
    EXPECT_EQ(list.entries.size(), 3u);

    IdValueList rising;
    addIdValuePairs(rising, { { 9, 0.0 } });
    addIdValuePairs(rising, { { 4, 0.0 } });
    EXPECT_TRUE(rising.idsNonIncreasing);
    addIdValuePairs(rising, { { 6, 0.0 } });
    EXPECT_FALSE(rising.idsNonIncreasing);
    // Once cleared it stays cleared.
    addIdValuePairs(rising, { { 1, 0.0 } });
    EXPECT_FALSE(rising.idsNonIncreasing);

    // A pair that is not appended does not touch the flag.
    IdValueList kept = listOf({ { 2, 1.0 }, { 1, 1.0 } });
    addIdValuePairs(kept, { { 2, 1.0 } });
    EXPECT_TRUE(kept.idsNonIncreasing);
}

} // namespace
