#pragma once

// The metric expression language: a one-line postfix text of quoted
// operands and operator words. This file holds the operator table, the
// tokenizer, the number syntax, the keyword converters and the bounds that
// keep a hostile text from exhausting the stack or the memory.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using OperatorType = std::int32_t;
using CounterMode = std::int32_t;
using MessageKey = std::int32_t;
using IOKey = std::int32_t;
using IOMetric = std::int32_t;
using StateMetric = std::int32_t;
using AggregateReduction = std::uint32_t;
using AttributeOperation = std::int32_t;
using AttributeSource = std::uint32_t;
using MessageMetric = std::int32_t;
using AttributeKey = std::int32_t;

namespace OperatorTypes {
inline constexpr OperatorType Aggregate = 0;
inline constexpr OperatorType Add = 1;
inline constexpr OperatorType Subtract = 2;
inline constexpr OperatorType Multiply = 3;
inline constexpr OperatorType Divide = 4;
inline constexpr OperatorType Log = 5;
inline constexpr OperatorType DiffQuot = 6;
inline constexpr OperatorType DiffValue = 7;
inline constexpr OperatorType Ipol = 8;
inline constexpr OperatorType CumSum = 9;
inline constexpr OperatorType Integrate = 10;
inline constexpr OperatorType SourceCounter = 11;
inline constexpr OperatorType SourceCustom = 12;
inline constexpr OperatorType SourceCustomTimeline = 13;
inline constexpr OperatorType SubsetIsActive = 14;
inline constexpr OperatorType SubsetCallNum = 15;
inline constexpr OperatorType SubsetDuration = 16;
inline constexpr OperatorType SourceMessageCom = 17;
inline constexpr OperatorType SourceXAttr = 18;
inline constexpr OperatorType SourceFileIo = 19;
inline constexpr OperatorType And = 20;
inline constexpr OperatorType Or = 21;
inline constexpr OperatorType LessThan = 22;
inline constexpr OperatorType LessOrEqual = 23;
inline constexpr OperatorType EqualTo = 24;
inline constexpr OperatorType GreaterThan = 25;
inline constexpr OperatorType GreaterOrEqual = 26;
inline constexpr OperatorType CutLess = 27;
inline constexpr OperatorType CutGreater = 28;
inline constexpr OperatorType SubsetIsActiveV2 = 29;
inline constexpr OperatorType SubsetCallNumV2 = 30;
inline constexpr OperatorType SubsetDurationV2 = 31;
inline constexpr OperatorType SourceXAttrV2 = 32;
inline constexpr OperatorType Xor = 33;
inline constexpr OperatorType Not = 34;
inline constexpr OperatorType IsNan = 35;
inline constexpr OperatorType MapNan = 36;
inline constexpr OperatorType NotEqualTo = 37;
inline constexpr OperatorType Count = 38;
} // namespace OperatorTypes

// Bounds on an expression. Its text is user input and the signal tree's
// depth follows the operator nesting, so both are capped before anything
// is built; beyond them the parse fails with Ctp::Error 8 (expression).
namespace MetricExpressionLimits {
inline constexpr std::size_t maxTextLength = std::size_t { 1 } << 20;
inline constexpr std::size_t maxTokens = 65'536;
inline constexpr std::size_t maxDepth = 256;
} // namespace MetricExpressionLimits

namespace MetricExpressionParser {
class Element;
using ElementPtr = std::unique_ptr<Element>;
using ElementList = std::vector<ElementPtr>;
} // namespace MetricExpressionParser

// Cuts the text into operand (ParameterElement) and operator
// (OperatorElement) elements. Ctp::Error 7 for an empty operand or a
// missing quote, 8 for an unknown operator and for a text beyond the
// limits.
MetricExpressionParser::ElementList tokenize(std::string_view text);

// std::invalid_argument for a value outside the table.
const std::string& operatorName(OperatorType type);
// The operator of a spelling, or none.
std::optional<OperatorType> findOperator(std::string_view spelling);

// A decimal literal after optional leading blanks, tabs, line feeds and
// carriage returns; "inf", "infinity" and "nan" in any case. None for
// anything else, trailing characters and values beyond a double.
std::optional<double> parseNumber(std::string_view text);

// Truncation toward zero with saturation: NaN gives the smallest int and a
// count of 0.
std::int32_t toInt32(double value);
std::uint64_t toCount(double value);

// Keyword converters; Ctp::Error 7 "<name>: <text>" for an unknown word.
CounterMode toCounterMode(const std::string& text);
MessageKey toMessageKey(const std::string& text);
IOKey toIOKey(const std::string& text);
IOMetric toIOMetric(const std::string& text);
StateMetric toStateMetric(const std::string& text);
bool isInclusiveFunctionMetric(const std::string& text);
AggregateReduction toAggregateReduction(const std::string& text);
AttributeOperation toAttributeOperation(const std::string& text);
AttributeSource toAttributeSource(const std::string& text);
MessageMetric toMessageMetric(const std::string& text);
AttributeKey toAttributeKey(const std::string& text);
// The state metric of a function-subset operator and its word.
StateMetric toFunctionSubsetMetric(OperatorType type, const std::string& text);
