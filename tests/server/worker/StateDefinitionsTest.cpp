#include "worker/statedb/StateDefinitions.h"
#include "serialization/CtpError.h"
#include "worker/statedb/WorkerTraceData.h"
#include "worker/store/SourceCodeLocationTable.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

class StateDefinitionsTest : public ::testing::Test {
protected:
    WorkerTraceData trace;
    StateDefinitions definitions { trace };

    std::uint32_t depthOf(std::int32_t id) const { return definitions.context(definitions.contextIndex(id)).depth; }
    std::int32_t parentOf(std::int32_t id) const
    {
        return definitions.context(definitions.context(definitions.contextIndex(id)).parentIndex).id;
    }
};

TEST_F(StateDefinitionsTest, StartsWithTheNoStateEntriesAndTheTwoGroups)
{
    ASSERT_EQ(definitions.functionCount(), 1u);
    EXPECT_EQ(definitions.functionId(definitions.noStateFunction()), -1);
    EXPECT_EQ(definitions.function(-1).name, "NoState");
    EXPECT_EQ(definitions.function(-1).group, -1);
    EXPECT_EQ(definitions.groupName(-1), "NoGroup");
    EXPECT_EQ(definitions.groupName(StateDefinitions::defaultGroupId), "Default");
    ASSERT_EQ(definitions.contextCount(), 1u);
    const CallingContextNode& noState = definitions.context(definitions.noStateContext());
    EXPECT_EQ(noState.id, -1);
    EXPECT_EQ(noState.functionId, -1);
    EXPECT_EQ(noState.depth, 0u);
    EXPECT_THROW(definitions.functionIndex(5), std::out_of_range);
    EXPECT_THROW(definitions.contextIndex(5), std::out_of_range);
}

TEST_F(StateDefinitionsTest, FunctionDefinitionNamesGroupsAndKeepsIndices)
{
    definitions.defineFunction(10, FunctionDefinition { "main", "", 7, -1 });
    EXPECT_EQ(definitions.groupName(7), "Group 7");
    definitions.defineGroup(8, "MPI");
    definitions.defineFunction(11, FunctionDefinition { "work", "", 8, 3 });
    EXPECT_EQ(definitions.groupName(8), "MPI");

    const std::uint32_t index = definitions.functionIndex(10);
    definitions.defineFunction(10, FunctionDefinition { "main2", "", 8, 4 });
    EXPECT_EQ(definitions.functionIndex(10), index);
    EXPECT_EQ(definitions.function(10).name, "main2");
    EXPECT_EQ(definitions.function(10).group, 8);
    EXPECT_EQ(definitions.function(10).sourceCodeLocation, 4);
    EXPECT_EQ(definitions.functionIds(), (std::vector<std::int32_t> { -1, 10, 11 }));
}

TEST_F(StateDefinitionsTest, MangledNamesAreShownDemangled)
{
    definitions.defineFunction(1, FunctionDefinition { "_Z3fooi", "", 1, -1 });
    EXPECT_EQ(definitions.function(1).name, "foo(int)");
    EXPECT_EQ(definitions.function(1).canonicalName, "_Z3fooi");

    definitions.defineFunction(2, FunctionDefinition { "_Z3bari", "_Z3bari", 1, -1 });
    EXPECT_EQ(definitions.function(2).name, "bar(int)");

    // A reader-given canonical name that differs keeps the name as given.
    definitions.defineFunction(3, FunctionDefinition { "_Z3bazi", "baz", 1, -1 });
    EXPECT_EQ(definitions.function(3).name, "_Z3bazi");

    for (const std::string plain : { "main", "f", "i", "_Zombie" }) {
        definitions.defineFunction(4, FunctionDefinition { plain, "", 1, -1 });
        EXPECT_EQ(definitions.function(4).name, plain);
        EXPECT_EQ(definitions.function(4).canonicalName, "");
    }
}

