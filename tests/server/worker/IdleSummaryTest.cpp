#include "server/worker/StateQueryCases.h"

#include "serialization/CtpError.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace statedb_test;

namespace {

Ctp::IdleSummary::ClientRequest idleRequest(
    double start, double stop, std::uint32_t filterId = 0, std::int32_t eventMode = Ctp::EventMode::EventsOnly)
{
    Ctp::IdleSummary::ClientRequest request;
    request.startTime = start;
    request.stopTime = stop;
    request.functionFilterId = filterId;
    request.eventMode = eventMode;
    return request;
}

// "[begin,end]" per interval. Also checks that the list is sorted, free of
// touching or empty intervals and inside the window.
std::string text(const std::vector<utils::Interval>& busy, double start, double stop)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < busy.size(); ++i) {
        const auto& [begin, end] = busy[i];
        EXPECT_LT(begin, end);
        EXPECT_GE(begin, start);
        EXPECT_LE(end, stop);
        if (i > 0) {
            EXPECT_LT(busy[i - 1].second, begin);
            out << ' ';
        }
        out << '[' << begin << ',' << end << ']';
    }
    return out.str();
}

// ---- both forms against written-out lists ---------------------------------------

struct IdleCase {
    const char* name;
    std::vector<Step> steps;
    FunctionFilterRules filter;
    double start;
    double stop;
    std::string expected;
};

void PrintTo(const IdleCase& c, std::ostream* out)
{
    *out << c.name;
}

class IdleRows : public ::testing::TestWithParam<IdleCase> { };

TEST_P(IdleRows, BothFormsGiveTheBusyIntervals)
{
    const IdleCase& c = GetParam();
    ScriptedForms forms(c.steps, c.filter);
    const std::uint32_t filterId = c.filter.rules.empty() ? 0 : ScriptedForms::filterId;
    const auto request = idleRequest(c.start, c.stop, filterId);
    EXPECT_EQ(text(forms.stack.getIdleSummary(0, request), c.start, c.stop), c.expected) << "stack form";
    EXPECT_EQ(text(forms.tree.getIdleSummary(0, request), c.start, c.stop), c.expected) << "tree form";
}

const std::vector<Step> nesting = queryScripts()[0].steps;
const std::vector<Step> twoCalls = { E(1, 1), L(3), E(2, 5), L(7) };

INSTANTIATE_TEST_SUITE_P(Cases, IdleRows,
    ::testing::Values(IdleCase { "nested calls merge", nesting, {}, 0, 12, "[1,10]" },
        IdleCase { "a call open across the whole window", nesting, {}, 2.5, 8.5, "[2.5,8.5]" },
        IdleCase { "a window inside a single call", { E(1, 1), L(10) }, {}, 3, 5, "[3,5]" },
        IdleCase {
            "entered before the window, left inside", { E(1, 1), L(4), E(2, 6), L(7) }, {}, 2, 8, "[2,4] [6,7]" },
        IdleCase { "entered inside the window, open at its end", { E(1, 3), L(9) }, {}, 0, 5, "[3,5]" },
        IdleCase { "touching calls merge", { E(1, 1), L(2), E(2, 2), L(3) }, {}, 0, 5, "[1,3]" },
        IdleCase {
            "a filter that hides every function", nesting, rules({ rule(1, 0, false, { 1, 2, 3 }) }), 0, 12, "" },
        IdleCase { "a hidden caller leaves its callees busy", nesting, rules({ rule(1, 0, false, { 1 }) }), 0, 12,
            "[2,5] [6,9]" },
        IdleCase {
            "a hidden callee inside a visible caller", nesting, rules({ rule(1, 0, false, { 2 }) }), 0, 12, "[1,10]" },
        IdleCase { "unclosed calls end at the end time", queryScripts()[2].steps, {}, 0, 30, "[1,20]" },
        IdleCase { "unclosed calls open at the window end", queryScripts()[2].steps, {}, 0, 10, "[1,10]" },
        IdleCase { "a call of no length holds no time", { E(1, 2), L(2) }, {}, 0, 5, "" },
        IdleCase { "a window between two calls", twoCalls, {}, 3, 5, "" },
        IdleCase { "a window reaching into the second call", twoCalls, {}, 3, 6, "[5,6]" },
        IdleCase { "a window before every event", nesting, {}, -5, 0.5, "" },
        IdleCase { "a window of one point", nesting, {}, 3.5, 3.5, "" },
        IdleCase { "an inverted window", nesting, {}, 8, 2, "" }),
    [](const ::testing::TestParamInfo<IdleCase>& info) { return testName(info.param.name); });

// ---- both forms alike over scripts, filters and windows -----------------------

class IdleFormsAgree : public ::testing::TestWithParam<std::tuple<Script, FilterCase, Window>> { };

