#include "server/worker/StateQueryCases.h"

#include "serialization/CtpError.h"
#include "worker/queries/StateQueries.h"
#include "worker/session/DummySession.h"
#include "worker/statedb/StateSummary.h"

#include <gtest/gtest.h>

#include <iomanip>
#include <limits>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace statedb_test;

namespace {

using Request = Ctp::StateSummary::ClientRequest;
using GroupBy = Ctp::StateSummary::GroupBy;

// key: invocations, samples, inclusive, exclusive.
struct Figures {
    std::uint64_t invocations;
    std::uint64_t samples;
    double inclusive;
    double exclusive;

    friend bool operator==(const Figures&, const Figures&) = default;
    friend void PrintTo(const Figures& f, std::ostream* out)
    {
        *out << '{' << f.invocations << ", " << f.samples << ", " << f.inclusive << ", " << f.exclusive << '}';
    }
};

using Table = std::map<std::int32_t, Figures>;

Table tableOf(const Ctp::StateSummary::ServerReply& reply)
{
    Table table;
    for (const auto& [key, s] : reply.summaries)
        table.emplace(key, Figures { s.invocations, s.hits, s.inclusiveTime, s.exclusiveTime });
    return table;
}

std::string text(const Ctp::StateSummary::ServerReply& reply)
{
    std::ostringstream out;
    out << std::setprecision(9);
    for (const auto& [key, f] : tableOf(reply))
        out << key << ": " << f.invocations << ' ' << f.samples << ' ' << f.inclusive << ' ' << f.exclusive << '\n';
    return out.str();
}

Request summaryRequest(double start, double stop, std::uint32_t filterId = 0)
{
    Request request;
    request.startTime = start;
    request.stopTime = stop;
    request.functionFilterId = filterId;
    return request;
}

const std::vector<Step> recursion = queryScripts()[1].steps;
const std::vector<Step> siblings = queryScripts()[4].steps;

// Location 0 runs the recursion script, location 1 the siblings script.
class TwoLocations : public TwoForms {
public:
    TwoLocations()
    {
        defineFunctions({ 1, 2, 3 });
        record(0, recursion);
        record(1, siblings);
        finalize(20);
        stack.addFunctionFilter(hide2, rules({ rule(1, 0, false, { 2 }) }));
        tree.addFunctionFilter(hide2, rules({ rule(1, 0, false, { 2 }) }));
    }