TEST_F(StateDefinitionsTest, ContextDepthsDoNotDependOnDefinitionOrder)
{
    // root -> a -> b, children defined before their parents.
    definitions.defineCallingContext(3, 30, 2, 0, -1);
    definitions.defineCallingContext(2, 20, 1, 0, -1);
    definitions.defineCallingContext(1, 10, -1, 1, -1);
    definitions.defineCallingContext(4, 40, 1, 0, -1);
    definitions.finalize();
    EXPECT_EQ(depthOf(1), 1u);
    EXPECT_EQ(depthOf(2), 2u);
    EXPECT_EQ(depthOf(3), 3u);
    EXPECT_EQ(depthOf(4), 2u);
    EXPECT_EQ(depthOf(-1), 0u);
    EXPECT_EQ(parentOf(3), 2);
    EXPECT_EQ(parentOf(1), -1);
    EXPECT_EQ(parentOf(-1), -1);
    EXPECT_EQ(definitions.context(definitions.contextIndex(1)).sampleFlag, 1);
}

TEST_F(StateDefinitionsTest, RedefiningAContextOverwritesItInPlace)
{
    definitions.defineCallingContext(1, 10, -1, 0, -1);
    definitions.defineCallingContext(2, 20, 1, 0, -1);
    definitions.finalize();
    const std::uint32_t index = definitions.contextIndex(2);
    definitions.context(index).filterBits = 0xFF;
    definitions.defineCallingContext(2, 21, -1, 1, 5);
    EXPECT_EQ(definitions.contextIndex(2), index);
    const CallingContextNode& node = definitions.context(index);
    EXPECT_EQ(node.functionId, 21);
    EXPECT_EQ(node.filterBits, 0);
    EXPECT_EQ(node.depth, 0u);
    EXPECT_EQ(node.sourceCodeLocation, 5);
    definitions.finalize();
    EXPECT_EQ(definitions.context(index).depth, 1u);
}

// Parent links (child, parent) that contain a cycle.
class ContextCycleTest : public ::testing::TestWithParam<std::vector<std::pair<std::int32_t, std::int32_t>>> { };

TEST_P(ContextCycleTest, IsRefusedAndLeavesEveryParentChainFinite)
{
    WorkerTraceData trace;
    StateDefinitions definitions(trace);
    definitions.defineCallingContext(1, 10, -1, 0, -1);
    for (const auto& [child, parent] : GetParam())
        definitions.defineCallingContext(child, child * 10, parent, 0, -1);
    try {
        definitions.finalize();
        FAIL() << "a cycle was accepted";
    } catch (const Ctp::Error& error) {
        EXPECT_EQ(error.type(), Ctp::Error::TraceReadFailed);
        EXPECT_NE(std::string(error.what()).find("cycle"), std::string::npos) << error.what();
    }
    // Every walk up the tree ends at the no-state context, and depths match
    // the walks.
    for (std::uint32_t i = 0; i < definitions.contextCount(); ++i) {
        std::uint32_t node = i;
        std::uint32_t steps = 0;
        while (node != definitions.noStateContext()) {
            node = definitions.context(node).parentIndex;
            ASSERT_LE(++steps, definitions.contextCount());
        }
        EXPECT_EQ(definitions.context(i).depth, steps);
    }
}

INSTANTIATE_TEST_SUITE_P(Cycles, ContextCycleTest,
    ::testing::Values(std::vector<std::pair<std::int32_t, std::int32_t>> { { 5, 5 } },
        std::vector<std::pair<std::int32_t, std::int32_t>> { { 5, 6 }, { 6, 5 } },
        // A chain hanging below a cycle.
        std::vector<std::pair<std::int32_t, std::int32_t>> { { 2, 3 }, { 3, 4 }, { 4, 2 }, { 7, 2 }, { 8, 7 } },
        // A cycle reached from a proper tree node's child.
        std::vector<std::pair<std::int32_t, std::int32_t>> { { 2, 1 }, { 3, 4 }, { 4, 5 }, { 5, 3 } }));

