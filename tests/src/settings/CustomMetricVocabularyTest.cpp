#include "settings/CustomMetricVocabulary.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace metricvocabulary;

namespace {

// The numbers that saved boxes hold; a wrong one corrupts stored metrics.
TEST(CustomMetricVocabulary, MetricTypeNumbers)
{
    const std::map<QString, int> expected {
        { "Trace Counter", 0 },
        { "Function is Active", 1 },
        { "Custom Metric", 2 },
        { "Function Duration", 3 },
        { "Constant Value", 4 },
        { "Function Attribute", 5 },
        { "Message Number", 6 },
        { "Message Volume", 7 },
        { "Message Data Rate", 8 },
        { "Message Transfer Time", 9 },
        { "I/O Simultaneous Operations", 10 },
        { "I/O Transaction Size", 11 },
        { "I/O Bandwidth", 12 },
        { "Function Count", 13 },
        { "Function Hits", 14 },
        { "I/O Operation Count", 15 },
        { "Function Attribute Is Active", 16 },
        { "I/O Attribute", 17 },
    };
    EXPECT_EQ(metricTypeIds(), expected);
}

// The editor lists the types in key order: case-sensitive, so "is" after "Hits".
TEST(CustomMetricVocabulary, MetricTypeListOrder)
{
    std::vector<int> order;
    for (const auto& [text, number] : metricTypeIds())
        order.push_back(number);
    const std::vector<int> expected { 4, 2, 5, 16, 13, 3, 14, 1, 17, 12, 15, 10, 11, 8, 6, 9, 7, 0 };
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(metricTypeIds().contains(QString()));
    EXPECT_FALSE(metricTypeIds().contains("function is active"));
}

TEST(CustomMetricVocabulary, MetricSettingNumbers)
{
    const std::map<QString, int> expected {
        { "Absolute Readings", 0 },
        { "Increments per Second", 1 },
        { "Inclusive", 3 },
        { "Exclusive", 4 },
        { "Interpolated Readings", 5 },
        { "Sum of Attributes", 6 },
        { "Average of Attributes", 7 },
        { "Minimum of Attributes", 8 },
        { "Maximum of Attributes", 9 },
        { "Number of Calls", 10 },
        { "Number of Leaves", 11 },
        { "Relative Differences", 12 },
        { "Number of Hits", 13 },
        { "Number of Calls and Leaves", 14 },
    };
    EXPECT_EQ(metricSettingIds(), expected);
}

struct ExpectedOperation {
    int number;
    const char* name;
    const char* keyword;
    std::uint64_t inputCount;
    bool takesScalar;
    int group;
};

TEST(CustomMetricVocabulary, Operations)
{
    const ExpectedOperation expected[] = {
        { 0, "Add", "+", 2, true, 0 },
        { 1, "Subtract", "-", 2, true, 0 },
        { 2, "Multiply", "*", 2, true, 0 },
        { 3, "Divide", "/", 2, true, 0 },
        { 4, "And", "and", 2, true, 1 },
        { 5, "Or", "or", 2, true, 1 },
        { 6, "Is Less", "<", 2, true, 2 },
        { 7, "Is Less or Equal", "<=", 2, true, 2 },
        { 8, "Is Greater", ">", 2, true, 2 },
        { 9, "Is Greater or Equal", ">=", 2, true, 2 },
        { 10, "Is Equal", "==", 2, true, 2 },
        { 11, "Combine Maxima", "cut<", 2, false, 3 },
        { 12, "Combine Minima", "cut>", 2, false, 3 },
        { 13, "Differentiate", "\"0\" diff-quot", 1, false, 4 },
        { 14, "Enforce Lower Limit", "cut<", 1, true, 3 },
        { 15, "Enforce Upper Limit", "cut>", 1, true, 3 },
        { 16, "Interpolate", "\"linear\" ipol", 1, false, 4 },
        { 17, "Logarithm", "log", 1, true, 4 },
        { 18, "Difference to Last", "diff-value", 1, false, 4 },
        { 19, "Integrate", "integrate", 1, false, 4 },
        { 20, "Cumulative Sum", "cumsum", 1, false, 4 },
        { 21, "Hierarchical Aggregation", "aggregate", 1, false, 5 },
        { 22, "Xor", "xor", 2, true, 1 },
        { 23, "Not", "not", 1, false, 1 },
        { 24, "Is Not Equal", "!=", 2, true, 2 },
        { 25, "Is Not a Number", "is-nan", 1, false, 2 },
        { 26, "Replace Not a Number", "map-nan", 1, true, 2 },
    };
    ASSERT_EQ(operationInfos().size(), std::size(expected));
    for (const ExpectedOperation& row : expected) {
        SCOPED_TRACE(row.name);
        const auto it = operationInfos().find(row.number);
        ASSERT_NE(it, operationInfos().end());
        EXPECT_EQ(it->second.name, QString(row.name));
        EXPECT_EQ(it->second.keyword, QString(row.keyword));
        EXPECT_EQ(it->second.inputCount, row.inputCount);
        EXPECT_EQ(it->second.takesScalar, row.takesScalar);
        EXPECT_EQ(it->second.group, row.group);
    }
}

// Names lead back to numbers, even where two operations share a keyword.
TEST(CustomMetricVocabulary, OperationNamesLeadToNumbers)
{
    ASSERT_EQ(operationIds().size(), operationInfos().size());
    for (const auto& [number, info] : operationInfos()) {
        const auto it = operationIds().find(info.name);
        ASSERT_NE(it, operationIds().end()) << info.name.toStdString();
        EXPECT_EQ(it->second, number);
    }
    EXPECT_EQ(operationIds().at("Combine Maxima"), 11);
    EXPECT_EQ(operationIds().at("Enforce Lower Limit"), 14);
}

// The editor's sections: groups in ascending order, numbers ascending within.
TEST(CustomMetricVocabulary, OperationSections)
{
    std::map<int, std::vector<QString>> sections;
    for (const auto& [number, info] : operationInfos())
        sections[info.group].push_back(info.name);
    const std::map<int, std::vector<QString>> expected {
        { 0, { "Add", "Subtract", "Multiply", "Divide" } },
        { 1, { "And", "Or", "Xor", "Not" } },
        { 2,
            { "Is Less", "Is Less or Equal", "Is Greater", "Is Greater or Equal", "Is Equal", "Is Not Equal",
                "Is Not a Number", "Replace Not a Number" } },
        { 3, { "Combine Maxima", "Combine Minima", "Enforce Lower Limit", "Enforce Upper Limit" } },
        { 4, { "Differentiate", "Interpolate", "Logarithm", "Difference to Last", "Integrate", "Cumulative Sum" } },
        { 5, { "Hierarchical Aggregation" } },
    };
    EXPECT_EQ(sections, expected);
}

TEST(CustomMetricVocabulary, ArrowColours)
{
    EXPECT_EQ(metricArrowBlue(), QColor(80, 130, 190));
    EXPECT_EQ(metricArrowRed(), QColor(200, 0, 0));
}

} // namespace