    static constexpr std::uint32_t hide2 = 5;
};

struct SummaryCase {
    const char* name;
    Request request;
    Table expected;
    // Where the tree form differs: it files the functions of no group
    // under -1, the stack form under 0.
    std::optional<Table> treeExpected = std::nullopt;
};

void PrintTo(const SummaryCase& c, std::ostream* out)
{
    *out << c.name;
}

Request withLocations(Request request, std::vector<int> locations)
{
    request.locations = CompressedSet<int>::fromValues(std::move(locations));
    return request;
}

Request withGrouping(
    Request request, std::unordered_map<std::int32_t, CompressedSet<int>> grouping, std::vector<int> groupFilter = {})
{
    request.grouping = std::move(grouping);
    request.groupFilter = CompressedSet<int>::fromValues(std::move(groupFilter));
    return request;
}

const std::vector<SummaryCase>& summaryCases()
{
    // recursion: 1{ 2{ 1{ 1{ 2{} } } } } with enters at 1 to 5, leaves at 6 to 10.
    // siblings: 1{ 2{} 2{} 2{ 2{} } } 3{ from 11, closed at 20 }.
    static const std::vector<SummaryCase> cases = {
        { "recursion is counted once", withLocations(summaryRequest(0, 20), { 0 }),
            { { 1, { 3, 0, 9, 6 } }, { 2, { 2, 0, 7, 3 } } } },
        { "frames open at both window ends", withLocations(summaryRequest(2.5, 5.5), { 0 }),
            { { 1, { 2, 0, 3, 2 } }, { 2, { 1, 0, 3, 1 } } } },
        { "a hidden function gives its time to its caller",
            withLocations(summaryRequest(0, 20, TwoLocations::hide2), { 0 }), { { 1, { 3, 0, 9, 9 } } } },
        { "locations add up", summaryRequest(0, 20),
            { { 1, { 4, 0, 18, 10 } }, { 2, { 6, 0, 12, 8 } }, { 3, { 1, 0, 9, 9 } } } },
        { "only the selected locations", withLocations(summaryRequest(0, 20), { 1, 40, 41 }),
            { { 1, { 1, 0, 9, 4 } }, { 2, { 4, 0, 5, 5 } }, { 3, { 1, 0, 9, 9 } } } },
        { "a custom group is open once for all its members",
            withGrouping(
                withLocations(summaryRequest(0, 20), { 1 }), { { 7, CompressedSet<int>::fromValues({ 1, 2 }) } }),
            { { 7, { 5, 0, 9, 9 } }, { 0, { 1, 0, 9, 9 } } }, Table { { 7, { 5, 0, 9, 9 } }, { -1, { 1, 0, 9, 9 } } } },
        { "a filtered group is no grouping",
            withGrouping(withLocations(summaryRequest(0, 20), { 1 }),
                { { 7, CompressedSet<int>::fromValues({ 1, 2 }) } }, { 7 }),
            { { 1, { 1, 0, 9, 4 } }, { 2, { 4, 0, 5, 5 } }, { 3, { 1, 0, 9, 9 } } } },
        { "a stop time below zero is empty", summaryRequest(-3, -1), {} },
        { "an inverted window is empty", summaryRequest(5, 4), {} },
    };
    return cases;
}

class StateSummaryCases : public ::testing::TestWithParam<SummaryCase> { };

TEST_P(StateSummaryCases, BothFormsGiveTheTable)
{
    const SummaryCase& c = GetParam();
    TwoLocations forms;
    EXPECT_EQ(tableOf(getRawStateSummary(forms.stack, c.request)), c.expected) << "stack form";
    EXPECT_EQ(tableOf(getRawStateSummary(forms.tree, c.request)), c.treeExpected.value_or(c.expected)) << "tree form";
}

INSTANTIATE_TEST_SUITE_P(Cases, StateSummaryCases, ::testing::ValuesIn(summaryCases()),
    [](const auto& info) { return testName(info.param.name); });

TEST(StateSummaryTest, CustomGroupsClaimIdsSmallestGroupFirst)
{
    constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
    Request request;
    request.grouping = { { 9, CompressedSet<int>::fromValues({ 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }) },
        { 3, CompressedSet<int>::fromValues({ 5, 6, 7, 100 }) }, { 20, serialization::fullSet<int>() } };
    const std::vector<std::pair<std::int32_t, std::optional<std::int32_t>>> expected = { { 1, 9 }, { 4, 9 }, { 5, 3 },
        { 7, 3 }, { 8, 9 }, { 10, 9 }, { 11, 20 }, { 100, 3 }, { lowest, 20 }, { highest, 20 }, { 0, 20 } };
    const CustomGrouping all(request);
    for (const auto& [id, group] : expected)
        EXPECT_EQ(all.groupOf(id), group) << id;

    request.groupFilter = CompressedSet<int>::fromValues({ 20 });
    const CustomGrouping withoutAll(request);
    EXPECT_EQ(withoutAll.groupOf(11), std::nullopt);
    EXPECT_EQ(withoutAll.groupOf(6), 3);
    request.groupFilter = CompressedSet<int>::fromValues({ 3, 9, 20 });
    EXPECT_TRUE(CustomGrouping(request).isEmpty());
}

TEST(StateSummaryTest, NestedCallsOfOneFunction)
{
    // f entered at 1 and 2, left at 3 and 4.
    ScriptedForms forms({ E(1, 1), E(1, 2), L(3), L(4) });
    const Table whole = { { 1, { 2, 0, 3, 3 } } };
    const Table inside = { { 1, { 0, 0, 1, 1 } } };
    for (TdbState* form : { static_cast<TdbState*>(&forms.stack), static_cast<TdbState*>(&forms.tree) }) {
        EXPECT_EQ(tableOf(getRawStateSummary(*form, summaryRequest(0, 5))), whole);
        EXPECT_EQ(tableOf(getRawStateSummary(*form, summaryRequest(2.5, 3.5))), inside);
    }
}

TEST(StateSummaryTest, FilteredKeysAreRemoved)
{
    TwoLocations forms;
    Request request = withLocations(summaryRequest(0, 20), { 1 });
    request.stateFilter = CompressedSet<int>::fromValues({ 2 });
    const Table withoutTwo = { { 1, { 1, 0, 9, 4 } }, { 3, { 1, 0, 9, 9 } } };
    EXPECT_EQ(tableOf(getStateSummary(forms.stack, request)), withoutTwo);
    EXPECT_EQ(tableOf(getStateSummary(forms.tree, request)), withoutTwo);
    // The state filter applies to function keys only; the group filter to any.
    request.groupBy = GroupBy::AttributeValue;
    request.attribute = 9;
    request.groupFilter = CompressedSet<int>::fromValues({ -1 });
    EXPECT_TRUE(getStateSummary(forms.stack, request).summaries.empty());
}

TEST(StateSummaryTest, GroupByValuesTheTreeFormRefuses)
{
    TwoLocations forms;
    Request request = summaryRequest(0, 20);
    request.groupBy = GroupBy::CallPath;
    try {
        getRawStateSummary(forms.tree, request);
        ADD_FAILURE() << "grouped by call path";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Group by call path is not yet supported!");
    }
    // The stack form takes it as a function summary.
    EXPECT_EQ(
        text(getRawStateSummary(forms.stack, request)), text(getRawStateSummary(forms.stack, summaryRequest(0, 20))));
    request.groupBy = static_cast<GroupBy>(9);
    EXPECT_THROW(getRawStateSummary(forms.tree, request), std::invalid_argument);
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(getRawStateSummary(forms.stack, summaryRequest(nan, 1)), Ctp::Error);
    EXPECT_THROW(getRawStateSummary(forms.tree, summaryRequest(0, nan)), Ctp::Error);
}

TEST(StateSummaryTest, StackFormByAttribute)
{
    // 1{ 2{} } with attribute 9 = 42.7 on 1's enter only; 3{} with 9 = 1e300.
    TwoForms forms;
    forms.defineFunctions({ 1, 2, 3 });
    const auto enter = [&](std::int32_t function, double time, AttributeMap attributes) {
        forms.stack.addEnterEvent(StateEventRecord { 0, time, function, -1, std::move(attributes) });
    };
    const auto leave = [&](double time) { forms.stack.addLeaveEvent(StateEventRecord { 0, time, 0, -1, {} }); };
    enter(1, 1, { { 9, 42.7 } });
    enter(2, 2, {});
    leave(3);
    leave(4);
    enter(3, 5, { { 9, 1e300 } });
    leave(6);
    forms.finalize(10);
    Request request = summaryRequest(0, 10);
    request.groupBy = GroupBy::AttributeValue;
    request.attribute = 9;
    // Without the attribute, and with a value no key holds: key -1, no exclusive time.
    const Table expected = { { 42, { 1, 0, 3, 2 } }, { -1, { 2, 0, 2, 0 } } };
    EXPECT_EQ(tableOf(getRawStateSummary(forms.stack, request)), expected);

    request.grouping = { { 5, CompressedSet<int>::fromValues({ 42 }) } };
    const Table grouped = { { 5, { 1, 0, 3, 2 } }, { -1, { 2, 0, 2, 0 } } };
    EXPECT_EQ(tableOf(getRawStateSummary(forms.stack, request)), grouped);
}

TEST(StateSummaryTest, TreeFormCountsSamples)
{
    // Samples in context 1 > 2 at 2 and 3, in context 1 at 4; an enter of 1 at 1.
    TwoForms forms;
    forms.defineFunctions({ 1, 2 });
    forms.definitions.defineCallingContext(10, 1, -1, 1, -1);
    forms.definitions.defineCallingContext(11, 2, 10, 1, -1);
    const std::vector<std::tuple<double, std::int32_t, std::int32_t>> events = { { 1, 10, TdbStateTree::enterKind },
        { 2, 11, 1 }, { 3, 11, 1 }, { 4, 10, 1 }, { 5, 10, TdbStateTree::leaveKind } };
    for (const auto& [time, context, kind] : events) {
        StateEventRecord event { 0, time, context, kind, {} };
        forms.tree.addStateEvent(event);
    }
    forms.finalize(10);
    Request request = summaryRequest(0, 10);
    EXPECT_EQ(
        tableOf(getRawStateSummary(forms.tree, request)), (Table { { 1, { 1, 1, 4, 2 } }, { 2, { 0, 2, 2, 2 } } }));
    request.eventMode = Ctp::EventMode::SamplesOnly;
    // Only samples: 1 > 2 from 2 to 4, 1 from 4 to the window end.
    EXPECT_EQ(
        tableOf(getRawStateSummary(forms.tree, request)), (Table { { 1, { 0, 1, 8, 6 } }, { 2, { 0, 2, 2, 2 } } }));
    request.eventMode = Ctp::EventMode::EventsOnly;
    EXPECT_EQ(tableOf(getRawStateSummary(forms.tree, request)), (Table { { 1, { 1, 0, 4, 4 } } }));
}

class StateSummaryFormsAgree : public ::testing::TestWithParam<std::tuple<Script, FilterCase, Window>> { };

TEST_P(StateSummaryFormsAgree, OnEveryKey)
{
    const auto& [script, filterCase, window] = GetParam();
    ScriptedForms forms(script.steps, filterCase.filter);
    const std::uint32_t filterId = filterCase.filter.rules.empty() ? 0 : ScriptedForms::filterId;
    const Request request = summaryRequest(window.start, window.stop, filterId);
    EXPECT_EQ(text(getRawStateSummary(forms.stack, request)), text(getRawStateSummary(forms.tree, request)));
}

INSTANTIATE_TEST_SUITE_P(Cases, StateSummaryFormsAgree,
    ::testing::Combine(
        ::testing::ValuesIn(queryScripts()), ::testing::ValuesIn(queryFilters()), ::testing::ValuesIn(queryWindows())),
    [](const auto& info) {
        return testName(std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_"
            + std::get<2>(info.param).name);
    });

TEST(StateSummaryTest, TheWorkerAnswersForItsOwnLocations)
{
    Worker::DummySession session(nullptr);
    StateDefinitions& definitions = session.definitions();
    definitions.defineFunction(1, FunctionDefinition { "f", "", 1, -1 });
    for (const std::int32_t location : { 3, 4 }) {
        session.stackDatabase().addEnterEvent(StateEventRecord { location, 1, 1, -1, {} });
        session.stackDatabase().addLeaveEvent(StateEventRecord { location, 2.0 + location, 0, -1, {} });
    }
    session.ownLocations() = { 3 };
    definitions.finalize();
    session.stackDatabase().finalize(10);
    const Ctp::StateSummary::ServerReply reply = Worker::getStateSummary(session, summaryRequest(0, 10));
    EXPECT_EQ(tableOf(reply), (Table { { 1, { 1, 0, 4, 4 } } }));
    EXPECT_EQ(reply.request, Request {});
}

} // namespace
