#include "server/worker/StateQueryCases.h"

#include "serialization/CtpError.h"
#include "worker/statedb/StateDetails.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace statedb_test;

namespace {

using Request = Ctp::StateDetails::ClientRequest;
using Reply = Ctp::StateDetails::ServerReply;

Request detailsRequest(double timestamp, std::int32_t state = -1, std::int32_t callLevel = -1, bool inclusive = false,
    std::uint32_t filterId = 0)
{
    Request request;
    request.location = 0;
    request.state = state;
    request.timestamp = timestamp;
    request.callLevel = callLevel;
    request.useInclusiveTime = inclusive;
    request.functionFilterId = filterId;
    return request;
}

// The figures of a reply that both forms fill alike.
struct Occurrence {
    std::int32_t state;
    double start;
    double stop;
    std::int32_t callLevel;
    std::vector<std::int32_t> path;

    friend bool operator==(const Occurrence&, const Occurrence&) = default;
    friend void PrintTo(const Occurrence& o, std::ostream* out)
    {
        *out << "{state " << o.state << ", [" << o.start << ", " << o.stop << "], level " << o.callLevel << ", path";
        for (const std::int32_t f : o.path)
            *out << ' ' << f;
        *out << '}';
    }
};

const Occurrence none { -1, 0, 0, -1, {} };

Occurrence occurrenceOf(const Reply& reply)
{
    EXPECT_EQ(reply.calledScls.size(), reply.calledStates.size());
    return Occurrence { reply.state, reply.startTime, reply.stopTime, reply.callLevel, reply.calledStates };
}

struct DetailsCase {
    const char* name;
    Request request;
    Occurrence expected;
};

void PrintTo(const DetailsCase& c, std::ostream* out)
{
    *out << c.name;
}

// 1{ 2{ 3{} } 3{ 2{} } }: enters at 1, 2, 3, leaves at 4, 5, enters at 6,
// 7, leaves at 8, 9, 10.
const std::vector<Step> nesting = queryScripts()[0].steps;

constexpr std::uint32_t hide2 = ScriptedForms::filterId;

const std::vector<DetailsCase>& detailsCases()
{
    static const std::vector<DetailsCase> cases = {
        { "the current state's own segment", detailsRequest(2.5), { 2, 2, 3, 2, { 1, 2 } } },
        { "a click on a return reports the caller from there", detailsRequest(4), { 2, 4, 5, 2, { 1, 2 } } },
        { "the next segment of a state not current at the click", detailsRequest(5.5, 3), { 3, 6, 7, 2, { 1, 3 } } },
        { "the state at a given level", detailsRequest(2.5, 2, 3), { 2, 7, 8, 3, { 1, 3, 2 } } },
        { "the last segment of the outermost call", detailsRequest(9.5), { 1, 9, 10, 1, { 1 } } },
        { "outside every call there is nothing", detailsRequest(0.5), none },
        { "after the last event there is nothing", detailsRequest(15), none },
        { "a state that does not come again", detailsRequest(8.5, 3, 3), none },
        { "the whole call", detailsRequest(2.5, 2, -1, true), { 2, 2, 5, 2, { 1, 2 } } },
        { "a call left at the click is not chosen", detailsRequest(5, 2, -1, true), { 2, 7, 8, 3, { 1, 3, 2 } } },
        { "the whole call at a level", detailsRequest(0, 3, 2, true), { 3, 6, 9, 2, { 1, 3 } } },
        { "hidden frames belong to their caller's segment", detailsRequest(2.5, -1, -1, false, hide2),
            { 1, 1, 3, 1, { 1 } } },
        { "hidden frames leave the path", detailsRequest(3.5, 3, -1, true, hide2), { 3, 3, 4, 2, { 1, 3 } } },
    };
    return cases;
}

class StateDetailsCases : public ::testing::TestWithParam<DetailsCase> { };

TEST_P(StateDetailsCases, BothFormsFindTheOccurrence)
{
    const DetailsCase& c = GetParam();
    ScriptedForms forms(nesting, rules({ rule(1, 0, false, { 2 }) }));
    for (TdbState* form : { static_cast<TdbState*>(&forms.stack), static_cast<TdbState*>(&forms.tree) }) {
        const Reply reply = getStateDetails(*form, 0, c.request);
        EXPECT_EQ(occurrenceOf(reply), c.expected) << (form == &forms.stack ? "stack form" : "tree form");
        EXPECT_EQ(reply.request, c.request);
        EXPECT_EQ(reply.location, c.expected.state == -1 ? -1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StateDetailsCases, ::testing::ValuesIn(detailsCases()),
    [](const auto& info) { return testName(info.param.name); });

TEST(StateDetailsTest, SourceCodeLocationsAndAttributes)
{
    // 1 (scl 71, attribute 5 = 2.5) calls 2 (scl 72).
    TwoForms forms;
    forms.defineFunctions({ 1, 2 });
    forms.stack.addEnterEvent(StateEventRecord { 0, 1, 1, 71, { { 5, 2.5 } } });
    forms.stack.addEnterEvent(StateEventRecord { 0, 2, 2, 72, {} });
    forms.stack.addLeaveEvent(StateEventRecord { 0, 3, 0, -1, {} });
    forms.stack.addLeaveEvent(StateEventRecord { 0, 4, 0, -1, {} });
    forms.definitions.defineCallingContext(10, 1, -1, 0, 71);
    forms.definitions.defineCallingContext(11, 2, 10, 0, 72);
    const std::vector<std::tuple<double, std::int32_t, std::int32_t, AttributeMap>> events
        = { { 1, 10, TdbStateTree::enterKind, { { 5, 2.5 } } }, { 2, 11, TdbStateTree::enterKind, {} },
              { 3, 11, TdbStateTree::leaveKind, {} }, { 4, 10, TdbStateTree::leaveKind, {} } };
    for (const auto& [time, context, kind, attributes] : events) {
        StateEventRecord event { 0, time, context, kind, attributes };
        forms.tree.addStateEvent(event);
    }
    forms.finalize(10);
    for (TdbState* form : { static_cast<TdbState*>(&forms.stack), static_cast<TdbState*>(&forms.tree) }) {
        const Reply inner = getStateDetails(*form, 0, detailsRequest(2.5));
        EXPECT_EQ(inner.sourceCodeLocation, 72);
        EXPECT_EQ(inner.calledScls, (std::vector<std::int32_t> { 71, 72 }));
        EXPECT_TRUE(inner.attributes.empty());
        const Reply outer = getStateDetails(*form, 0, detailsRequest(1.5, 1, -1, true));
        EXPECT_EQ(outer.sourceCodeLocation, 71);
        EXPECT_EQ(outer.attributes, (std::unordered_map<std::int32_t, double> { { 5, 2.5 } }));
    }
}

TEST(StateDetailsTest, RefusedAndEmptyCases)
{
    ScriptedForms forms(nesting);
    for (TdbState* form : { static_cast<TdbState*>(&forms.stack), static_cast<TdbState*>(&forms.tree) }) {
        EXPECT_THROW(getStateDetails(*form, 99, detailsRequest(2)), std::out_of_range);
        EXPECT_THROW(getStateDetails(*form, 0, detailsRequest(2, 42)), std::out_of_range);
        EXPECT_THROW(getStateDetails(*form, 0, detailsRequest(std::numeric_limits<double>::quiet_NaN())), Ctp::Error);
        // A location without events.
        EXPECT_EQ(occurrenceOf(getStateDetails(*form, 1, detailsRequest(2))), none);
    }
}

} // namespace

namespace {

// Both forms find the same occurrence of each state, with every filter.
class StateDetailsFormsAgree : public ::testing::TestWithParam<std::tuple<Script, FilterCase>> { };

TEST_P(StateDetailsFormsAgree, AtEveryClick)
{
    const auto& [script, filterCase] = GetParam();
    ScriptedForms forms(script.steps, filterCase.filter);
    const std::uint32_t filterId = filterCase.filter.rules.empty() ? 0 : ScriptedForms::filterId;
    for (const double timestamp : { 0.5, 1.0, 2.0, 2.3, 3.1, 4.0, 5.5, 6.5, 7.2, 9.9, 11.0, 12.0 }) {
        for (const std::int32_t state : { -1, 1, 2, 3 }) {
            for (const bool inclusive : { false, true }) {
                const Request request = detailsRequest(timestamp, state, -1, inclusive, filterId);
                EXPECT_EQ(occurrenceOf(getStateDetails(forms.stack, 0, request)),
                    occurrenceOf(getStateDetails(forms.tree, 0, request)))
                    << "at " << timestamp << " state " << state << (inclusive ? " inclusive" : "");
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StateDetailsFormsAgree,
    ::testing::Combine(::testing::ValuesIn(queryScripts()), ::testing::ValuesIn(queryFilters())), [](const auto& info) {
        return testName(std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name);
    });

} // namespace
