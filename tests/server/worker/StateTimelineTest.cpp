#include "server/worker/StateQueryCases.h"

#include "serialization/CtpError.h"
#include "worker/statedb/QueryLimits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace statedb_test;

namespace {

Ctp::StateTimeline::ClientRequest timelineRequest(
    double start, double stop, std::uint32_t width, std::uint32_t filterId = 0, std::int32_t eventMode = 0)
{
    Ctp::StateTimeline::ClientRequest request;
    request.timeline.startTime = start;
    request.timeline.stopTime = stop;
    request.timeline.timelineWidth = width;
    request.functionFilterId = filterId;
    request.eventMode = eventMode;
    return request;
}

// "pixel:state" per entry. Also checks what every entry must hold.
std::string text(const Stp::StateTimeline::StateList& row)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const auto& entry = row[i];
        EXPECT_EQ(entry.weights.entries.size(), 1u);
        EXPECT_TRUE(entry.weights.sorted);
        if (i > 0) {
            EXPECT_GT(entry.start, row[i - 1].start);
            out << ' ';
        }
        if (entry.weights.entries.empty())
            continue;
        EXPECT_EQ(entry.weights.entries.front().second, 1u);
        out << entry.start << ':' << entry.weights.entries.front().first;
    }
    return out.str();
}

// ---- both forms against written-out rows -------------------------------------

struct TimelineCase {
    const char* name;
    std::vector<Step> steps;
    FunctionFilterRules filter;
    double start;
    double stop;
    std::uint32_t width;
    std::string expected;
};

void PrintTo(const TimelineCase& c, std::ostream* out)
{
    *out << c.name;
}

class TimelineRows : public ::testing::TestWithParam<TimelineCase> { };

TEST_P(TimelineRows, BothFormsGiveTheRow)
{
    const TimelineCase& c = GetParam();
    ScriptedForms forms(c.steps, c.filter);
    const std::uint32_t filterId = c.filter.rules.empty() ? 0 : ScriptedForms::filterId;
    const auto request = timelineRequest(c.start, c.stop, c.width, filterId);
    EXPECT_EQ(text(forms.stack.getStateTimeline(0, request)), c.expected) << "stack form";
    EXPECT_EQ(text(forms.tree.getStateTimeline(0, request)), c.expected) << "tree form";
}

const std::vector<Step> nesting = queryScripts()[0].steps;

INSTANTIATE_TEST_SUITE_P(Cases, TimelineRows,
    ::testing::Values(
        TimelineCase { "nesting", nesting, {}, 0, 12, 12, "0:-1 1:1 2:2 3:3 4:2 5:1 6:3 7:2 8:3 9:1 10:-1 11:-1" },
        TimelineCase { "coarse pixels sample their start", nesting, {}, 0, 12, 6, "0:-1 1:2 3:3 5:-1" },
        TimelineCase { "window edges inside calls", nesting, {}, 2.5, 8.5, 6, "0:2 1:3 2:2 3:1 4:3 5:2" },
        TimelineCase { "a hidden function shows its caller", nesting, rules({ rule(1, 0, false, { 2 }) }), 0, 12, 12,
            "0:-1 1:1 3:3 4:1 6:3 9:1 10:-1 11:-1" },
        TimelineCase { "a hidden outer function leaves no state", nesting, rules({ rule(1, 0, false, { 1 }) }), 0, 12,
            12, "0:-1 2:2 3:3 4:2 5:-1 6:3 7:2 8:3 9:-1 11:-1" },
        TimelineCase {
            "recursion", queryScripts()[1].steps, {}, 0, 12, 12, "0:-1 1:1 2:2 3:1 5:2 6:1 8:2 9:1 10:-1 11:-1" },
        TimelineCase {
            "unclosed calls end at the end time", queryScripts()[2].steps, {}, 0, 24, 6, "0:-1 1:3 2:2 5:-1" },
        TimelineCase {
            "states narrower than a pixel between samples", queryScripts()[3].steps, {}, 0, 5, 5, "0:-1 1:1 4:1" },
        TimelineCase {
            "events at one time: the last one counts", queryScripts()[5].steps, {}, 0, 4, 4, "0:-1 1:3 2:-1 3:-1" },
        TimelineCase { "start equal to stop samples one time", nesting, {}, 3.5, 3.5, 3, "0:3 2:3" },
        TimelineCase { "one pixel", nesting, {}, 3.5, 100, 1, "0:3" },
        TimelineCase { "a window before every event", nesting, {}, -10, 0.5, 4, "0:-1 3:-1" }),
    [](const ::testing::TestParamInfo<TimelineCase>& info) { return testName(info.param.name); });

