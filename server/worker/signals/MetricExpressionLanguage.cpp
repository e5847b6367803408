#include "worker/signals/MetricExpressionLanguage.h"

#include "worker/signals/MetricExpressionParser.h"

#include "serialization/CtpError.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace {

using Keywords = std::initializer_list<std::pair<const char*, std::int64_t>>;

const std::array<std::string, OperatorTypes::Count>& spellings()
{
    static const std::array<std::string, OperatorTypes::Count> table { "aggregate", "+", "-", "*", "/", "log",
        "diff-quot", "diff-value", "ipol", "cumsum", "integrate", "source-counter", "source-custom",
        "source-custom-timeline", "source-function-subset-is-active", "source-function-subset-call-num",
        "source-function-subset-duration", "source-message-com", "source-xattr", "source-fileio", "and", "or", "<",
        "<=", "==", ">", ">=", "cut<", "cut>", "source-function-subset-is-active-v2",
        "source-function-subset-call-num-v2", "source-function-subset-duration-v2", "source-xattr-v2", "xor", "not",
        "is-nan", "map-nan", "!=" };
    return table;
}

// Filled before main and only read afterwards.
const std::unordered_map<std::string_view, OperatorType> operatorTable = [] {
    std::unordered_map<std::string_view, OperatorType> table;
    const auto& names = spellings();
    for (std::size_t i = 0; i < names.size(); ++i)
        table.emplace(names[i], static_cast<OperatorType>(i));
    return table;
}();

std::int64_t convert(const char* name, const std::string& text, Keywords keywords)
{
    for (const auto& [word, value] : keywords) {
        if (text == word)
            return value;
    }
    throw Ctp::Error(Ctp::Error::InvalidOperand, std::string(name) + ": " + text);
}

[[noreturn]] void tooLong()
{
    throw Ctp::Error(Ctp::Error::InvalidExpression,
        "Metric expression is longer than " + std::to_string(MetricExpressionLimits::maxTextLength) + " characters!");
}

void countToken(std::size_t& tokens)
{
    if (++tokens > MetricExpressionLimits::maxTokens)
        throw Ctp::Error(Ctp::Error::InvalidExpression,
            "Metric expression has more than " + std::to_string(MetricExpressionLimits::maxTokens) + " tokens!");
}

} // namespace

MetricExpressionParser::ElementList tokenize(std::string_view text)
{
    using namespace MetricExpressionParser;
    if (text.size() > MetricExpressionLimits::maxTextLength)
        tooLong();
    // A NUL ends the text.
    text = text.substr(0, text.find('\0'));
    ElementList elements;
    std::size_t tokens = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ') {
            ++i;
            continue;
        }
        countToken(tokens);
        if (c == '"') {
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos)
                throw Ctp::Error(Ctp::Error::InvalidOperand, "Missing quote!");
            if (close == i + 1)
                throw Ctp::Error(Ctp::Error::InvalidOperand, "Got empty operand!");
            elements.push_back(std::make_unique<ParameterElement>(std::string(text.substr(i + 1, close - i - 1))));
            i = close + 1;
            continue;
        }
        std::size_t end = text.find(' ', i);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view word = text.substr(i, end - i);
        const std::optional<OperatorType> type = findOperator(word);
        if (!type)
            throw Ctp::Error(Ctp::Error::InvalidExpression, "Unknown operator: " + std::string(word));
        elements.push_back(std::make_unique<OperatorElement>(*type));
        i = end;
    }
    return elements;
}

const std::string& operatorName(OperatorType type)
{
    if (type < 0 || type >= OperatorTypes::Count)
        throw std::invalid_argument("Unknown operator type: " + std::to_string(type));
    return spellings()[static_cast<std::size_t>(type)];
}

std::optional<OperatorType> findOperator(std::string_view spelling)
{
    const auto found = operatorTable.find(spelling);
    if (found == operatorTable.end())
        return std::nullopt;
    return found->second;
}

