#include "server/worker/StateQueryCases.h"

#include "serialization/CtpError.h"
#include "worker/queries/CallTreeMerge.h"
#include "worker/queries/StateQueries.h"
#include "worker/session/DummySession.h"
#include "worker/statedb/CallTree.h"
#include "worker/statedb/CallTreeBuildNode.h"
#include "worker/statedb/StateSummary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

using namespace statedb_test;

namespace {

constexpr double largest = std::numeric_limits<double>::max();

// One node of a single location's tree: every range holds one value.
struct Row {
    std::uint32_t depth;
    std::int32_t state;
    double calls;
    double samples;
    double inclusive;
    double exclusive;

    friend bool operator==(const Row&, const Row&) = default;
    friend void PrintTo(const Row& row, std::ostream* out)
    {
        *out << '{' << row.depth << ", " << row.state << ", calls " << row.calls << ", samples " << row.samples
             << ", incl " << row.inclusive << ", excl " << row.exclusive << '}';
    }
};

std::vector<Row> rowsOf(const std::vector<CallTreeRecord>& records)
{
    std::vector<Row> rows;
    for (const CallTreeRecord& record : records) {
        EXPECT_EQ(record.count, 1u);
        EXPECT_EQ(record.invocations.minimum, record.invocations.maximum);
        EXPECT_EQ(record.sampleHits.minimum, record.sampleHits.maximum);
        EXPECT_EQ(record.inclusiveTime.minimum, record.inclusiveTime.maximum);
        EXPECT_EQ(record.exclusiveTime.minimum, record.exclusiveTime.maximum);
        rows.push_back(Row { record.depth, record.state, record.invocations.minimum, record.sampleHits.minimum,
            record.inclusiveTime.minimum, record.exclusiveTime.minimum });
    }
    return rows;
}

Ctp::CallTree::ClientRequest treeRequest(double start, double stop, std::uint32_t filterId = 0)
{
    Ctp::CallTree::ClientRequest request;
    request.startTime = start;
    request.stopTime = stop;
    request.functionFilterId = filterId;
    return request;
}

// Every figure of every record, rounded, for comparing the two forms.
std::string text(const std::vector<CallTreeRecord>& records)
{
    std::ostringstream out;
    out << std::setprecision(9);
    for (const CallTreeRecord& r : records) {
        out << r.depth << ':' << r.state << " [" << r.invocations.minimum << ',' << r.invocations.maximum << "] ["
            << r.sampleHits.minimum << ',' << r.sampleHits.maximum << "] [" << r.inclusiveTime.minimum << ','
            << r.inclusiveTime.maximum << "] [" << r.exclusiveTime.minimum << ',' << r.exclusiveTime.maximum << "] n"
            << r.count << '\n';
    }
    return out.str();
}

CallTreeRecord record(
    std::uint32_t depth, std::int32_t state, double calls, double inclusive, double exclusive, std::uint64_t count = 1)
{
    CallTreeRecord r;
    r.depth = depth;
    r.state = state;
    r.invocations = { calls, calls };
    r.sampleHits = { 0, 0 };
    r.inclusiveTime = { inclusive, inclusive };
    r.exclusiveTime = { exclusive, exclusive };
    r.count = count;
    return r;
}

// ---- flattening and release ---------------------------------------------------

CallTreeBuildNode& addChild(
    CallTreeBuildNode& parent, std::int32_t function, double exclusive = 0.0, bool hidden = false)
{
    CallTreeBuildNode& node = parent.child(function, parent.depth + 1, 0);
    node.exclusiveTime = exclusive;
    node.hidden = hidden;
    return node;
}

TEST(CallTreeFlattenTest, TheRootAloneIsOneRecordOfZeros)
{
    const std::vector<CallTreeRecord> records = flattenCallTree(CallTreeBuildNode {});
    EXPECT_EQ(rowsOf(records), (std::vector<Row> { { 0, -1, 0, 0, 0, 0 } }));
}

TEST(CallTreeFlattenTest, ChildrenComeInAscendingIdEachBeforeItsSubtree)
{
    CallTreeBuildNode root;
    addChild(addChild(root, 7, 1.0), 1, 2.0);
    addChild(addChild(root, 3, 3.0), 9, 4.0);
    EXPECT_EQ(rowsOf(flattenCallTree(root)),
        (std::vector<Row> { { 0, -1, 0, 0, 0, 0 }, { 1, 3, 0, 0, 0, 3 }, { 2, 9, 0, 0, 0, 4 }, { 1, 7, 0, 0, 0, 1 },
            { 2, 1, 0, 0, 0, 2 } }));
}

TEST(CallTreeFlattenTest, HiddenNodesGiveTheirExclusiveTimeToTheRecordBefore)
{
    // Under 5: hidden 1 (first child), then 2 with a visible grandchild,
    // then hidden 3 after 2's subtree, then hidden 4 holding a visible 8.
    CallTreeBuildNode root;
    CallTreeBuildNode& parent = addChild(root, 5, 1.0);
    addChild(parent, 1, 2.5, true);
    addChild(addChild(parent, 2, 0.5), 6, 0.25);
    addChild(parent, 3, 4.0, true);
    addChild(addChild(parent, 4, 8.0, true), 8, 0.125);
    EXPECT_EQ(rowsOf(flattenCallTree(root)),
        (std::vector<Row> { { 0, -1, 0, 0, 0, 0 }, { 1, 5, 0, 0, 0, 3.5 }, { 2, 2, 0, 0, 0, 0.5 },
            { 3, 6, 0, 0, 0, 0.25 + 4.0 + 8.0 }, { 3, 8, 0, 0, 0, 0.125 } }));
}

TEST(CallTreeFlattenTest, ValuesBecomeRangesOfOneValue)
{
    CallTreeBuildNode root;
    root.callCount = ~std::uint64_t { 0 };
    root.inclusiveTime = std::numeric_limits<double>::quiet_NaN();
    root.exclusiveTime = std::numeric_limits<double>::infinity();
    CallTreeBuildNode& child = addChild(root, 1);
    child.exclusiveTime = -std::numeric_limits<double>::infinity();
    const std::vector<CallTreeRecord> records = flattenCallTree(root);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].invocations.minimum, 1.8446744073709552e19);
    // NaN leaves the range empty.
    EXPECT_EQ(records[0].inclusiveTime.minimum, largest);
    EXPECT_EQ(records[0].inclusiveTime.maximum, -largest);
    EXPECT_EQ(records[0].exclusiveTime.minimum, largest);
    EXPECT_EQ(records[0].exclusiveTime.maximum, std::numeric_limits<double>::infinity());
    EXPECT_EQ(records[1].exclusiveTime.minimum, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(records[1].exclusiveTime.maximum, -largest);
}