// ---- both forms alike over scripts, filters and windows -----------------------

class TimelineFormsAgree : public ::testing::TestWithParam<std::tuple<Script, FilterCase, Window>> { };

TEST_P(TimelineFormsAgree, OnEveryPixel)
{
    const auto& [script, filterCase, window] = GetParam();
    ScriptedForms forms(script.steps, filterCase.filter);
    const std::uint32_t filterId = filterCase.filter.rules.empty() ? 0 : ScriptedForms::filterId;
    const auto request = timelineRequest(window.start, window.stop, window.width, filterId);
    const auto stackRow = forms.stack.getStateTimeline(0, request);
    EXPECT_EQ(text(stackRow), text(forms.tree.getStateTimeline(0, request)));
    ASSERT_FALSE(stackRow.empty());
    EXPECT_EQ(stackRow.front().start, 0u);
    EXPECT_EQ(stackRow.back().start, window.width - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, TimelineFormsAgree,
    ::testing::Combine(
        ::testing::ValuesIn(queryScripts()), ::testing::ValuesIn(queryFilters()), ::testing::ValuesIn(queryWindows())),
    [](const auto& info) {
        return testName(std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_"
            + std::get<2>(info.param).name);
    });

// ---- single behaviours ----------------------------------------------------------

class StateTimelineTest : public ::testing::Test {
protected:
    StateTimelineTest()
        : forms(nesting)
    {
    }

    // Runs the request on both forms; both must answer alike.
    std::string both(const Ctp::StateTimeline::ClientRequest& request, std::int32_t location = 0)
    {
        const std::string stackRow = text(forms.stack.getStateTimeline(location, request));
        EXPECT_EQ(text(forms.tree.getStateTimeline(location, request)), stackRow);
        return stackRow;
    }

    ScriptedForms forms;
};

TEST_F(StateTimelineTest, EmptyRowsForNothingToShow)
{
    // A location that has only the initial event: no state, first and last pixel.
    EXPECT_EQ(both(timelineRequest(0, 10, 5), 1), "0:-1 4:-1");
    EXPECT_EQ(both(timelineRequest(5, 4, 5)), "");
    EXPECT_EQ(both(timelineRequest(0, 10, 0)), "");
    // A known location whose representative holds no part.
    forms.trace.locations.indexOf(7);
    EXPECT_EQ(both(timelineRequest(0, 10, 5), 7), "");
}

TEST_F(StateTimelineTest, UnknownLocationsAreRangeErrors)
{
    EXPECT_THROW(forms.stack.getStateTimeline(99, timelineRequest(0, 10, 5)), std::out_of_range);
    EXPECT_THROW(forms.tree.getStateTimeline(99, timelineRequest(0, 10, 5)), std::out_of_range);
}

TEST_F(StateTimelineTest, HostileWindowsAreRefused)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double huge = std::numeric_limits<double>::max();
    const std::vector<Ctp::StateTimeline::ClientRequest> refused = {
        timelineRequest(0, 10, QueryLimits::maxTimelineWidth + 1),
        timelineRequest(0, 10, std::numeric_limits<std::uint32_t>::max()),
        timelineRequest(nan, 10, 5),
        timelineRequest(0, nan, 5),
        timelineRequest(-inf, 10, 5),
        timelineRequest(0, inf, 5),
        // Finite ends whose distance is not.
        timelineRequest(-huge, huge, 5),
    };
    for (const auto& request : refused) {
        for (TdbState* form : { static_cast<TdbState*>(&forms.stack), static_cast<TdbState*>(&forms.tree) }) {
            try {
                form->getStateTimeline(0, request);
                ADD_FAILURE() << "accepted " << request.timeline.startTime << ' ' << request.timeline.stopTime << ' '
                              << request.timeline.timelineWidth;
            } catch (const Ctp::Error& error) {
                EXPECT_EQ(error.type(), Ctp::Error::InvalidArgument);
            }
        }
    }
}