TEST_F(StateDefinitionsTest, AnUndefinedParentFailsAndChangesNoLink)
{
    definitions.defineCallingContext(1, 10, -1, 0, -1);
    definitions.defineCallingContext(2, 20, 1, 0, -1);
    definitions.finalize();
    definitions.defineCallingContext(3, 30, 99, 0, -1);
    EXPECT_THROW(definitions.finalize(), std::out_of_range);
    EXPECT_EQ(parentOf(2), 1);
    EXPECT_EQ(definitions.context(definitions.contextIndex(3)).parentIndex, definitions.noStateContext());
}

TEST_F(StateDefinitionsTest, ContextPropertiesMergeAndHandOverIntegerValues)
{
    trace.attributes.define(5, AttributeDefinitions::collectedValueType, "rank", "");
    trace.attributes.define(6, 2, "weight", "");
    definitions.defineCallingContext(1, 10, -1, 0, -1);

    definitions.setCallingContextProperties(1, { { 6, 2.5 }, { 5, 3.9 } });
    definitions.setCallingContextProperties(1, { { 5, -7.2 }, { 9, 1.0 } });
    // Not a number, out of 32-bit range, unknown context, empty map: no values.
    definitions.setCallingContextProperties(1, { { 5, std::nan("") } });
    definitions.setCallingContextProperties(1, { { 5, 1e12 } });
    definitions.setCallingContextProperties(77, { { 5, 11.0 } });
    definitions.setCallingContextProperties(1, {});

    const AttributeList* properties = definitions.contextProperties(definitions.contextIndex(1));
    ASSERT_NE(properties, nullptr);
    ASSERT_EQ(properties->size(), 3u);
    EXPECT_EQ((*properties)[0].first, 5);
    EXPECT_DOUBLE_EQ((*properties)[0].second, 1e12);
    EXPECT_EQ((*properties)[1].first, 6);
    EXPECT_EQ((*properties)[2].first, 9);

    definitions.finalize();
    EXPECT_EQ(trace.attributes.valueList(5), (std::vector<std::int32_t> { -7, 3 }));
    EXPECT_TRUE(trace.attributes.valueList(6).empty());
    EXPECT_EQ(trace.attributes.flags(5) & AttributeDefinitions::onStatesFlag, 1u);
    EXPECT_EQ(trace.attributes.flags(6) & AttributeDefinitions::onStatesFlag, 1u);
}

TEST_F(StateDefinitionsTest, AllFunctionsExcluded)
{
    EXPECT_TRUE(definitions.allFunctionsExcluded());
    definitions.defineFunction(1, FunctionDefinition { "a", "", 1, -1 });
    definitions.defineFunction(2, FunctionDefinition { "b", "", 1, -1 });
    EXPECT_FALSE(definitions.allFunctionsExcluded());
    definitions.setExcludedFunctions(CompressedSet<int>::fromValues({ 1 }));
    EXPECT_FALSE(definitions.allFunctionsExcluded());
    definitions.setExcludedFunctions(CompressedSet<int>::fromValues({ 1, 2 }));
    EXPECT_TRUE(definitions.allFunctionsExcluded());
    EXPECT_TRUE(definitions.isExcluded(2));
    EXPECT_FALSE(definitions.isExcluded(3));
}

TEST(SourceCodeLocationTableTest, NamesUnknownFiles)
{
    SourceCodeLocationTable table;
    ASSERT_NE(table.fileName(-1), nullptr);
    EXPECT_EQ(*table.fileName(-1), "Unknown");
    ASSERT_TRUE(table.location(-1).has_value());
    EXPECT_EQ(table.location(-1)->file, -1);
    EXPECT_EQ(table.location(-1)->line, 0);

    table.defineSourceCodeLocation(3, 9, 42);
    EXPECT_EQ(*table.fileName(9), "unknown");
    table.defineSourceFile(9, "main.c");
    table.defineSourceCodeLocation(4, 9, 43);
    EXPECT_EQ(*table.fileName(9), "main.c");
    table.defineSourceCodeLocation(3, 9, 50);
    EXPECT_EQ(table.location(3)->line, 50);
    EXPECT_FALSE(table.location(8).has_value());
}

} // namespace