TEST_P(IdleFormsAgree, OnTheBusyIntervals)
{
    const auto& [script, filterCase, window] = GetParam();
    ScriptedForms forms(script.steps, filterCase.filter);
    const std::uint32_t filterId = filterCase.filter.rules.empty() ? 0 : ScriptedForms::filterId;
    const auto request = idleRequest(window.start, window.stop, filterId);
    EXPECT_EQ(text(forms.stack.getIdleSummary(0, request), window.start, window.stop),
        text(forms.tree.getIdleSummary(0, request), window.start, window.stop));
}

INSTANTIATE_TEST_SUITE_P(Cases, IdleFormsAgree,
    ::testing::Combine(
        ::testing::ValuesIn(queryScripts()), ::testing::ValuesIn(queryFilters()), ::testing::ValuesIn(queryWindows())),
    [](const auto& info) {
        return testName(std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_"
            + std::get<2>(info.param).name);
    });

// ---- single behaviours ----------------------------------------------------------

TEST(IdleSummaryTest, LocationsWithoutCallsAreIdle)
{
    ScriptedForms forms(nesting);
    forms.trace.locations.indexOf(7);
    for (TdbState* form : { static_cast<TdbState*>(&forms.stack), static_cast<TdbState*>(&forms.tree) }) {
        // Only the initial event.
        EXPECT_TRUE(form->getIdleSummary(1, idleRequest(0, 10)).empty());
        // A known location whose representative holds no part.
        EXPECT_TRUE(form->getIdleSummary(7, idleRequest(0, 10)).empty());
        EXPECT_THROW(form->getIdleSummary(99, idleRequest(0, 10)), std::out_of_range);
    }
}

TEST(IdleSummaryTest, WindowsThatAreNotFiniteAreRefused)
{
    ScriptedForms forms(nesting);
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double huge = std::numeric_limits<double>::max();
    const std::vector<std::pair<double, double>> windows
        = { { nan, 10 }, { 0, nan }, { -inf, 10 }, { 0, inf }, { -huge, huge } };
    for (const auto& [start, stop] : windows) {
        for (TdbState* form : { static_cast<TdbState*>(&forms.stack), static_cast<TdbState*>(&forms.tree) }) {
            try {
                form->getIdleSummary(0, idleRequest(start, stop));
                ADD_FAILURE() << "accepted " << start << ' ' << stop;
            } catch (const Ctp::Error& error) {
                EXPECT_EQ(error.type(), Ctp::Error::InvalidArgument);
            }
        }
    }
}

// ---- where the forms differ: the event mode -------------------------------------

TEST(IdleSummaryEventModeTest, OnlyTheTreeFormReadsSamples)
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
    // Location 1: samples in 1/2 at 2.5 and in 1 at 6.
    add(1, 2.5, inTwo, 1);
    add(1, 6, inOne, 1);
    // Location 2: the same samples around an enter of 1 at 1 and its leave at 4.
    add(2, 1, inOne, TdbStateTree::enterKind);
    add(2, 2.5, inTwo, 1);
    add(2, 4, inOne, TdbStateTree::leaveKind);
    add(2, 6, inOne, 1);
    forms.finalize(10);

    constexpr std::int32_t samples = Ctp::EventMode::SamplesOnly;
    constexpr std::int32_t events = Ctp::EventMode::EventsOnly;
    constexpr std::int32_t both = Ctp::EventMode::EventsAndSamples;
    const auto busy
        = [&](TdbState& form, std::int32_t location, std::int32_t eventMode, double start = 0, double stop = 10) {
              return text(form.getIdleSummary(location, idleRequest(start, stop, 0, eventMode)), start, stop);
          };
    // The stack form has no event mode.
    EXPECT_EQ(busy(forms.stack, 0, samples), "[1,9]");
    EXPECT_EQ(busy(forms.tree, 0, events), "[1,9]");
    EXPECT_EQ(busy(forms.tree, 0, both), "[1,9]");
    // Samples only: enters and leaves open nothing.
    EXPECT_EQ(busy(forms.tree, 0, samples), "");
    // A sampled frame lasts from the sample that shows it to the first
    // sample that does not, or to the window end.
    EXPECT_EQ(busy(forms.tree, 1, samples), "[2.5,10]");
    EXPECT_EQ(busy(forms.tree, 1, samples, 3, 8), "[3,8]");
    EXPECT_EQ(busy(forms.tree, 2, samples), "[2.5,10]");
    EXPECT_EQ(busy(forms.tree, 2, events), "[1,4]");
    EXPECT_EQ(busy(forms.tree, 2, both), "[1,4] [6,10]");
    // A mode that admits no event sees no call.
    EXPECT_EQ(busy(forms.tree, 2, 7), "");
}

} // namespace