TEST(CallTreeFlattenTest, AMillionNestedNodesAreCopiedFlattenedAndReleased)
{
    constexpr int depth = 1'000'000;
    CallTreeBuildNode root;
    CallTreeBuildNode* node = &root;
    for (int k = 1; k <= depth; ++k)
        node = &node->child(k % 3, k, static_cast<std::uint64_t>(k));
    node->exclusiveTime = 1.0;
    {
        const CallTreeBuildNode copy(root);
        const std::vector<CallTreeRecord> records = flattenCallTree(copy);
        ASSERT_EQ(records.size(), static_cast<std::size_t>(depth) + 1);
        EXPECT_EQ(records.back().depth, static_cast<std::uint32_t>(depth));
        EXPECT_EQ(records.back().exclusiveTime.minimum, 1.0);
    }
    CallTreeBuildNode moved = std::move(root);
    EXPECT_TRUE(root.children.empty());
    EXPECT_EQ(moved.children.size(), 1u);
}

// ---- records on the wire ----------------------------------------------------------

TEST(CallTreeRecordWireTest, KeysInOrderAndEmptyRangesAsTheLargestDouble)
{
    const std::string bytes = serialization::encode(CallTreeRecord {});
    const msgpack::object_handle handle = msgpack::unpack(bytes.data(), bytes.size());
    const msgpack::object& map = handle.get();
    ASSERT_EQ(map.type, msgpack::type::MAP);
    ASSERT_EQ(map.via.map.size, 7u);
    const std::vector<std::string> keys = { "CD", "S", "IC", "SH", "IT", "ET", "N" };
    for (std::uint32_t k = 0; k < 7; ++k)
        EXPECT_EQ(map.via.map.ptr[k].key.as<std::string>(), keys[k]);
    const msgpack::object& range = map.via.map.ptr[2].val;
    ASSERT_EQ(range.type, msgpack::type::ARRAY);
    ASSERT_EQ(range.via.array.size, 2u);
    EXPECT_EQ(range.via.array.ptr[0].type, msgpack::type::FLOAT64);
    EXPECT_EQ(range.via.array.ptr[0].via.f64, 1.7976931348623157e308);
    EXPECT_EQ(range.via.array.ptr[1].via.f64, -1.7976931348623157e308);
    EXPECT_EQ(map.via.map.ptr[1].val.as<std::int32_t>(), -1);
}

