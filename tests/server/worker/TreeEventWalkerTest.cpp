#include "server/worker/StateDbTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

using namespace statedb_test;

namespace {

class TreeEventWalkerTest : public ::testing::Test {
protected:
    TreeEventWalkerTest()
    {
        forms.defineFunctions({ 1, 2, 3, 4 });
        definitions().defineCallingContext(10, 1, -1, 0, -1); // a
        definitions().defineCallingContext(11, 2, 10, 0, -1); // a/b
        definitions().defineCallingContext(12, 3, 11, 1, -1); // a/b/c
        definitions().defineCallingContext(13, 4, 10, 0, -1); // a/d
        definitions().finalize();
    }

    StateDefinitions& definitions() { return forms.definitions; }

    void record(std::int32_t location, const std::vector<std::tuple<std::int32_t, int, double>>& events)
    {
        for (const auto& [context, kind, time] : events) {
            StateEventRecord record { location, time, context, kind, {} };
            forms.tree.addStateEvent(record);
        }
    }

    // "+id" opened, "-id" closed, with the opening event index.
    std::string takeChanges()
    {
        std::ostringstream text;
        for (const FrameChange& change : frames.changes) {
            text << (text.tellp() > 0 ? " " : "") << (change.opened ? '+' : '-')
                 << definitions().context(change.frame.context).id << '@' << change.frame.openedAt;
        }
        frames.changes.clear();
        return text.str();
    }

    std::string openFrames() const
    {
        std::ostringstream text;
        for (const WalkerFrame& frame : frames.openFrames)
            text << (text.tellp() > 0 ? " " : "") << forms.definitions.context(frame.context).id;
        return text.str();
    }

    TwoForms forms;
    WalkerFrames frames;
    TreeEventWalker walker;
};

TEST_F(TreeEventWalkerTest, FollowsTheContextsOfTheEvents)
{
    record(0,
        { { 10, 2, 1 }, { 11, 2, 2 }, { 12, 1, 3 }, { 13, 2, 4 }, { 13, 3, 5 }, { 10, 1, 6 }, { 10, 1, 6 },
            { 10, 3, 7 } });
    const auto& events = forms.treeEvents(0);

    // Starting inside the window: the frames open there count as opened.
    walker.start(events, definitions(), 0, 8, frames, 3.5, 100);
    EXPECT_EQ(walker.position(), 3u);
    EXPECT_EQ(walker.nextPosition(), 4u);
    EXPECT_EQ(takeChanges(), "+10@3 +11@3 +12@3");

    // a/b/c to a/d: c and b close, d opens.
    walker.moveTo(4);
    EXPECT_EQ(takeChanges(), "-12@3 -11@3 +13@4");
    walker.moveTo(5);
    EXPECT_EQ(takeChanges(), "-13@4");
    EXPECT_EQ(openFrames(), "10");
    walker.moveTo(6);
    walker.moveTo(7);
    EXPECT_EQ(takeChanges(), "");
    walker.moveTo(8);
    EXPECT_EQ(takeChanges(), "-10@3");
    walker.moveTo(100);
    EXPECT_EQ(takeChanges(), "");

    // Starting before the first event: nothing is open at event 0.
    walker.start(events, definitions(), 0, 8, frames, 0.5, 100);
    EXPECT_EQ(walker.position(), 0u);
    EXPECT_EQ(takeChanges(), "");
    EXPECT_EQ(openFrames(), "");
}

TEST_F(TreeEventWalkerTest, AdmitsOnlyTheEventsOfItsMode)
{
    record(0, { { 10, 2, 1 }, { 11, 2, 2 }, { 11, 3, 3 }, { 10, 3, 4 } });
    const auto& events = forms.treeEvents(0);
    walker.start(events, definitions(), 2, 8, frames, -infinity, infinity);
    EXPECT_EQ(walker.position(), events.size());
    EXPECT_EQ(walker.nextPosition(), events.size());
    EXPECT_EQ(openFrames(), "");
    EXPECT_EQ(walker.nextAdmitted(1), events.size());

    record(1, { { 10, 2, 1 }, { 12, 1, 2 }, { 12, 0, 3 }, { 13, 2, 4 } });
    const auto& mixed = forms.treeEvents(1);
    walker.start(mixed, definitions(), 1, 8, frames, 2, 3.5);
    // Event 2 is a kind-1 sample: the frames are those of event 1, the
    // position the next event the mode admits.
    EXPECT_EQ(walker.position(), 3u);
    EXPECT_EQ(walker.nextPosition(), 4u);
    EXPECT_EQ(openFrames(), "10 11 12");
    EXPECT_EQ(takeChanges(), "+10@1 +11@3 +12@3");
    EXPECT_TRUE(walker.isBeforeEnd(3));
    EXPECT_FALSE(walker.isBeforeEnd(4)); // later than the window end
    EXPECT_FALSE(walker.isBeforeEnd(5));

    walker.start(mixed, definitions(), 7, 8, frames, 2, 3.5);
    EXPECT_EQ(walker.position(), mixed.size());
    EXPECT_EQ(openFrames(), "");
}

TEST_F(TreeEventWalkerTest, LeavesHiddenContextsOut)
{
    forms.tree.addFunctionFilter(1, rules({ rule(1, 0, false, { 2 }) }));
    const auto slot = static_cast<std::int32_t>(forms.tree.acquireFilterSlot(1));
    record(0, { { 10, 2, 1 }, { 11, 2, 2 }, { 12, 1, 3 }, { 11, 3, 4 }, { 10, 3, 5 } });
    const auto& events = forms.treeEvents(0);
    walker.start(events, definitions(), 0, slot, frames, -infinity, infinity);
    walker.moveTo(1);
    walker.moveTo(2);
    EXPECT_EQ(openFrames(), "10");
    // A visible context below a hidden one opens under the visible ancestor.
    walker.moveTo(3);
    EXPECT_EQ(openFrames(), "10 12");
    takeChanges();
    // The leave of the hidden context closes nothing of its own.
    walker.moveTo(4);
    EXPECT_EQ(takeChanges(), "-12@3");
    EXPECT_EQ(openFrames(), "10");
    walker.moveTo(5);
    EXPECT_EQ(takeChanges(), "-10@1");
}

TEST(CloseInnermostTest, MovesTheInnermostFrameToTheChanges)
{
    WalkerFrames frames;
    closeInnermost(frames);
    EXPECT_TRUE(frames.changes.empty());
    frames.openFrames = { WalkerFrame { 1, 4 }, WalkerFrame { 2, 5 } };
    closeInnermost(frames);
    ASSERT_EQ(frames.openFrames.size(), 1u);
    ASSERT_EQ(frames.changes.size(), 1u);
    EXPECT_EQ(frames.changes[0].frame.context, 2u);
    EXPECT_EQ(frames.changes[0].frame.openedAt, 5u);
    EXPECT_FALSE(frames.changes[0].opened);
}

} // namespace
