#include "server/worker/StateQueryCases.h"

#include "serialization/CtpError.h"
#include "worker/statedb/CallLevelTimeline.h"

#include <gtest/gtest.h>

#include <deque>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

using namespace statedb_test;

namespace {

using Request = Ctp::CallLevelTimeline::ClientRequest;

Request levelRequest(double start, double stop, std::uint32_t width, Ctp::StateMode mode = Ctp::StateMode::Inclusive,
    std::uint32_t filterId = 0)
{
    Request request;
    request.timeline.startTime = start;
    request.timeline.stopTime = stop;
    request.timeline.timelineWidth = width;
    request.stateMode = mode;
    request.functionFilterId = filterId;
    return request;
}

// Each level as one character per pixel: the function id's digit, '.' for
// an empty level, ' ' before the level's first run. Also checks that runs
// stand in pixel order inside the row.
std::vector<std::string> picture(const Ctp::CallLevelTimeline::Timeline& timeline, std::uint32_t width)
{
    std::vector<std::string> rows;
    for (const auto& runs : timeline.callLevels) {
        std::string row(width, ' ');
        for (std::size_t k = 0; k < runs.size(); ++k) {
            if (k > 0) {
                EXPECT_LE(runs[k - 1].startPixel, runs[k].startPixel);
            }
            const std::uint32_t end = k + 1 < runs.size() ? runs[k + 1].startPixel : width;
            for (std::uint32_t x = runs[k].startPixel; x < end && x < width; ++x)
                row[x] = runs[k].stateId < 0 ? '.' : static_cast<char>('0' + runs[k].stateId);
        }
        rows.push_back(row);
    }
    return rows;
}

using Rows = std::vector<std::string>;

// f (1) from 1.5 to 9.5 calls g (2) from 3.5 to 7.5; pixels of width 1.
const std::vector<Step> fCallsG = { E(1, 1.5), E(2, 3.5), L(7.5), L(9.5) };

TEST(CallLevelTimelineTest, TreeFormDrawsTheStackAfterEachPixelsEvents)
{
    ScriptedForms forms(fCallsG);
    // g from pixel 3; the pixel of its leave already shows the stack after it.
    EXPECT_EQ(picture(getCallLevelTimeline(forms.tree, 0, levelRequest(0, 10, 10)), 10),
        (Rows { "          ", ".11111111.", "   2222..." }));
    // Innermost only: every other level is empty at each drawn pixel.
    EXPECT_EQ(picture(getCallLevelTimeline(forms.tree, 0, levelRequest(0, 10, 10, Ctp::StateMode::Exclusive)), 10),
        (Rows { "..........", ".11....11.", "   2222..." }));
}

TEST(CallLevelTimelineTest, StackFormShowsTheFirstFunctionOfEachPixel)
{
    ScriptedForms forms(fCallsG);
    EXPECT_EQ(picture(getCallLevelTimeline(forms.stack, 0, levelRequest(0, 10, 10)), 10),
        (Rows { "..........", ".111111111", "...22222.." }));
    EXPECT_EQ(picture(getCallLevelTimeline(forms.stack, 0, levelRequest(0, 10, 10, Ctp::StateMode::Exclusive)), 10),
        (Rows { "..........", ".111...111", "...22222.." }));
    // A window after every event shows the stack at its start throughout.
    EXPECT_EQ(
        picture(getCallLevelTimeline(forms.stack, 0, levelRequest(5, 6, 4)), 4), (Rows { "....", "1111", "2222" }));
}

TEST(CallLevelTimelineTest, SampledStacksAreNotStretchedOverWideGaps)
{
    // Samples only: f > g at 1, f at 30; 40 pixels of width 1.
    TwoForms forms;
    forms.defineFunctions({ 1, 2 });
    forms.definitions.defineCallingContext(10, 1, -1, 1, -1);
    forms.definitions.defineCallingContext(11, 2, 10, 1, -1);
    for (const auto& [time, context] : { std::pair { 1.0, 11 }, std::pair { 30.0, 10 } }) {
        StateEventRecord sample { 0, time, context, 1, {} };
        forms.tree.addStateEvent(sample);
    }
    forms.finalize(40);
    const auto timeline = getCallLevelTimeline(forms.tree, 0, levelRequest(0, 40, 40));
    // g ends 2 pixels before the later sample.
    EXPECT_EQ(picture(timeline, 40),
        (Rows { std::string(40, ' '), "." + std::string(27, '1') + ".." + std::string(9, '1') + ".",
            " " + std::string(27, '2') + std::string(12, '.') }));
    EXPECT_EQ(timeline.samplePositions, (std::vector<std::uint32_t> { 1, 30 }));
}

TEST(CallLevelTimelineTest, ContextPathsAndTheLevelsAlreadyOpen)
{
    // 1{ 2{ 3{} } } : events 1 to 6 after the initial one.
    ScriptedForms forms({ E(1, 1), E(2, 2), E(3, 3), L(4), L(5), L(6) });
    const TdbStateTree::Events& events = forms.treeEvents(0);
    struct Expected {
        std::uint64_t event;
        std::vector<std::int32_t> functions; // innermost first
        std::uint32_t open;
    };
    const std::vector<Expected> expected = { { 0, { -1 }, 0 }, { 1, { 1 }, 0 }, { 2, { 2, 1 }, 1 },
        { 3, { 3, 2, 1 }, 2 }, { 4, { 2, 1 }, 2 }, { 5, { 1 }, 1 }, { 6, { -1 }, 0 }, { 99, {}, 0 } };
    std::deque<std::uint32_t> path { 7 };
    for (const Expected& e : expected) {
        EXPECT_EQ(contextPathAt(forms.definitions, events, e.event, path, TdbState::noFilterSlot), e.open) << e.event;
        std::vector<std::int32_t> functions;
        for (const std::uint32_t node : path)
            functions.push_back(forms.definitions.context(node).functionId);
        EXPECT_EQ(functions, e.functions) << e.event;
    }
}

TEST(CallLevelTimelineTest, EmptyAndRefusedCases)
{
    ScriptedForms forms(fCallsG);
    for (TdbState* form : { static_cast<TdbState*>(&forms.stack), static_cast<TdbState*>(&forms.tree) }) {
        EXPECT_EQ(getCallLevelTimeline(*form, 0, levelRequest(0, 10, 0)), Ctp::CallLevelTimeline::Timeline {});
        EXPECT_EQ(getCallLevelTimeline(*form, 0, levelRequest(10, 0, 5)), Ctp::CallLevelTimeline::Timeline {});
        EXPECT_EQ(getCallLevelTimeline(*form, 1, levelRequest(0, 10, 5)), Ctp::CallLevelTimeline::Timeline {});
        EXPECT_THROW(getCallLevelTimeline(*form, 99, levelRequest(0, 10, 5)), std::out_of_range);
        EXPECT_THROW(getCallLevelTimeline(*form, 0, levelRequest(0, 10, 1u << 20)), Ctp::Error);
        EXPECT_THROW(
            getCallLevelTimeline(*form, 0, levelRequest(0, std::numeric_limits<double>::infinity(), 5)), Ctp::Error);
    }
}

// Every form and script draws each level in non-decreasing pixels inside
// the width, level 0 empty throughout.
class CallLevelTimelineShape : public ::testing::TestWithParam<std::tuple<Script, FilterCase, Window>> { };

TEST_P(CallLevelTimelineShape, RunsStayInsideTheRow)
{
    const auto& [script, filterCase, window] = GetParam();
    ScriptedForms forms(script.steps, filterCase.filter);
    const std::uint32_t filterId = filterCase.filter.rules.empty() ? 0 : ScriptedForms::filterId;
    for (TdbState* form : { static_cast<TdbState*>(&forms.stack), static_cast<TdbState*>(&forms.tree) }) {
        const auto timeline = getCallLevelTimeline(
            *form, 0, levelRequest(window.start, window.stop, window.width, Ctp::StateMode::Inclusive, filterId));
        for (const auto& runs : timeline.callLevels) {
            for (const auto& run : runs)
                EXPECT_LT(run.startPixel, window.width);
        }
        if (!timeline.callLevels.empty()) {
            for (const auto& run : timeline.callLevels.front())
                EXPECT_EQ(run.stateId, -1);
        }
        picture(timeline, window.width);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CallLevelTimelineShape,
    ::testing::Combine(
        ::testing::ValuesIn(queryScripts()), ::testing::ValuesIn(queryFilters()), ::testing::ValuesIn(queryWindows())),
    [](const auto& info) {
        return testName(std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_"
            + std::get<2>(info.param).name);
    });

} // namespace