TEST_F(StateTimelineTest, TheWidestRowIsBoundedByThePixelCount)
{
    const std::uint32_t width = QueryLimits::maxTimelineWidth;
    const auto request = timelineRequest(0, 12, width);
    const auto stackRow = forms.stack.getStateTimeline(0, request);
    const auto treeRow = forms.tree.getStateTimeline(0, request);
    EXPECT_EQ(stackRow, treeRow);
    // One entry per change of state and the last pixel.
    EXPECT_EQ(stackRow.size(), 12u);
    EXPECT_EQ(stackRow.back().start, width - 1);
}

TEST_F(StateTimelineTest, AFilterIdWithoutAFilterShowsEveryFunction)
{
    EXPECT_EQ(both(timelineRequest(0, 12, 12, 42)), both(timelineRequest(0, 12, 12)));
}

// ---- where the forms differ: the event mode -------------------------------------

TEST(StateTimelineEventModeTest, OnlyTheTreeFormReadsSamples)
{
    TwoForms forms;
    forms.defineFunctions({ 1, 2 });
    forms.record(0, { E(1, 1), E(2, 2), L(5), L(9) });
    const std::int32_t inOne = forms.contextOf({ 1 });
    const std::int32_t inTwo = forms.contextOf({ 1, 2 });
    const auto add = [&](std::int32_t location, double time, std::int32_t context, std::int32_t kind) {
        StateEventRecord record { location, time, context, kind, {} };
        forms.tree.addStateEvent(record);
    };
    // Location 1: samples only, in 1/2 at 2.5 and in 1 at 6.
    add(1, 2.5, inTwo, 1);
    add(1, 6, inOne, 1);
    // Location 2: the same samples between an enter of 1 at 1 and its leave at 4.
    add(2, 1, inOne, TdbStateTree::enterKind);
    add(2, 2.5, inTwo, 1);
    add(2, 4, inOne, TdbStateTree::leaveKind);
    add(2, 6, inOne, 1);
    forms.finalize(10);

    const auto request = [](std::int32_t eventMode) { return timelineRequest(0, 10, 10, 0, eventMode); };
    constexpr std::int32_t samples = Ctp::EventMode::SamplesOnly;
    constexpr std::int32_t events = Ctp::EventMode::EventsOnly;
    constexpr std::int32_t both = Ctp::EventMode::EventsAndSamples;
    // The stack form has no samples and no event mode.
    EXPECT_EQ(text(forms.stack.getStateTimeline(0, request(samples))), "0:-1 1:1 2:2 5:1 9:-1");
    EXPECT_EQ(text(forms.tree.getStateTimeline(0, request(both))), "0:-1 1:1 2:2 5:1 9:-1");
    // Samples only: enters and leaves are not read.
    EXPECT_EQ(text(forms.tree.getStateTimeline(0, request(samples))), "0:-1 9:-1");
    // A sample's frames hold until the next event; a pixel that holds
    // neither a sample nor an earlier sample as its last event has none.
    EXPECT_EQ(text(forms.tree.getStateTimeline(1, request(samples))), "0:-1 2:2 6:1 9:1");
    EXPECT_EQ(text(forms.tree.getStateTimeline(2, request(samples))), "0:-1 2:2 4:-1 5:1 9:1");
    // Events only: the samples are not read.
    EXPECT_EQ(text(forms.tree.getStateTimeline(1, request(events))), "0:-1 9:-1");
    // The first admitted event of pixel 3 is the leave at its end.
    EXPECT_EQ(text(forms.tree.getStateTimeline(2, request(events))), "0:-1 1:1 3:-1 9:-1");
    EXPECT_EQ(text(forms.tree.getStateTimeline(2, request(both))), "0:-1 1:1 3:2 4:-1 6:1 9:1");
}

} // namespace
