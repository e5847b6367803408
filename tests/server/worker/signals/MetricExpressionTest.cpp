// The metric expression language and parser: how texts prepare, which
// errors they raise with which type, and the bounds that keep a hostile
// expression from exhausting the stack, the memory or the time of a worker.

#include "worker/signals/MetricExpressionParser.h"
#include "worker/signals/SignalGraphBuilder.h"

#include "serialization/CtpError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace MetricExpressionParser;

struct ErrorRow {
    const char* name;
    std::string text;
    std::int32_t type;
    std::string message;
};

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string text;
    text.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += piece;
    return text;
}

const std::string sample = R"("0" "1" "1" "stairstep" source-custom)";

std::vector<ErrorRow> errorRows()
{
    return {
        { "empty text", "", 8, "There are unused tokens in the expression!" },
        { "operand only", R"("1")", 8, "There are unused tokens in the expression!" },
        { "empty operand", R"("" "1" +)", 7, "Got empty operand!" },
        { "missing quote", R"("1" "2)", 7, "Missing quote!" },
        { "tab is no separator", "\"1\"\tlog", 8, "Unknown operator: \tlog" },
        { "operator case", sample + " \"2\" LOG", 8, "Unknown operator: LOG" },
        { "number on the left", R"("1" "2" +)", 7, "Cannot cast element to expected type!" },
        { "word on the right", sample + R"( "abc" +)", 7, "Expected scalar operand!" },
        { "operator alone", "+", 13, "No top element available!" },
        { "unknown keyword", R"("5" "staircase" source-counter)", 7, "toCounterMode: staircase" },
        { "correct spelling of lenghts", R"("lengths" "1" source-message-com)", 7, "toMessageKey: lengths" },
        { "unsorted custom samples", R"("2" "10" "1" "20" "2" "stairstep" source-custom)", 7,
            "Custom signal timestamp is not monotonically increasing!" },
        { "custom sample time nan", R"("nan" "1" "1" "stairstep" source-custom)", 7,
            "Custom signal timestamp must be a finite number!" },
        { "custom sample time inf", R"("0" "1" "-inf" "2" "2" "stairstep" source-custom)", 7,
            "Custom signal timestamp must be a finite number!" },
        // 2^60 samples claimed with one pair written: refused before any
        // room is taken for them.
        { "custom count of 2^60", R"("0" "1" "1152921504606846976" "stairstep" source-custom)", 13,
            "Argument count is larger than the remaining elements!" },
        { "message count beyond the operands", R"("1" "1" "tags" "9" source-message-com)", 13,
            "Argument count is larger than the remaining elements!" },
        { "subset bounds in rising order", R"("1" "3" "7" "9" "4" "inclusive" source-function-subset-is-active-v2)", -1,
            "Tuple list must be sorted and non-overlapping!" },
        { "aggregate input no signal", R"("5" "average" aggregate)", 7, "Cannot cast element to expected type!" },
        // 100,000 nested operators: the token cap answers first.
        { "10^5 nested operators", sample + repeated(R"( "1" +)", 100'000), 8,
            "Metric expression has more than 65536 tokens!" },
        { "300 nested operators", sample + repeated(" is-nan", 300), 8,
            "Metric expression nests operators deeper than 256 levels!" },
        { "a 10^6-token expression", repeated(R"("1" )", 1'000'000), 8,
            "Metric expression is longer than 1048576 characters!" },
    };
}

TEST(MetricExpressionParser, HostileAndMalformedTextsFailWithTheirTypeAndText)
{
    for (const ErrorRow& row : errorRows()) {
        SCOPED_TRACE(row.name);
        const auto begin = std::chrono::steady_clock::now();
        try {
            prepareExpression(row.text);
            ADD_FAILURE() << "prepared";
        } catch (const Ctp::Error& error) {
            EXPECT_EQ(error.type(), row.type);
            if (!row.message.empty()) {
                EXPECT_EQ(std::string(error.what()), row.message);
            }
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(row.type, -1);
            EXPECT_EQ(std::string(error.what()), row.message);
        }
        // Bounded: each refusal is a single pass over at most the text.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(5));
    }
}

TEST(MetricExpressionParser, TheDepthLimitItselfPrepares)
{
    // The sample source is level 1; 255 operators above it make 256.
    EXPECT_NO_THROW(prepareExpression(sample + repeated(" is-nan", 255)));
}

TEST(MetricExpressionParser, PreparedItemsAndCounts)
{
    const PreparedExpression counter = prepareExpression(R"("5" "stairstep" source-counter)");
    ASSERT_EQ(counter.items.size(), 3u);
    const auto& mode = static_cast<const ParameterElement&>(*counter.items[0]);
    EXPECT_TRUE(mode.isNumber);
    EXPECT_EQ(mode.value, 0);
    EXPECT_EQ(static_cast<const ParameterElement&>(*counter.items[1]).text, "5");
    EXPECT_EQ(counter.argumentCounts, (std::vector<std::int64_t> { 2 }));

    const PreparedExpression sum = prepareExpression(sample + R"( "2" +)");
    EXPECT_EQ(sum.argumentCounts, (std::vector<std::int64_t> { 4, 2 }));

    const PreparedExpression subset
        = prepareExpression(R"("9" "7" "3" "1" "4" "inclusive" source-function-subset-is-active-v2)");
    const auto& selection = static_cast<const StateSelectionElement&>(*subset.items[0]);
    EXPECT_EQ(selection.functions, CompressedSet<int>::fromTupleList({ 1, 3, 7, 9 }));

    // Equal custom sample times are allowed.
    EXPECT_NO_THROW(prepareExpression(R"("1" "10" "1" "20" "2" "stairstep" source-custom)"));
    EXPECT_EQ(prepareExpression(R"("0" source-message-com)").items.size(), 2u);
}

TEST(MetricExpressionParser, AggregatesAreSplitOutRightmostFirst)
{
    const AggregateParseResult result = parseWithAggregates(
        R"("5"   "stairstep" source-counter "sum" aggregate "6" "stairstep" source-counter "minimum" aggregate +)");
    EXPECT_EQ(result.expression, R"("1" source-custom-timeline "0" source-custom-timeline +)");
    ASSERT_EQ(result.aggregates.size(), 2u);
    EXPECT_EQ(result.aggregates.at(0).expression, R"("6" "stairstep" source-counter)");
    EXPECT_EQ(result.aggregates.at(0).reduction, 1u);
    EXPECT_EQ(result.aggregates.at(1).reduction, 8u);

    try {
        parseWithAggregates(sample + R"( "sum" aggregate "sum" aggregate)");
        ADD_FAILURE();
    } catch (const Ctp::Error& error) {
        EXPECT_EQ(std::string(error.what()), "Nested aggregations not yet supported!");
    }
}

TEST(MetricExpressionLanguage, Numbers)
{
    EXPECT_EQ(parseNumber(" 12"), 12.0);
    EXPECT_FALSE(parseNumber("12 "));
    EXPECT_FALSE(parseNumber("+1"));
    EXPECT_EQ(parseNumber("-1.5e2"), -150.0);
    EXPECT_FALSE(parseNumber("1e999"));
    EXPECT_TRUE(std::isnan(*parseNumber("NaN")));
    EXPECT_TRUE(std::isinf(*parseNumber("Inf")));
    EXPECT_FALSE(parseNumber("0x10"));
    EXPECT_EQ(toInt32(std::nan("")), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(toCount(-3.0), 0u);
    EXPECT_EQ(toCount(1e30), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(operatorName(37), "!=");
    EXPECT_THROW(operatorName(38), std::invalid_argument);
}

// The builder checks a custom source's count against the entries it has
// before taking room for the samples, also when the elements do not come
// from the parser.
TEST(SignalGraphBuilder, CustomCountBeyondTheStackIsRefusedBeforeAllocating)
{
    ElementList items;
    items.push_back(std::make_unique<ParameterElement>("0"));
    items.push_back(std::make_unique<ParameterElement>("1"));
    items.push_back(std::make_unique<ParameterElement>("1152921504606846976"));
    items.push_back(ParameterElement::integer(0));
    items.push_back(std::make_unique<OperatorElement>(OperatorTypes::SourceCustom));
    const MetricEvaluator evaluator;
    try {
        translateMetricExpression(evaluator, 0, items, {});
        ADD_FAILURE();
    } catch (const Ctp::Error& error) {
        EXPECT_EQ(error.type(), Ctp::Error::MissingOperand);
    }
}

TEST(SignalGraphBuilder, UnknownCounterIsAnEmptySignal)
{
    PreparedExpression prepared = prepareExpression(R"("99" "interpol" source-counter)");
    const MetricEvaluator evaluator;
    SignalPtr signal = translateMetricExpression(evaluator, 0, prepared.items, {});
    signal->seek(0.0);
    EXPECT_TRUE(std::isnan(signal->valueAt(0.0)));
    EXPECT_EQ(signal->nextTime(), Signal::infinity);
}

TEST(SignalGraphBuilder, SubexpressionTimelineWithTimesThatAreNoNumbers)
{
    // The boss's timelines are sorted with such times last; the signal
    // still ends.
    PreparedExpression prepared = prepareExpression(R"("0" source-custom-timeline)");
    const SubexpressionTimelines timelines { { 0, { { std::nan(""), 1.0 }, { 5.0, 2.0 }, { std::nan(""), 3.0 } } } };
    const MetricEvaluator evaluator;
    SignalPtr signal = translateMetricExpression(evaluator, 0, prepared.items, timelines);
    signal->seek(0.0);
    int steps = 0;
    while (std::isfinite(signal->nextTime()) && steps < 10) {
        signal->advance();
        ++steps;
    }
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(signal->valueAt(0.0), 2.0);
    EXPECT_EQ(signal->flags() & Signal::FlagSignMask, 0u);
}

} // namespace