std::optional<double> parseNumber(std::string_view text)
{
    std::size_t start = 0;
    while (start < text.size()
        && (text[start] == ' ' || text[start] == '\t' || text[start] == '\n' || text[start] == '\r'))
        ++start;
    text.remove_prefix(start);
    if (text.empty() || text.front() == '+')
        return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::int32_t toInt32(double value)
{
    if (std::isnan(value))
        return std::numeric_limits<std::int32_t>::min();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

std::uint64_t toCount(double value)
{
    if (std::isnan(value) || value <= 0.0)
        return 0;
    // 2^64 as a double: anything from there on saturates.
    if (value >= 18446744073709551616.0)
        return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

CounterMode toCounterMode(const std::string& text)
{
    return static_cast<CounterMode>(convert(
        "toCounterMode", text, { { "stairstep", 0 }, { "interpol", 1 }, { "diffquot", 2 }, { "diffvalue", 3 } }));
}

MessageKey toMessageKey(const std::string& text)
{
    return static_cast<MessageKey>(convert(
        "toMessageKey", text, { { "metric", 0 }, { "tags", 1 }, { "comms", 2 }, { "lenghts", 3 }, { "types", 4 } }));
}

IOKey toIOKey(const std::string& text)
{
    return static_cast<IOKey>(convert("toIOKey", text,
        { { "metric", 0 }, { "ioparadigm", 1 }, { "iotypes", 2 }, { "iotype-ranges", 3 }, { "handles", 4 },
            { "handle-ranges", 5 }, { "ioflags", 6 }, { "ioflag-ranges", 7 } }));
}

IOMetric toIOMetric(const std::string& text)
{
    return static_cast<IOMetric>(convert("toIOMetric", text,
        { { "number", 0 }, { "transaction-size", 1 }, { "bandwidth", 2 }, { "operation-count", 3 } }));
}

StateMetric toStateMetric(const std::string& text)
{
    return static_cast<StateMetric>(
        convert("toStateMetric", text, { { "calls", 5 }, { "leaves", 6 }, { "calls&leaves", 7 }, { "hits", 8 } }));
}

bool isInclusiveFunctionMetric(const std::string& text)
{
    return convert("isInclusiveFunctionMetric", text, { { "inclusive", 1 }, { "exclusive", 0 } }) != 0;
}

AggregateReduction toAggregateReduction(const std::string& text)
{
    return static_cast<AggregateReduction>(
        convert("toAggregateReduction", text, { { "minimum", 1 }, { "maximum", 2 }, { "average", 4 }, { "sum", 8 } }));
}

AttributeOperation toAttributeOperation(const std::string& text)
{
    return static_cast<AttributeOperation>(convert("toAttributeOperation", text,
        { { "inclusive", 0 }, { "exclusive", 1 }, { "sum", 2 }, { "min", 3 }, { "max", 4 }, { "avg", 5 } }));
}

AttributeSource toAttributeSource(const std::string& text)
{
    return static_cast<AttributeSource>(
        convert("toAttributeSource", text, { { "function", 1 }, { "message", 4 }, { "io", 8 } }));
}

MessageMetric toMessageMetric(const std::string& text)
{
    return static_cast<MessageMetric>(convert(
        "toMessageMetric", text, { { "number", 0 }, { "volume", 1 }, { "data-rate", 2 }, { "transfer-time", 3 } }));
}

AttributeKey toAttributeKey(const std::string& text)
{
    return static_cast<AttributeKey>(
        convert("toAttributeKey", text, { { "state-ranges", 0 }, { "value-ranges-is-active", 1 } }));
}

StateMetric toFunctionSubsetMetric(OperatorType type, const std::string& text)
{
    using namespace OperatorTypes;
    switch (type) {
    case SubsetIsActive:
    case SubsetIsActiveV2:
        return isInclusiveFunctionMetric(text) ? 1 : 2;
    case SubsetDuration:
    case SubsetDurationV2:
        return isInclusiveFunctionMetric(text) ? 3 : 4;
    case SubsetCallNum:
    case SubsetCallNumV2:
        return toStateMetric(text);
    default:
        throw Ctp::Error(Ctp::Error::InvalidOperand, "Invalid operator type: " + std::to_string(type));
    }
}
