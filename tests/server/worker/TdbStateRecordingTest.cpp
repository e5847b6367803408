#include "server/worker/StateDbTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

using namespace statedb_test;

namespace {

// ---- stack form ------------------------------------------------------------

class StackRecordingTest : public ::testing::Test {
protected:
    StackRecordingTest() { forms.defineFunctions({ 1, 2, 3 }); }

    std::uint64_t enter(std::int32_t function, double time, std::int32_t location = 0, AttributeMap attributes = {},
        std::int32_t source = -1)
    {
        return forms.stack.addEnterEvent(StateEventRecord { location, time, function, source, std::move(attributes) });
    }
    std::uint64_t leave(double time, std::int32_t location = 0, AttributeMap attributes = {})
    {
        return forms.stack.addLeaveEvent(StateEventRecord { location, time, 0, -1, std::move(attributes) });
    }
    std::string buffer(std::int32_t location = 0) const { return dump(forms.definitions, forms.stackEvents(location)); }

    TwoForms forms;
};

struct StackCase {
    const char* name;
    std::vector<Step> steps;
    double endTime;
    // "E<function>@time" and "L<parent index>@time" after finalize.
    std::string expected;
};

class StackRecordingCases : public ::testing::TestWithParam<StackCase> { };

TEST_P(StackRecordingCases, RecordsAndClosesFrames)
{
    TwoForms forms;
    forms.defineFunctions({ 1, 2, 3 });
    forms.trace.startTime = 1.0;
    // Readers create a part for every location they define.
    forms.stack.findOrCreateLocation(0);
    for (const Step& step : GetParam().steps) {
        if (step.enter)
            forms.stack.addEnterEvent(StateEventRecord { 0, step.time, step.function, -1, {} });
        else
            forms.stack.addLeaveEvent(StateEventRecord { 0, step.time, 0, -1, {} });
    }
    forms.stack.finalize(GetParam().endTime);
    EXPECT_EQ(dump(forms.definitions, forms.stackEvents(0)), GetParam().expected);
    EXPECT_TRUE(forms.stack.stackLocation(0)->openFrames().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, StackRecordingCases,
    ::testing::Values(StackCase { "nesting", { E(1, 2), E(2, 3), L(4), E(3, 5), L(6), L(7) }, 10,
                          "E-1@0 E1@2 E2@3 L1@4 E3@5 L1@6 L0@7" },
        StackCase {
            "recursion", { E(1, 2), E(1, 3), E(1, 4), L(5), L(6), L(7) }, 10, "E-1@0 E1@2 E1@3 E1@4 L2@5 L1@6 L0@7" },
        StackCase { "unclosed at an end time after the last event", { E(1, 2), E(2, 3), E(3, 4) }, 10,
            "E-1@0 E1@2 E2@3 E3@4 L2@10 L1@10 L0@10" },
        StackCase { "unclosed with an end time before the last event", { E(1, 2), E(2, 30) }, 10,
            "E-1@0 E1@2 E2@30 L1@31 L0@31" },
        StackCase { "unclosed after closed siblings", { E(1, 2), E(2, 3), L(4), E(2, 5) }, 10,
            "E-1@0 E1@2 E2@3 L1@4 E2@5 L1@10 L0@10" },
        StackCase { "decreasing times are raised", { E(1, 5), E(2, 3), L(2), L(9) }, 10, "E-1@0 E1@5 E2@5 L1@5 L0@9" },
        StackCase { "times before the trace start are raised", { E(1, -4), L(0.5) }, 10, "E-1@0 E1@1 L0@1" },
        StackCase { "a time that is not a number takes the last time", { E(1, 2), E(2, std::nan("")), L(3), L(4) }, 10,
            "E-1@0 E1@2 E2@2 L1@3 L0@4" },
        StackCase {
            "a leave without an enter records nothing", { L(1), E(1, 2), L(3), L(4), L(5) }, 10, "E-1@0 E1@2 L0@3" },
        StackCase { "no events", {}, 10, "E-1@0" }),
    [](const ::testing::TestParamInfo<StackCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(StackRecordingTest, ReturnsIndicesOfEntersAndClosedFrames)
{
    EXPECT_EQ(enter(1, 1), 1u);
    EXPECT_EQ(enter(2, 2), 2u);
    EXPECT_EQ(leave(3), 2u);
    EXPECT_EQ(leave(4), 1u);
    EXPECT_EQ(leave(5), TdbState::notRecorded);
    EXPECT_EQ(forms.stack.eventCount(), 4u);
    const auto& frames = forms.stack.stackLocation(0)->openFrames();
    EXPECT_EQ(frames, (std::vector<std::uint64_t> { 0 }));
}

TEST_F(StackRecordingTest, ExcludedFunctionsLeaveNoTrace)
{
    forms.definitions.setExcludedFunctions(CompressedSet<int>::fromValues({ 2 }));
    enter(1, 1);
    EXPECT_EQ(enter(2, 2), TdbState::notRecorded);
    EXPECT_EQ(enter(3, 3), 2u);
    EXPECT_EQ(leave(4), 2u);
    EXPECT_EQ(leave(5), TdbState::notRecorded); // closes the excluded frame
    EXPECT_EQ(leave(6), 1u);
    EXPECT_EQ(buffer(), "E-1@0 E1@1 E3@3 L1@4 L0@6");
}

TEST_F(StackRecordingTest, UndefinedFunctionsAreDefinedOnTheirFirstEnter)
{
    EXPECT_EQ(enter(42, 1), 1u);
    ASSERT_TRUE(forms.definitions.hasFunction(42));
    EXPECT_EQ(forms.definitions.function(42).name, "Function 42");
    EXPECT_EQ(forms.definitions.function(42).group, StateDefinitions::defaultGroupId);
    EXPECT_EQ(forms.definitions.groupName(forms.definitions.function(42).group), "Default");
    EXPECT_EQ(buffer(), "E-1@0 E42@1");
}

TEST_F(StackRecordingTest, AttributesGoToTheEnterOfTheirFrame)
{
    forms.trace.attributes.define(7, AttributeDefinitions::collectedValueType, "rank", "");
    forms.trace.attributes.define(8, 2, "size", "");
    const std::uint64_t outer = enter(1, 1, 0, { { 8, 1.5 } }, 12);
    const std::uint64_t inner = enter(2, 2, 0, { { 7, 4.7 } });
    leave(3, 0, { { 7, -2.2 }, { 9, 1.0 } });
    leave(4, 0, { { 7, std::nan("") } });

    const auto* part = forms.stack.stackLocation(0);
    ASSERT_NE(part->attributesOf(outer), nullptr);
    ASSERT_EQ(part->attributesOf(outer)->size(), 3u);
    EXPECT_EQ(part->attributesOf(outer)->at(1).first, 7);
    EXPECT_TRUE(std::isnan(part->attributesOf(outer)->at(1).second));
    EXPECT_EQ(part->attributesOf(outer)->at(0).first, -3);
    EXPECT_EQ(part->attributesOf(outer)->at(0).second, 12.0);
    EXPECT_EQ(part->attributesOf(outer)->at(2), (std::pair<std::int32_t, double> { 8, 1.5 }));
    EXPECT_EQ(*part->attributesOf(inner), (AttributeList { { 7, -2.2 }, { 9, 1.0 } }));
    EXPECT_EQ(part->attributesOf(3), nullptr); // the leaves carry none

    // Later attributes: merged, and ignored beyond the location's events.
    forms.stack.addEventAttributes(EventAttributesRecord { 0, inner, { { 10, 3.0 }, { 7, 6.0 } } });
    EXPECT_EQ(*part->attributesOf(inner), (AttributeList { { 7, 6.0 }, { 9, 1.0 }, { 10, 3.0 } }));
    forms.stack.addEventAttributes(EventAttributesRecord { 0, 99, { { 10, 3.0 } } });
    forms.stack.addEventAttributes(EventAttributesRecord { 55, 1, { { 10, 3.0 } } });
    EXPECT_EQ(part->attributesOf(99), nullptr);
    EXPECT_FALSE(forms.trace.locations.contains(55));

    forms.stack.finalize(10);
    // Integer values: 4, -2 and 6; the one that is not a number is left out.
    EXPECT_EQ(forms.trace.attributes.valueList(7), (std::vector<std::int32_t> { -2, 4, 6 }));
    EXPECT_EQ(forms.trace.attributes.flags(7), AttributeDefinitions::onStatesFlag);
    EXPECT_EQ(forms.trace.attributes.flags(8), AttributeDefinitions::onStatesFlag);
    EXPECT_EQ(forms.stack.attributeIds().count(10), 1u);
}

TEST_F(StackRecordingTest, LocationsShareTheirRepresentativesStates)
{
    enter(1, 1, 4);
    forms.trace.locations.setRepresentative(5, 4);
    forms.trace.locations.indexOf(6);
    EXPECT_EQ(forms.stack.checkedLocationIndex(5), forms.stack.checkedLocationIndex(4));
    EXPECT_NE(forms.stack.checkedLocationIndex(4), nullptr);
    EXPECT_EQ(forms.stack.checkedLocationIndex(6), nullptr);
    try {
        forms.stack.checkedLocationIndex(7);
        FAIL();
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Non-existing location token specified!");
    }
    EXPECT_FALSE(forms.trace.locations.contains(7));
}

TEST_F(StackRecordingTest, BufferAccessorsAndSearch)
{
    const auto* empty = &forms.stack.findOrCreateLocation(3);
    EXPECT_FALSE(empty->hasEvents());
    EXPECT_EQ(empty->eventCount(), 1u);
    EXPECT_EQ(empty->fingerprint(), forms.stack.findOrCreateLocation(3).fingerprint());

    for (const Step& step : { E(1, 2), E(2, 4), L(4), E(3, 4), L(6), L(8) }) {
        if (step.enter)
            enter(step.function, step.time);
        else
            leave(step.time);
    }
    const auto* part = forms.stack.stackLocation(0);
    const auto& events = part->events();
    EXPECT_TRUE(part->hasEvents());
    EXPECT_EQ(part->firstEventTime(), 2.0);
    EXPECT_EQ(part->lastEventTime(), 8.0);
    EXPECT_EQ(part->eventCount(), 7u);

    EXPECT_EQ(events.indexAt(-1.0), 0u);
    EXPECT_EQ(events.indexAt(1.0), 0u);
    EXPECT_EQ(events.indexAt(2.0), 1u);
    EXPECT_EQ(events.indexAt(4.0), 4u); // last of the three events at 4
    EXPECT_EQ(events.indexAt(5.0), 4u);
    EXPECT_EQ(events.indexAt(100.0), 6u);
    EXPECT_EQ(firstIndexAt(events, 4.0), 2u);
    EXPECT_EQ(firstIndexAt(events, 5.0), 4u);
    EXPECT_EQ(firstIndexAt(events, 1.0), 0u);
    EXPECT_THROW(events.timeAt(7), std::out_of_range);
}

TEST(StackSearchTest, FirstIndexAtNeverStepsBelowEventOne)
{
    TwoForms forms;
    forms.defineFunctions({ 1, 2 });
    forms.record(0, { E(1, 0.0), E(2, 0.0), L(1.0), L(1.0) });
    const auto& events = forms.stackEvents(0);
    EXPECT_EQ(firstIndexAt(events, 0.0), 1u);
    EXPECT_EQ(firstIndexAt(events, 1.0), 3u);
}

TEST(FingerprintTest, ReadsAtMostFiftyTimes)
{
    TwoForms forms;
    forms.defineFunctions({ 1 });
    for (int i = 0; i < 30; ++i) {
        for (std::int32_t location : { 0, 1 }) {
            forms.stack.addEnterEvent(StateEventRecord { location, 1.0 + i, 1, -1, {} });
            forms.stack.addLeaveEvent(StateEventRecord { location, 1.5 + i + (i >= 25 ? location : 0), 0, -1, {} });
        }
    }
    // The two locations differ only after event 50.
    const auto* a = forms.stack.stackLocation(0);
    const auto* b = forms.stack.stackLocation(1);
    EXPECT_EQ(a->fingerprint(), b->fingerprint());
    EXPECT_NE(a->fingerprint(), 0u);
    forms.stack.addEnterEvent(StateEventRecord { 2, 1.0, 1, -1, {} });
    EXPECT_NE(forms.stack.stackLocation(2)->fingerprint(), a->fingerprint());
}

// ---- navigation and call levels ------------------------------------------

TEST(StackNavigationTest, ParentAndCurrentFrames)
{
    TwoForms forms;
    forms.defineFunctions({ 1, 2, 3 });
    // 0:E-1 1:E1 2:E2 3:L(1) 4:E3 5:E2 6:L(4) 7:L(1) 8:L(0)
    forms.record(0, { E(1, 1), E(2, 2), L(3), E(3, 4), E(2, 5), L(6), L(7), L(8) });
    const auto& events = forms.stackEvents(0);
    EXPECT_EQ(TdbStateStack::parentFrame(events, 0), TdbStateStack::noEvent);
    EXPECT_EQ(TdbStateStack::parentFrame(events, 1), 0u);
    EXPECT_EQ(TdbStateStack::parentFrame(events, 2), 1u);
    EXPECT_EQ(TdbStateStack::parentFrame(events, 3), 1u);
    EXPECT_EQ(TdbStateStack::parentFrame(events, 4), 1u);
    EXPECT_EQ(TdbStateStack::parentFrame(events, 5), 4u);
    EXPECT_EQ(TdbStateStack::currentFrame(events, 5, TdbState::noFilterSlot), 5u);
    EXPECT_EQ(TdbStateStack::currentFrame(events, 6, TdbState::noFilterSlot), 4u);
    EXPECT_EQ(TdbStateStack::currentFrame(events, 8, TdbState::noFilterSlot), 0u);

    const std::vector<std::int32_t> levels = { 1, 1, 2, 1, 2, 3, 2, 1, 1 };
    for (std::uint64_t n = 0; n < events.size(); ++n)
        EXPECT_EQ(callLevelAt(events, n, TdbState::noFilterSlot), levels[n]) << "event " << n;
    EXPECT_EQ(callLevelAt(events, TdbStateStack::noEvent, 0), 0);
    EXPECT_THROW(callLevelAt(events, events.size(), 0), std::out_of_range);

    // Hiding function 3 takes one level off the frames inside it.
    const unsigned slot = [&] {
        forms.stack.addFunctionFilter(1, rules({ rule(1, 0, false, { 3 }) }));
        return forms.stack.acquireFilterSlot(1);
    }();
    const std::vector<std::int32_t> filtered = { 1, 1, 2, 1, 1, 2, 1, 1, 1 };
    for (std::uint64_t n = 0; n < events.size(); ++n)
        EXPECT_EQ(callLevelAt(events, n, slot), filtered[n]) << "event " << n;
    EXPECT_EQ(TdbStateStack::currentFrame(events, 4, slot), 1u);
    EXPECT_EQ(TdbStateStack::currentFrame(events, 6, slot), 1u);
}

// ---- tree form -----------------------------------------------------------

class TreeRecordingTest : public ::testing::Test {
protected:
    TreeRecordingTest()
    {
        forms.defineFunctions({ 1, 2, 3 });
        definitions().defineCallingContext(10, 1, -1, 0, -1); // a
        definitions().defineCallingContext(11, 2, 10, 0, -1); // a/b
        definitions().defineCallingContext(12, 3, 11, 1, -1); // a/b/c (sampled)
        definitions().defineCallingContext(13, -1, -1, 0, -1); // a context without function
    }

    StateDefinitions& definitions() { return forms.definitions; }

    std::uint64_t event(
        std::int32_t context, std::uint8_t kind, double time, std::int32_t location = 0, AttributeMap attributes = {})
    {
        StateEventRecord record { location, time, context, kind, std::move(attributes) };
        return forms.tree.addStateEvent(record);
    }

    std::string buffer(std::int32_t location = 0)
    {
        std::ostringstream text;
        const auto& events = forms.treeEvents(location);
        for (std::uint64_t i = 0; i < events.size(); ++i) {
            const auto& e = events[i];
            text << (i ? " " : "") << definitions().context(e.context).id << ':' << int(e.kind) << '@' << e.time << '+'
                 << e.levelDelta;
        }
        return text.str();
    }

    TwoForms forms;
};

TEST_F(TreeRecordingTest, RecordsEventsAndReturnsFrames)
{
    forms.trace.startTime = 1.0;
    StateEventRecord early { 0, 0.5, 10, TdbStateTree::enterKind, { { 4, 1.0 } } };
    EXPECT_EQ(forms.tree.addStateEvent(early), 1u);
    EXPECT_EQ(early.time, 1.0);
    EXPECT_EQ(event(11, 2, 2, 0, { { 4, 2.0 } }), 2u);
    EXPECT_EQ(event(12, 1, 3, 0, { { 4, 3.0 } }), 3u); // a sample keeps its own index
    EXPECT_EQ(event(11, 3, 2.5, 0, { { 5, 9.0 } }), 2u); // raised to 3, closes a/b
    StateEventRecord late { 0, 1.0, 10, TdbStateTree::leaveKind, {} };
    EXPECT_EQ(forms.tree.addStateEvent(late), 1u);
    EXPECT_EQ(late.time, 3.0);
    EXPECT_EQ(forms.tree.eventCount(), 5u);

    const auto* part = forms.tree.treeLocation(0);
    EXPECT_EQ(*part->attributesOf(2), (AttributeList { { 4, 2.0 }, { 5, 9.0 } }));
    EXPECT_EQ(*part->attributesOf(3), (AttributeList { { 4, 3.0 } }));
    EXPECT_EQ(part->openFrames(), (std::vector<std::uint64_t> { 0 }));

    // Leaving the no-state frame, then one leave more: recorded on its own index.
    EXPECT_EQ(event(-1, 3, 4), 0u);
    EXPECT_EQ(event(10, 3, 5, 0, { { 4, 8.0 } }), 7u);
    EXPECT_EQ(*part->attributesOf(7), (AttributeList { { 4, 8.0 } }));

    EXPECT_THROW(event(99, 2, 6), std::out_of_range);
}

struct TreeFinalizeCase {
    const char* name;
    // (context id, kind, time)
    std::vector<std::tuple<std::int32_t, int, double>> events;
    double endTime;
    // "context:kind@time+levelDelta" after finalize
    std::string expected;
};

class TreeFinalizeCases : public TreeRecordingTest, public ::testing::WithParamInterface<TreeFinalizeCase> { };

TEST_P(TreeFinalizeCases, SetsLevelDeltasAndClosesFrames)
{
    forms.tree.findOrCreateLocation(0);
    for (const auto& [context, kind, time] : GetParam().events)
        event(context, static_cast<std::uint8_t>(kind), time);
    definitions().finalize();
    forms.tree.finalize(GetParam().endTime);
    EXPECT_EQ(buffer(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, TreeFinalizeCases,
    ::testing::Values(TreeFinalizeCase { "nesting",
                          { { 10, 2, 1 }, { 11, 2, 2 }, { 12, 2, 3 }, { 12, 3, 4 }, { 11, 3, 5 }, { 10, 3, 6 } }, 10,
                          "-1:2@0+0 10:2@1+1 11:2@2+1 12:2@3+1 12:3@4+0 11:3@5+0 10:3@6+0 -1:3@10+0" },
        TreeFinalizeCase { "enter below an unrecorded parent",
            { { 10, 2, 1 }, { 12, 2, 2 }, { 12, 3, 3 }, { 10, 3, 4 } }, 10,
            "-1:2@0+0 10:2@1+1 12:2@2+2 12:3@3+0 10:3@4+0 -1:3@10+0" },
        TreeFinalizeCase { "unclosed frames are closed innermost first", { { 10, 2, 1 }, { 11, 2, 2 } }, 1,
            "-1:2@0+0 10:2@1+1 11:2@2+1 11:3@3+0 10:3@3+0 -1:3@3+0" },
        TreeFinalizeCase { "samples measure from the current depth",
            { { 10, 2, 1 }, { 12, 1, 2 }, { 10, 1, 3 }, { 10, 3, 4 }, { 11, 0, 5 } }, 10,
            "-1:2@0+0 10:2@1+1 12:1@2+2 10:1@3+0 10:3@4+0 11:0@5+2 -1:3@10+0" },
        TreeFinalizeCase { "a context without function clears the frames",
            { { 10, 2, 1 }, { 11, 2, 2 }, { 13, 7, 3 }, { 12, 2, 4 } }, 10,
            "-1:2@0+0 10:2@1+1 11:2@2+1 13:7@3+1 12:2@4+3 12:3@10+0 -1:3@10+0" },
        TreeFinalizeCase { "an empty location gets no closing events", {}, 10, "-1:2@0+0" }),
    [](const ::testing::TestParamInfo<TreeFinalizeCase>& info) {
        std::string name = info.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST_F(TreeRecordingTest, ReportsInstrumentedAndSampleEvents)
{
    forms.tree.findOrCreateLocation(0);
    EXPECT_FALSE(forms.tree.hasInstrumentedEvents());
    EXPECT_FALSE(forms.tree.hasSampleEvents());
    event(12, 1, 1, 1);
    definitions().finalize();
    forms.tree.finalize(10);
    // The closing leave that finalize writes is not an instrumented event.
    EXPECT_FALSE(forms.tree.hasInstrumentedEvents());
    EXPECT_TRUE(forms.tree.hasSampleEvents());
    event(10, 2, 11, 2);
    EXPECT_TRUE(forms.tree.hasInstrumentedEvents());
}

TEST_F(TreeRecordingTest, LastAdmittedAtOrBefore)
{
    event(10, 2, 1);
    event(12, 1, 2);
    event(12, 0, 3);
    event(10, 3, 4);
    const auto& events = forms.treeEvents(0);
    EXPECT_EQ(events.lastAdmittedAtOrBefore(4, 0), 4u);
    EXPECT_EQ(events.lastAdmittedAtOrBefore(4, 2), 3u);
    EXPECT_EQ(events.lastAdmittedAtOrBefore(2, 1), 1u);
    EXPECT_EQ(events.lastAdmittedAtOrBefore(1, 2), 1u); // none admitted: the index itself
    EXPECT_EQ(events.lastAdmittedAtOrBefore(4, 5), 4u);
    EXPECT_EQ(events.lastAdmittedAtOrBefore(TdbState::notRecorded, 1), TdbState::notRecorded);
}

TEST_F(TreeRecordingTest, AppendLevelEntries)
{
    const std::uint32_t a = definitions().contextIndex(10);
    const std::uint32_t b = definitions().contextIndex(11);
    const std::uint32_t c = definitions().contextIndex(12);
    using Entries = std::vector<std::pair<std::int32_t, std::int32_t>>;

    LevelLists levels;
    appendLevelEntries(forms.tree, 5, false, {}, 0, levels);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_TRUE(levels[0].empty());

    levels.assign(3, {});
    appendLevelEntries(forms.tree, 5, false, {}, 0, levels);
    EXPECT_TRUE(levels[0].empty());
    EXPECT_EQ(levels[1], (Entries { { -1, 5 } }));
    EXPECT_EQ(levels[2], (Entries { { -1, 5 } }));

    // Path a/b/c, innermost first; every level from the first level + 1.
    levels.assign(5, {});
    appendLevelEntries(forms.tree, 6, false, { c, b, a }, 1, levels);
    EXPECT_TRUE(levels[0].empty());
    EXPECT_TRUE(levels[1].empty());
    EXPECT_EQ(levels[2], (Entries { { 2, 6 } }));
    EXPECT_EQ(levels[3], (Entries { { 3, 6 } }));
    EXPECT_EQ(levels[4], (Entries { { -1, 6 } }));

    levels.assign(5, {});
    appendLevelEntries(forms.tree, 7, true, { c, b, a }, 0, levels);
    EXPECT_EQ(levels[0], (Entries { { -1, 7 } }));
    EXPECT_EQ(levels[1], (Entries { { -1, 7 } }));
    EXPECT_EQ(levels[2], (Entries { { -1, 7 } }));
    EXPECT_EQ(levels[3], (Entries { { 3, 7 } }));
    EXPECT_EQ(levels[4], (Entries { { -1, 7 } }));
    // The innermost level at the first level is not repeated.
    appendLevelEntries(forms.tree, 8, true, { c, b, a }, 3, levels);
    EXPECT_EQ(levels[3], (Entries { { 3, 7 } }));
    EXPECT_EQ(levels[4], (Entries { { -1, 7 }, { -1, 8 } }));
}

// ---- both forms ----------------------------------------------------------

struct Script {
    const char* name;
    std::vector<Step> steps;
};

const std::vector<Script> scripts = {
    { "nesting", { E(1, 1), E(2, 2), E(3, 3), L(4), L(5), E(3, 6), E(2, 7), L(8), L(9), L(10) } },
    { "recursion", { E(1, 1), E(2, 2), E(1, 3), E(1, 4), E(2, 5), L(6), L(7), L(8), L(9), L(10) } },
    { "unclosed", { E(1, 1), E(2, 2), L(3), E(3, 4), E(1, 5), E(2, 6) } },
    { "siblings", { E(1, 1), E(2, 2), L(3), E(2, 4), L(5), E(2, 6), E(2, 7), L(8), L(9), L(10), E(3, 11) } },
    { "equal times", { E(1, 1), E(2, 1), L(1), E(3, 1), L(2), L(2) } },
};

struct FilterCase {
    const char* name;
    FunctionFilterRules filter;
};

const std::vector<FilterCase> filterCases = {
    { "none", {} },
    { "function list", rules({ rule(1, 0, false, { 2 }) }) },
    { "function list negated", rules({ rule(1, 0, true, { 2 }) }) },
    { "level at most 1", rules({ rule(4, 1) }) },
    { "level at least 2", rules({ rule(4, 2, true) }) },
    { "call path", rules({ rule(3, 0, false, { 2 }) }) },
    { "call path negated", rules({ rule(3, 0, true, { 3 }) }) },
    { "recursion", rules({ rule(5, 1) }) },
    { "recursion twice", rules({ rule(5, 2) }) },
    { "all of level and list", rules({ rule(4, 2, true), rule(1, 0, false, { 2, 3 }) }, 1) },
    { "any of level and list", rules({ rule(4, 3, true), rule(1, 0, false, { 3 }) }, 0) },
};

class FormsAgree : public ::testing::TestWithParam<std::tuple<Script, FilterCase>> { };

TEST_P(FormsAgree, OnCallLevelsAndCurrentStates)
{
    const auto& [script, filterCase] = GetParam();
    TwoForms forms;
    forms.defineFunctions({ 1, 2, 3 });
    forms.record(0, script.steps);
    forms.finalize(20);

    unsigned stackSlot = TdbState::noFilterSlot;
    unsigned treeSlot = TdbState::noFilterSlot;
    if (!filterCase.filter.rules.empty()) {
        forms.stack.addFunctionFilter(3, filterCase.filter);
        forms.tree.addFunctionFilter(3, filterCase.filter);
        stackSlot = forms.stack.acquireFilterSlot(3);
        treeSlot = forms.tree.acquireFilterSlot(3);
        ASSERT_LT(stackSlot, TdbState::filterSlotCount);
        ASSERT_LT(treeSlot, TdbState::filterSlotCount);
    }

    const auto& stackEvents = forms.stackEvents(0);
    const auto& treeEvents = forms.treeEvents(0);
    // The tree form closes with one more leave, of the no-state context.
    ASSERT_EQ(treeEvents.size(), stackEvents.size() + 1);

    WalkerFrames frames;
    TreeEventWalker walker;
    walker.start(treeEvents, forms.definitions, 0, static_cast<std::int32_t>(treeSlot), frames, -infinity, infinity);
    for (std::uint64_t n = 0; n < stackEvents.size(); ++n) {
        EXPECT_EQ(stackEvents[n].time, treeEvents[n].time);
        walker.moveTo(n);
        const std::int32_t treeLevel = std::max<std::int32_t>(1, static_cast<std::int32_t>(frames.openFrames.size()));
        const std::int32_t treeFunction
            = frames.openFrames.empty() ? -1 : forms.definitions.context(frames.openFrames.back().context).functionId;
        const std::uint64_t stackFrame = TdbStateStack::currentFrame(stackEvents, n, stackSlot);
        EXPECT_EQ(callLevelAt(stackEvents, n, stackSlot), treeLevel) << "event " << n;
        EXPECT_EQ(functionOfFrame(forms.definitions, stackEvents, stackFrame), treeFunction) << "event " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Scripts, FormsAgree,
    ::testing::Combine(::testing::ValuesIn(scripts), ::testing::ValuesIn(filterCases)),
    [](const ::testing::TestParamInfo<std::tuple<Script, FilterCase>>& info) {
        std::string name = std::get<0>(info.param).name;
        name += '_';
        name += std::get<1>(info.param).name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

} // namespace