TEST(CallTreeRecordWireTest, AWorkerReplyTravelsUnchanged)
{
    Stp::CallTree::WorkerReply reply;
    reply.request.startTime = 2.0;
    reply.request.functionFilterId = 4;
    reply.callTree = { record(0, -1, 0, 0, 0), record(1, 7, 2, 1.5, 0.5, 3) };
    reply.callTree[1].sampleHits = { 1.0, 4.0 };
    Stp::CallTree::WorkerReply back;
    serialization::decode(serialization::encode(reply), back);
    EXPECT_EQ(back, reply);
    // The request says "FunctionFilterId", not "...ID".
    EXPECT_NE(serialization::encode(reply.request).find("FunctionFilterId"), std::string::npos);
}

// ---- one location's tree, both forms ------------------------------------------------

struct TreeCase {
    const char* name;
    std::vector<Step> steps;
    FunctionFilterRules filter;
    double start;
    double stop;
    std::vector<Row> expected;
};

void PrintTo(const TreeCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::vector<Step> recursion = queryScripts()[1].steps;
const std::vector<Step> siblings = queryScripts()[4].steps;
const std::vector<Step> unclosed = queryScripts()[2].steps;

const std::vector<TreeCase>& treeCases()
{
    // Rows: depth, function, calls, samples, inclusive, exclusive.
    static const std::vector<TreeCase> cases = {
        { "one call inside the window", { E(1, 10), L(30) }, {}, 0, 100,
            { { 0, -1, 0, 0, 0, 0 }, { 1, 1, 1, 0, 20, 20 } } },
        { "a call entered before the window counts no call", { E(1, 10), L(30) }, {}, 20, 100,
            { { 0, -1, 0, 0, 0, 0 }, { 1, 1, 0, 0, 10, 10 } } },
        // 1{ 2{ 1{ 1{ 2{} } } } } over 1 to 10: each path its own node.
        { "recursion makes one node per path", recursion, {}, 0, 20,
            { { 0, -1, 0, 0, 0, 0 }, { 1, 1, 1, 0, 9, 2 }, { 2, 2, 1, 0, 7, 2 }, { 3, 1, 1, 0, 5, 2 },
                { 4, 1, 1, 0, 3, 2 }, { 5, 2, 1, 0, 1, 1 } } },
        { "recursion cut by the window", recursion, {}, 3.5, 8.5,
            { { 0, -1, 0, 0, 0, 0 }, { 1, 1, 0, 0, 5, 0 }, { 2, 2, 0, 0, 5, 0.5 }, { 3, 1, 0, 0, 4.5, 1.5 },
                { 4, 1, 1, 0, 3, 2 }, { 5, 2, 1, 0, 1, 1 } } },
        { "hidden frames give their time to the caller", recursion, rules({ rule(1, 0, false, { 2 }) }), 0, 20,
            { { 0, -1, 0, 0, 0, 0 }, { 1, 1, 1, 0, 9, 4 }, { 2, 1, 1, 0, 5, 2 }, { 3, 1, 1, 0, 3, 3 } } },
        // 1{ 2{} 2{} 2{ 2{} } } 3{ (closed at 20) }
        { "calls of one path share a node", siblings, {}, 0, 20,
            { { 0, -1, 0, 0, 0, 0 }, { 1, 1, 1, 0, 9, 4 }, { 2, 2, 3, 0, 5, 4 }, { 3, 2, 1, 0, 1, 1 },
                { 1, 3, 1, 0, 9, 9 } } },
        // 1{ 2{} 3{ 1{ 2{ ... open at 10
        { "frames open at the window end run to it", unclosed, {}, 0, 10,
            { { 0, -1, 0, 0, 0, 0 }, { 1, 1, 1, 0, 9, 2 }, { 2, 2, 1, 0, 1, 1 }, { 2, 3, 1, 0, 6, 1 },
                { 3, 1, 1, 0, 5, 1 }, { 4, 2, 1, 0, 4, 4 } } },
        { "a window before every call is the root alone", recursion, {}, -5, 0.5, { { 0, -1, 0, 0, 0, 0 } } },
    };
    return cases;
}

class CallTreeCases : public ::testing::TestWithParam<TreeCase> { };

TEST_P(CallTreeCases, BothFormsGiveTheTable)
{
    const TreeCase& c = GetParam();
    ScriptedForms forms(c.steps, c.filter);
    const std::uint32_t filterId = c.filter.rules.empty() ? 0 : ScriptedForms::filterId;
    const auto request = treeRequest(c.start, c.stop, filterId);
    EXPECT_EQ(rowsOf(getCallTree(forms.stack, 0, request)), c.expected) << "stack form";
    EXPECT_EQ(rowsOf(getCallTree(forms.tree, 0, request)), c.expected) << "tree form";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CallTreeCases, ::testing::ValuesIn(treeCases()), [](const auto& info) { return testName(info.param.name); });

class CallTreeFormsAgree : public ::testing::TestWithParam<std::tuple<Script, FilterCase, Window>> { };

TEST_P(CallTreeFormsAgree, OnEveryNode)
{
    const auto& [script, filterCase, window] = GetParam();
    ScriptedForms forms(script.steps, filterCase.filter);
    const std::uint32_t filterId = filterCase.filter.rules.empty() ? 0 : ScriptedForms::filterId;
    const auto request = treeRequest(window.start, window.stop, filterId);
    const auto stack = getCallTree(forms.stack, 0, request);
    EXPECT_EQ(text(stack), text(getCallTree(forms.tree, 0, request)));
    // Inside the window, some node holds the time at every instant but
    // before the first and after the last call.
    double exclusive = 0.0;
    for (const CallTreeRecord& r : stack)
        exclusive += r.exclusiveTime.minimum;
    EXPECT_LE(exclusive, window.stop - window.start + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Cases, CallTreeFormsAgree,
    ::testing::Combine(
        ::testing::ValuesIn(queryScripts()), ::testing::ValuesIn(queryFilters()), ::testing::ValuesIn(queryWindows())),
    [](const auto& info) {
        return testName(std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_"
            + std::get<2>(info.param).name);
    });

TEST(CallTreeTest, EmptyAndRefusedCases)
{
    ScriptedForms forms(recursion);
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    for (TdbState* form : { static_cast<TdbState*>(&forms.stack), static_cast<TdbState*>(&forms.tree) }) {
        // A location with only the initial event, and an inverted window.
        EXPECT_TRUE(getCallTree(*form, 1, treeRequest(0, 10)).empty());
        EXPECT_TRUE(getCallTree(*form, 0, treeRequest(10, 0)).empty());
        EXPECT_THROW(getCallTree(*form, 99, treeRequest(0, 10)), std::out_of_range);
        EXPECT_THROW(getCallTree(*form, 0, treeRequest(nan, 10)), Ctp::Error);
        EXPECT_THROW(getCallTree(*form, 0, treeRequest(0, std::numeric_limits<double>::infinity())), Ctp::Error);
    }
}

// ---- deep stacks ------------------------------------------------------------------------

// Function 1 calling itself depth times: enters at 1..depth, leaves at
// depth+1..2 depth, in both forms (one calling context per level).
class DeepForms : public TwoForms {
public:
    explicit DeepForms(std::int32_t depth)
    {
        defineFunctions({ 1 });
        for (std::int32_t k = 1; k <= depth; ++k)
            definitions.defineCallingContext(k, 1, k == 1 ? -1 : k - 1, 0, -1);
        for (std::int32_t k = 1; k <= depth; ++k) {
            StateEventRecord enter { 0, static_cast<double>(k), 1, -1, {} };
            stack.addEnterEvent(enter);
            StateEventRecord node { 0, static_cast<double>(k), k, TdbStateTree::enterKind, {} };
            tree.addStateEvent(node);
        }
        for (std::int32_t k = depth; k >= 1; --k) {
            const double time = 2.0 * depth + 1 - k;
            StateEventRecord leave { 0, time, 0, -1, {} };
            stack.addLeaveEvent(leave);
            StateEventRecord node { 0, time, k, TdbStateTree::leaveKind, {} };
            tree.addStateEvent(node);
        }
        finalize(3.0 * depth);
    }
};

TEST(CallTreeTest, AStackOfAHundredThousandLevelsBuildsWithoutRecursion)
{
    constexpr std::int32_t depth = 100'000;
    DeepForms forms(depth);
    for (TdbState* form : { static_cast<TdbState*>(&forms.stack), static_cast<TdbState*>(&forms.tree) }) {
        const std::vector<CallTreeRecord> records = getCallTree(*form, 0, treeRequest(0, 3.0 * depth));
        ASSERT_EQ(records.size(), static_cast<std::size_t>(depth) + 1);
        for (const std::int32_t k : { 1, 2, depth / 2, depth - 1, depth }) {
            const CallTreeRecord& r = records[static_cast<std::size_t>(k)];
            EXPECT_EQ(r.depth, static_cast<std::uint32_t>(k));
            EXPECT_EQ(r.state, 1);
            EXPECT_EQ(r.invocations.minimum, 1.0);
            EXPECT_EQ(r.inclusiveTime.minimum, 2.0 * depth + 1 - 2.0 * k);
            EXPECT_EQ(r.exclusiveTime.minimum, k == depth ? 1.0 : 2.0);
        }
        CallTreeMerge merge;
        merge.add(records);
        merge.add(records);
        const std::vector<CallTreeRecord> merged = merge.records();
        ASSERT_EQ(merged.size(), records.size());
        EXPECT_EQ(merged.back().count, 2u);

        // The profile of the same stack: recursion counted once.
        Ctp::StateSummary::ClientRequest summaryRequest;
        summaryRequest.startTime = 0;
        summaryRequest.stopTime = 3.0 * depth;
        const auto summary = getRawStateSummary(*form, summaryRequest).summaries;
        ASSERT_EQ(summary.size(), 1u);
        EXPECT_EQ(summary.at(1), (Ctp::StateStatistics { depth, 0, 2.0 * depth - 1, 2.0 * depth - 1 }));
    }
}

// ---- merging locations ------------------------------------------------------------------

TEST(CallTreeMergeTest, LocationsMergeNodeByPath)
{
    TwoForms forms;
    forms.defineFunctions({ 1, 2, 3 });
    forms.record(0, recursion);
    forms.record(1, siblings);
    forms.finalize(20);
    const auto request = treeRequest(0, 20);
    for (TdbState* form : { static_cast<TdbState*>(&forms.stack), static_cast<TdbState*>(&forms.tree) }) {
        CallTreeMerge merge;
        merge.add(getCallTree(*form, 1, request));
        merge.add({});
        merge.add(getCallTree(*form, 0, request));
        CallTreeRecord root;
        root.count = 2;
        CallTreeRecord one = record(1, 1, 1, 9, 2, 2);
        one.exclusiveTime = { 2, 4 };
        CallTreeRecord oneTwo = record(2, 2, 1, 5, 2, 2);
        oneTwo.invocations = { 1, 3 };
        oneTwo.inclusiveTime = { 5, 7 };
        oneTwo.exclusiveTime = { 2, 4 };
        const std::vector<CallTreeRecord> expected = { root, one, oneTwo, record(3, 1, 1, 5, 2), record(4, 1, 1, 3, 2),
            record(5, 2, 1, 1, 1), record(3, 2, 1, 1, 1), record(1, 3, 1, 9, 9) };
        EXPECT_EQ(text(merge.records()), text(expected));
    }
}

TEST(CallTreeMergeTest, RecordsThatDoNotFitEndTheList)
{
    CallTreeMerge merge;
    // The third record skips a level: it and everything after it is dropped.
    merge.add({ record(0, -1, 0, 0, 0), record(1, 4, 1, 1, 1), record(3, 5, 1, 1, 1), record(1, 6, 1, 1, 1) });
    CallTreeRecord root;
    root.count = 1;
    EXPECT_EQ(text(merge.records()), text({ root, record(1, 4, 1, 1, 1) }));

    CallTreeRecord a = record(1, 4, 1, 1, 1);
    try {
        CallTreeMerge::mergeRecord(a, record(2, 5, 1, 1, 1));
        ADD_FAILURE() << "merged different nodes";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(
            error.what(), "Cannot merge call tree node for different state (4=?=5) or call stack depth (1=?=2).");
    }
}

// ---- the worker's share -------------------------------------------------------------------

TEST(CallTreeTest, TheWorkerMergesItsOwnSelectedLocations)
{
    for (const bool treeForm : { false, true }) {
        Worker::DummySession session(nullptr);
        StateDefinitions& definitions = session.definitions();
        for (const std::int32_t id : { 1, 2 })
            definitions.defineFunction(id, FunctionDefinition { "f", "", 1, -1 });
        definitions.defineCallingContext(100, 1, -1, 0, -1);
        definitions.defineCallingContext(101, 2, 100, 0, -1);
        // Locations 5 and 6 call 1{ 2{} } with different timing; 7 is not ours.
        const auto call = [&](std::int32_t location, double t0, double t1, double t2, double t3) {
            const std::vector<std::pair<double, std::int32_t>> events = { { t0, 100 }, { t1, 101 } };
            for (const auto& [time, context] : events) {
                StateEventRecord stackEnter { location, time, context == 100 ? 1 : 2, -1, {} };
                session.stackDatabase().addEnterEvent(stackEnter);
                StateEventRecord treeEnter { location, time, context, TdbStateTree::enterKind, {} };
                session.treeDatabase().addStateEvent(treeEnter);
            }
            for (const auto& [time, context] : { std::pair { t2, 101 }, std::pair { t3, 100 } }) {
                StateEventRecord stackLeave { location, time, 0, -1, {} };
                session.stackDatabase().addLeaveEvent(stackLeave);
                StateEventRecord treeLeave { location, time, context, TdbStateTree::leaveKind, {} };
                session.treeDatabase().addStateEvent(treeLeave);
            }
        };
        call(5, 1, 2, 3, 4);
        call(6, 1, 2, 6, 8);
        call(7, 1, 2, 3, 4);
        session.ownLocations() = { 5, 6 };
        definitions.finalize();
        session.stackDatabase().finalize(10);
        session.treeDatabase().finalize(10);
        if (treeForm)
            session.setUseTreeForm();

        Ctp::CallTree::ClientRequest request = treeRequest(0, 10);
        const Stp::CallTree::WorkerReply reply = Worker::getCallTree(session, request);
        EXPECT_EQ(reply.request, Ctp::CallTree::ClientRequest {});
        CallTreeRecord root;
        root.count = 2;
        CallTreeRecord one = record(1, 1, 1, 3, 2, 2);
        one.inclusiveTime = { 3, 7 };
        one.exclusiveTime = { 2, 3 };
        CallTreeRecord two = record(2, 2, 1, 1, 1, 2);
        two.inclusiveTime = { 1, 4 };
        two.exclusiveTime = { 1, 4 };
        EXPECT_EQ(text(reply.callTree), text({ root, one, two })) << (treeForm ? "tree" : "stack");

        // None of the selection is ours: the root alone, counting nothing.
        request.locations = CompressedSet<int>::fromValues({ 7, 1000000 });
        EXPECT_EQ(text(Worker::getCallTree(session, request).callTree), text({ CallTreeRecord {} }));
    }
}

} // namespace
