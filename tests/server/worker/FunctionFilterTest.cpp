#include "server/worker/StateDbTestSupport.h"

#include "serialization/CtpError.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace statedb_test;

namespace {

std::string safeName(std::string name)
{
    for (char& c : name)
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

// The enter and leave of every frame carry the same bit, and the no-state
// frame is never hidden.
void expectConsistentBits(const StateDefinitions& definitions, const TdbStateStack::StateBuffer& buffer, unsigned slot)
{
    std::vector<bool> open;
    for (std::uint64_t i = 0; i < buffer.size(); ++i) {
        const auto& event = buffer[i];
        if (event.isEnter()) {
            if (event.index() == definitions.noStateFunction()) {
                EXPECT_FALSE(event.isHidden(slot)) << "no-state enter " << i;
            }
            open.push_back(event.isHidden(slot));
        } else {
            ASSERT_FALSE(open.empty());
            EXPECT_EQ(event.isHidden(slot), open.back()) << "leave " << i;
            open.pop_back();
        }
    }
}

// ---- what the stack form marks ---------------------------------------------

struct StackMarkCase {
    const char* name;
    std::vector<Step> steps;
    FunctionFilterRules filter;
    // Hidden enters as "function@time".
    std::string hidden;
};

// f = 1, g = 2, h = 3: f{ g{ h{} } g{} } h{ (closed at 20) }
const std::vector<Step> calls = { E(1, 1), E(2, 2), E(3, 3), L(4), L(5), E(2, 6), L(7), L(8), E(3, 9) };
// f{ g{ f{} } }
const std::vector<Step> recursive = { E(1, 1), E(2, 2), E(1, 3), L(4), L(5), L(6) };

class StackMarks : public ::testing::TestWithParam<StackMarkCase> { };

TEST_P(StackMarks, HideWhatTheRulesMatch)
{
    TwoForms forms;
    forms.defineFunctions({ 1, 2, 3 });
    forms.record(0, GetParam().steps);
    forms.finalize(20);
    forms.stack.addFunctionFilter(7, GetParam().filter);
    const unsigned slot = forms.stack.acquireFilterSlot(7);
    ASSERT_LT(slot, TdbState::filterSlotCount);
    const auto& buffer = forms.stackEvents(0);
    EXPECT_EQ(hiddenEnters(forms.definitions, buffer, slot), GetParam().hidden);
    expectConsistentBits(forms.definitions, buffer, slot);
}

INSTANTIATE_TEST_SUITE_P(Cases, StackMarks,
    ::testing::Values(StackMarkCase { "level at most 1", calls, rules({ rule(4, 1) }), "1@1 3@9" },
        StackMarkCase { "level at least 1", calls, rules({ rule(4, 1, true) }), "1@1 2@2 3@3 2@6 3@9" },
        StackMarkCase { "level at most 0", calls, rules({ rule(4, 0) }), "" },
        StackMarkCase { "level value truncated", calls, rules({ rule(4, 1.9) }), "1@1 3@9" },
        StackMarkCase { "duration below 0", calls, rules({ rule(0, 0.0) }), "" },
        StackMarkCase { "duration at least 0", calls, rules({ rule(0, 0.0, true) }), "1@1 2@2 3@3 2@6 3@9" },
        StackMarkCase { "duration below 2.5", calls, rules({ rule(0, 2.5) }), "3@3 2@6" },
        StackMarkCase { "duration threshold NaN", calls, rules({ rule(0, std::nan("")) }), "" },
        StackMarkCase { "invocations below 1", calls, rules({ rule(2, 1) }), "" },
        StackMarkCase { "invocations below 2", calls, rules({ rule(2, 2) }), "1@1" },
        StackMarkCase { "invocations below 3", calls, rules({ rule(2, 3) }), "1@1 2@2 3@3 2@6 3@9" },
        StackMarkCase { "function list", calls, rules({ rule(1, 0, false, { 2 }) }), "2@2 2@6" },
        StackMarkCase { "function list negated", calls, rules({ rule(1, 0, true, { 2 }) }), "1@1 3@3 3@9" },
        StackMarkCase { "function list of undefined ids", calls, rules({ rule(1, 0, false, { 99 }) }), "" },
        StackMarkCase { "call path", calls, rules({ rule(3, 0, false, { 2 }) }), "2@2 3@3 2@6" },
        StackMarkCase { "call path through the no-state frame", calls, rules({ rule(3, 0, false, { -1 }) }),
            "1@1 2@2 3@3 2@6 3@9" },
        StackMarkCase { "recursion depth 1", recursive, rules({ rule(5, 1) }), "1@3" },
        StackMarkCase { "recursion depth 2", recursive, rules({ rule(5, 2) }), "" },
        StackMarkCase { "recursion depth 0 never matches", recursive, rules({ rule(5, 0) }), "" },
        StackMarkCase { "recursion depth 0 negated", recursive, rules({ rule(5, 0, true) }), "1@1 2@2 1@3" },
        StackMarkCase { "all rules", calls, rules({ rule(4, 2, true), rule(1, 0, false, { 3 }) }, 1), "3@3" },
        StackMarkCase {
            "any rule", calls, rules({ rule(4, 2, true), rule(1, 0, false, { 3 }) }, 0), "2@2 3@3 2@6 3@9" },
        StackMarkCase { "all with duration", calls, rules({ rule(0, 2.5), rule(1, 0, false, { 2 }) }, 1), "2@6" },
        StackMarkCase {
            "any with duration", calls, rules({ rule(1, 0, false, { 1 }), rule(0, 1.5) }, 0), "1@1 3@3 2@6" },
        StackMarkCase { "single rule ignores the operator", calls, rules({ rule(1, 0, false, { 3 }) }, 0), "3@3 3@9" },
        StackMarkCase {
            "unknown rule types are skipped", calls, rules({ rule(9, 0), rule(1, 0, false, { 3 }) }), "3@3 3@9" },
        StackMarkCase { "event mode only hides nothing", calls, rules({ rule(6, 1) }), "" },
        // The chain ends at a rule the form cannot evaluate.
        StackMarkCase { "an inert rule ends the chain", calls,
            rules({ rule(4, 1), rule(6, 1), rule(1, 0, false, { 2 }) }, 0), "1@1 3@9" }),
    [](const ::testing::TestParamInfo<StackMarkCase>& info) { return safeName(info.param.name); });

TEST(StackFilterTest, DurationOfOpenCallsIsZero)
{
    TwoForms forms;
    forms.defineFunctions({ 1, 2, 3 });
    forms.record(0, { E(1, 1), E(2, 2), L(5), E(3, 6) }); // not finalised: f and h stay open
    forms.stack.addFunctionFilter(1, rules({ rule(0, 0.0, true) }));
    forms.stack.addFunctionFilter(2, rules({ rule(0, 1.0) }));
    const auto& buffer = forms.stackEvents(0);
    EXPECT_EQ(hiddenEnters(forms.definitions, buffer, forms.stack.acquireFilterSlot(1)), "1@1 2@2 3@6");
    EXPECT_EQ(hiddenEnters(forms.definitions, buffer, forms.stack.acquireFilterSlot(2)), "1@1 3@6");
}

TEST(StackFilterTest, DurationBitsMatchTheWalkToEachLeave)
{
    TwoForms forms;
    forms.defineFunctions({ 1, 2, 3 });
    forms.record(0, { E(1, 1), E(2, 1.5), E(3, 2), L(2.25), E(3, 3), L(7), L(7.5), E(2, 8), L(8.1), E(1, 9) });
    forms.record(1, { E(2, 1), L(4), E(3, 4.5), E(1, 5) });
    for (const double threshold : { 0.05, 0.25, 0.5, 4.0, 6.0, 100.0 }) {
        for (const bool negate : { false, true }) {
            forms.stack.addFunctionFilter(1, rules({ rule(0, threshold, negate) }));
            const unsigned slot = forms.stack.acquireFilterSlot(1);
            auto condition = forms.stack.createDurationCondition(threshold, negate);
            auto& walk = dynamic_cast<TdbStateStack::Condition&>(*condition);
            for (const std::int32_t location : { 0, 1 }) {
                const auto& buffer = forms.stackEvents(location);
                std::uint32_t depth = 0;
                for (std::uint64_t i = 0; i < buffer.size(); ++i) {
                    if (!buffer[i].isEnter()) {
                        --depth;
                        continue;
                    }
                    const bool expected = i != 0 && walk.matches(i, depth, buffer);
                    EXPECT_EQ(buffer[i].isHidden(slot), expected) << "threshold " << threshold << " negate " << negate
                                                                  << " location " << location << " event " << i;
                    ++depth;
                }
            }
        }
    }
}

TEST(StackFilterTest, InvocationsAreCountedPerLocation)
{
    TwoForms forms;
    forms.defineFunctions({ 1, 2 });
    forms.record(0, { E(1, 1), L(2) });
    forms.record(1, { E(1, 1), L(2), E(1, 3), L(4) });
    forms.finalize(10);
    forms.stack.addFunctionFilter(1, rules({ rule(2, 2) }));
    const unsigned slot = forms.stack.acquireFilterSlot(1);
    EXPECT_EQ(hiddenEnters(forms.definitions, forms.stackEvents(0), slot), "1@1");
    EXPECT_EQ(hiddenEnters(forms.definitions, forms.stackEvents(1), slot), "");
}

TEST(StackFilterTest, ClientSetsAreNotExpanded)
{
    TwoForms forms;
    forms.defineFunctions({ 1, 2 });
    forms.record(0, { E(1, 1), E(2, 2), L(3), L(4) });
    FunctionFilterRule everything = rule(1, 0);
    everything.stateTokens = CompressedSet<int>::full();
    forms.stack.addFunctionFilter(1, rules({ everything }));
    EXPECT_EQ(hiddenEnters(forms.definitions, forms.stackEvents(0), forms.stack.acquireFilterSlot(1)), "1@1 2@2");
}

TEST(StackFilterTest, FunctionsDefinedAfterTheFilterAreNotInItsSet)
{
    TwoForms forms;
    forms.defineFunctions({ 1 });
    auto notOne = forms.stack.createStateListCondition(CompressedSet<int>::fromValues({ 1 }), true);
    auto invocations = forms.stack.createInvocationCondition(5, false);
    // Function 7 gets an index beyond both conditions' bit vectors.
    forms.record(0, { E(1, 1), E(7, 2), L(3), L(4) });
    notOne->apply(0);
    invocations->apply(1);
    const auto& buffer = forms.stackEvents(0);
    EXPECT_EQ(hiddenEnters(forms.definitions, buffer, 0), "7@2");
    EXPECT_EQ(hiddenEnters(forms.definitions, buffer, 1), "1@1");
}

// ---- what the tree form marks ----------------------------------------------

class TreeFilterTest : public ::testing::Test {
protected:
    TreeFilterTest()
    {
        forms.defineFunctions({ 1, 2, 3 });
        // 10 f, 11 f/g, 12 f/g/f (sampled), 13 f/g/f/h, 14 h (sampled), 15 without function
        definitions().defineCallingContext(10, 1, -1, 0, -1);
        definitions().defineCallingContext(11, 2, 10, 0, -1);
        definitions().defineCallingContext(12, 1, 11, 1, -1);
        definitions().defineCallingContext(13, 3, 12, 0, -1);
        definitions().defineCallingContext(14, 3, -1, 1, -1);
        definitions().defineCallingContext(15, -1, 10, 0, -1);
        definitions().finalize();
    }

    StateDefinitions& definitions() { return forms.definitions; }

    std::string hiddenNodes(unsigned slot)
    {
        std::ostringstream text;
        for (std::uint32_t i = 0; i < definitions().contextCount(); ++i) {
            const CallingContextNode& node = definitions().context(i);
            if (node.filterBits >> slot & 1u)
                text << (text.tellp() > 0 ? " " : "") << node.id;
        }
        return text.str();
    }

    std::string mark(const FunctionFilterRules& filter)
    {
        forms.tree.addFunctionFilter(1, filter);
        return hiddenNodes(forms.tree.acquireFilterSlot(1));
    }

    TwoForms forms;
};

TEST_F(TreeFilterTest, MarksNodesAsTheRulesSay)
{
    EXPECT_EQ(mark(rules({ rule(4, 1) })), "10 14");
    EXPECT_EQ(mark(rules({ rule(4, 1, true) })), "10 11 12 13 14");
    EXPECT_EQ(mark(rules({ rule(4, 0) })), "");
    EXPECT_EQ(mark(rules({ rule(4, 3, true) })), "12 13");
    EXPECT_EQ(mark(rules({ rule(1, 0, false, { 3 }) })), "13 14");
    EXPECT_EQ(mark(rules({ rule(1, 0, true, { 3 }) })), "10 11 12");
    EXPECT_EQ(mark(rules({ rule(3, 0, false, { 2 }) })), "11 12 13");
    EXPECT_EQ(mark(rules({ rule(5, 1) })), "12");
    EXPECT_EQ(mark(rules({ rule(5, 2) })), "");
    EXPECT_EQ(mark(rules({ rule(6, 1) })), "10 11 13");
    EXPECT_EQ(mark(rules({ rule(6, 2) })), "12 14");
    EXPECT_EQ(mark(rules({ rule(6, 3) })), "");
    EXPECT_EQ(mark(rules({ rule(6, 3, true) })), "10 11 12 13 14");
    EXPECT_EQ(mark(rules({ rule(6, 2), rule(1, 0, false, { 1 }) }, 1)), "12");
    EXPECT_EQ(mark(rules({ rule(6, 2), rule(1, 0, false, { 1 }) }, 0)), "10 12 14");
    // The no-state context and contexts without function are never marked.
    EXPECT_EQ(mark(rules({ rule(3, 0, true, { 99 }) })), "10 11 12 13 14");
}

TEST_F(TreeFilterTest, NodesOfUndefinedFunctionsAreInNoSet)
{
    definitions().defineCallingContext(16, 42, 10, 0, -1);
    definitions().finalize();
    EXPECT_EQ(mark(rules({ rule(1, 0, false, { 1, 2, 3 }) })), "10 11 12 13 14");
    EXPECT_EQ(mark(rules({ rule(3, 0, false, { 1 }) })), "10 11 12 13 16");
    EXPECT_EQ(mark(rules({ rule(4, 2, true) })), "11 12 13 16");
}

// ---- slots and the registry --------------------------------------------------

class FilterSlotTest : public ::testing::Test {
protected:
    FilterSlotTest()
    {
        forms.defineFunctions({ 1, 2, 3 });
        forms.record(0, { E(1, 1), E(2, 2), L(3), E(3, 4), L(5), L(6) });
        forms.finalize(10);
    }

    const TdbStateStack::StateBuffer& buffer() const { return forms.stackEvents(0); }

    TwoForms forms;
};

TEST_F(FilterSlotTest, NineFiltersEvictTheOldest)
{
    for (std::uint32_t id = 1; id <= 8; ++id) {
        forms.stack.addFunctionFilter(id, rules({ rule(1, 0, false, { static_cast<int>(id % 3) + 1 }) }));
        EXPECT_EQ(forms.stack.filterInSlot(id - 1), static_cast<std::int32_t>(id));
    }
    // Using a filter that holds a slot does not renew it.
    EXPECT_EQ(forms.stack.acquireFilterSlot(1), 0u);
    forms.stack.addFunctionFilter(9, rules({ rule(4, 1) }));
    EXPECT_EQ(forms.stack.acquireFilterSlot(9), 0u);
    EXPECT_EQ(hiddenEnters(forms.definitions, buffer(), 0), "1@1");
    // Using the first again takes the slot of the second.
    EXPECT_EQ(forms.stack.acquireFilterSlot(1), 1u);
    EXPECT_EQ(hiddenEnters(forms.definitions, buffer(), 1), "2@2");
    EXPECT_EQ(forms.stack.acquireFilterSlot(2), 2u);
    EXPECT_EQ(forms.stack.filterOrder(), (std::deque<std::int32_t> { 4, 5, 6, 7, 8, 9, 1, 2 }));
}

TEST_F(FilterSlotTest, RemovingAFilterFreesItsSlot)
{
    forms.stack.addFunctionFilter(1, rules({ rule(4, 1) }));
    forms.stack.addFunctionFilter(2, rules({ rule(4, 1) }));
    forms.stack.addFunctionFilter(3, rules({ rule(4, 1) }));
    forms.stack.removeFunctionFilter(2);
    EXPECT_FALSE(forms.stack.hasFunctionFilter(2));
    EXPECT_EQ(forms.stack.acquireFilterSlot(2), TdbState::noFilterSlot);
    EXPECT_EQ(forms.stack.filterInSlot(1), 0);
    forms.stack.addFunctionFilter(4, rules({ rule(4, 1) }));
    EXPECT_EQ(forms.stack.acquireFilterSlot(4), 1u);
    EXPECT_EQ(forms.stack.filterOrder(), (std::deque<std::int32_t> { 1, 3, 4 }));
}

TEST_F(FilterSlotTest, IdZeroAndUnknownIdsRunUnfiltered)
{
    EXPECT_EQ(forms.stack.acquireFilterSlot(0), TdbState::noFilterSlot);
    EXPECT_EQ(forms.stack.acquireFilterSlot(12), TdbState::noFilterSlot);
    forms.stack.addFunctionFilter(0, rules({ rule(4, 1) }));
    EXPECT_EQ(forms.stack.acquireFilterSlot(0), TdbState::noFilterSlot);
    EXPECT_TRUE(forms.stack.filterOrder().empty());
}

TEST_F(FilterSlotTest, AReRegisteredFilterIsAppliedAfresh)
{
    forms.stack.addFunctionFilter(5, rules({ rule(1, 0, false, { 2 }) }));
    const unsigned slot = forms.stack.acquireFilterSlot(5);
    EXPECT_EQ(hiddenEnters(forms.definitions, buffer(), slot), "2@2");
    forms.stack.addFunctionFilter(5, rules({ rule(1, 0, false, { 3 }) }));
    EXPECT_EQ(forms.stack.acquireFilterSlot(5), slot);
    EXPECT_EQ(hiddenEnters(forms.definitions, buffer(), slot), "3@4");
    expectConsistentBits(forms.definitions, buffer(), slot);

    forms.tree.addFunctionFilter(5, rules({ rule(1, 0, false, { 2 }) }));
    const unsigned treeSlot = forms.tree.acquireFilterSlot(5);
    const std::uint32_t g = forms.definitions.contextIndex(forms.contextOf({ 1, 2 }));
    const std::uint32_t h = forms.definitions.contextIndex(forms.contextOf({ 1, 3 }));
    EXPECT_EQ(forms.definitions.context(g).filterBits >> treeSlot & 1u, 1u);
    forms.tree.addFunctionFilter(5, rules({ rule(1, 0, false, { 3 }) }));
    EXPECT_EQ(forms.definitions.context(g).filterBits >> treeSlot & 1u, 0u);
    EXPECT_EQ(forms.definitions.context(h).filterBits >> treeSlot & 1u, 1u);
}

TEST_F(FilterSlotTest, AnInertRuleHidesNothingInAReusedSlot)
{
    // Slot 0 first holds a filter that hides every frame ...
    forms.stack.addFunctionFilter(1, rules({ rule(4, 1, true) }));
    ASSERT_EQ(forms.stack.acquireFilterSlot(1), 0u);
    ASSERT_EQ(hiddenEnters(forms.definitions, buffer(), 0), "1@1 2@2 3@4");
    forms.stack.removeFunctionFilter(1);
    // ... then an event-mode rule, which the stack form cannot evaluate.
    forms.stack.addFunctionFilter(2, rules({ rule(6, 1) }));
    ASSERT_EQ(forms.stack.acquireFilterSlot(2), 0u);
    EXPECT_EQ(hiddenEnters(forms.definitions, buffer(), 0), "");
    for (const auto& event : buffer())
        EXPECT_FALSE(event.isHidden(0));

    // Re-registering a filter with inert rules clears its own old bits too.
    forms.stack.addFunctionFilter(3, rules({ rule(4, 1, true) }));
    const unsigned slot = forms.stack.acquireFilterSlot(3);
    forms.stack.addFunctionFilter(3, rules({ rule(6, 2) }));
    EXPECT_EQ(hiddenEnters(forms.definitions, buffer(), slot), "");

    // The tree form: duration and invocation rules are inert there.
    forms.tree.addFunctionFilter(1, rules({ rule(4, 1, true) }));
    const unsigned treeSlot = forms.tree.acquireFilterSlot(1);
    forms.tree.removeFunctionFilter(1);
    for (const FunctionFilterRule& inert : { rule(0, 5.0), rule(2, 3) }) {
        forms.tree.addFunctionFilter(2, rules({ inert }));
        ASSERT_EQ(forms.tree.acquireFilterSlot(2), treeSlot);
        for (std::uint32_t i = 0; i < forms.definitions.contextCount(); ++i)
            EXPECT_EQ(forms.definitions.context(i).filterBits >> treeSlot & 1u, 0u) << "node " << i;
    }
}

TEST_F(FilterSlotTest, RulesWithoutAUsableTypeAreRefused)
{
    forms.stack.addFunctionFilter(5, rules({ rule(1, 0, false, { 2 }) }));
    const unsigned slot = forms.stack.acquireFilterSlot(5);
    for (const FunctionFilterRules& refused : { rules({}), rules({ rule(7, 0), rule(100, 1) }) }) {
        try {
            forms.stack.addFunctionFilter(5, refused);
            FAIL() << "accepted";
        } catch (const Ctp::Error& error) {
            EXPECT_EQ(error.type(), 0);
            EXPECT_STREQ(error.what(), "Unknown rule type");
        }
    }
    EXPECT_EQ(forms.stack.acquireFilterSlot(5), slot);
    EXPECT_EQ(hiddenEnters(forms.definitions, buffer(), slot), "2@2");
}

struct RuleValueCase {
    std::uint32_t type;
    double value;
    bool accepted;
};

class RuleValues : public ::testing::TestWithParam<RuleValueCase> { };

TEST_P(RuleValues, AreRangeChecked)
{
    TwoForms forms;
    forms.defineFunctions({ 1 });
    forms.record(0, { E(1, 1), L(2) });
    forms.stack.addFunctionFilter(1, rules({ rule(1, 0, false, { 1 }) }));
    const FunctionFilterRules filter = rules({ rule(GetParam().type, GetParam().value) });
    for (TdbState* database : std::initializer_list<TdbState*> { &forms.stack, &forms.tree }) {
        if (GetParam().accepted) {
            EXPECT_NO_THROW(database->addFunctionFilter(1, filter));
            continue;
        }
        try {
            database->addFunctionFilter(1, filter);
            FAIL() << "accepted";
        } catch (const Ctp::Error& error) {
            EXPECT_EQ(error.type(), Ctp::Error::InvalidArgument);
            EXPECT_NE(std::string(error.what()).find("Invalid value"), std::string::npos);
        }
    }
}

const double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(Cases, RuleValues,
    ::testing::Values(RuleValueCase { 2, nan, false }, RuleValueCase { 2, -1.0, false },
        RuleValueCase { 2, 3e9, false }, RuleValueCase { 2, -0.5, true }, RuleValueCase { 2, 2147483647.0, true },
        RuleValueCase { 4, -2.0, false }, RuleValueCase { 4, 4294967296.0, false },
        RuleValueCase { 4, infinity, false }, RuleValueCase { 4, 4294967295.9, true }, RuleValueCase { 5, nan, false },
        RuleValueCase { 5, -3e9, false }, RuleValueCase { 5, -5.0, true }, RuleValueCase { 6, 2147483648.0, false },
        RuleValueCase { 6, -infinity, false }, RuleValueCase { 6, 2.0, true }, RuleValueCase { 0, nan, true },
        RuleValueCase { 0, -infinity, true }));

// ---- locking ---------------------------------------------------------------

TEST_F(FilterSlotTest, TheLockIsHeldAcrossAQueryAndReentrant)
{
    forms.stack.addFunctionFilter(1, rules({ rule(4, 1) }));
    const auto guard = forms.stack.lock();
    // Operations that lock themselves still run inside a query's lock.
    EXPECT_EQ(forms.stack.acquireFilterSlot(1), 0u);
    forms.stack.addFunctionFilter(2, rules({ rule(4, 1) }));
    EXPECT_EQ(forms.stack.acquireFilterSlot(2), 1u);
}

TEST_F(FilterSlotTest, QueriesOnTwoThreadsSeeTheirOwnFiltersBits)
{
    // Two threads alternate between more filters than there are slots;
    // each reads its filter's bits under the lock and must find them intact.
    std::atomic<int> failures { 0 };
    const auto run = [&](std::uint32_t base) {
        for (int round = 0; round < 200; ++round) {
            const std::uint32_t id = base + static_cast<std::uint32_t>(round % 5);
            const int function = static_cast<int>(id % 3) + 1;
            const auto guard = forms.stack.lock();
            if (!forms.stack.hasFunctionFilter(id))
                forms.stack.addFunctionFilter(id, rules({ rule(1, 0, false, { function }) }));
            const unsigned slot = forms.stack.acquireFilterSlot(static_cast<std::int32_t>(id));
            for (const auto& event : buffer()) {
                if (event.isEnter()
                    && event.isHidden(slot)
                        != (forms.definitions.functionId(static_cast<std::uint32_t>(event.index())) == function))
                    ++failures;
            }
        }
    };
    std::thread first(run, 1);
    std::thread second(run, 100);
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST(ConditionChainTest, ALongChainIsReleasedWithoutDeepRecursion)
{
    TwoForms forms;
    forms.defineFunctions({ 1 });
    std::vector<FunctionFilterRule> many(200000, rule(4, 3));
    auto chain = forms.stack.compileFunctionFilter(rules(std::move(many)));
    std::size_t length = 0;
    for (const TdbState::Condition* c = chain.get(); c != nullptr; c = c->next())
        ++length;
    EXPECT_EQ(length, 200000u);
    EXPECT_EQ(chain->combine(), 0);
    chain.reset();
}

} // namespace
