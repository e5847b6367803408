#include "utils/NumericRegEx.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdint>

namespace NumericRegExInternal {

namespace {

// Each form matches the whole content; compiled once per process.
QRegularExpression anchored(const QString& expression)
{
    QRegularExpression re(QRegularExpression::anchoredPattern(expression));
    re.optimize();
    return re;
}

const QRegularExpression& completeRangeExpression()
{
    static const QRegularExpression re = anchored(QStringLiteral(R"(((?:-|\+)?\d+)\.\.((?:-|\+)?\d+)(.*)?)"));
    return re;
}

const QRegularExpression& setExpression()
{
    static const QRegularExpression re = anchored(QStringLiteral(R"(((?:(?:-|\+)?\d+,)+(?:-|\+)?\d+)(.*)?)"));
    return re;
}

const QRegularExpression& incompleteRangeExpression()
{
    static const QRegularExpression re = anchored(QStringLiteral(R"(((?:-|\+)?\d+)?\.\.((?:-|\+)?\d+)?(:.*)?)"));
    return re;
}

const QRegularExpression& noneExpression()
{
    static const QRegularExpression re = anchored(QStringLiteral(R"((:.*))"));
    return re;
}

const QRegularExpression& parityExpression()
{
    static const QRegularExpression re = anchored(QStringLiteral(R"(:(e|o)(.*)?)"));
    return re;
}

const QRegularExpression& strideExpression()
{
    static const QRegularExpression re = anchored(QStringLiteral(R"(:s((?:-|\+)?\d+)(.*)?)"));
    return re;
}

// A bound written in a condition; outside the 32-bit range it reads as 0.
int boundOf(const QString& text)
{
    int value = 0;
    if (!toNumber(text, value))
        return 0;
    return value;
}

bool participated(const QRegularExpressionMatch& match, int group)
{
    return match.capturedStart(group) >= 0;
}

} // namespace

const QString& numberExpression()
{
    static const QString expression = QStringLiteral(R"(((?:-|\+)?\d+))");
    return expression;
}

bool toNumber(const QString& text, int& value)
{
    bool ok = false;
    const int v = text.toInt(&ok, 10);
    if (!ok)
        return false;
    value = v;
    return true;
}

// --- Options ------------------------------------------------------------------

FilterOption::FilterOption(std::unique_ptr<FilterOption> option)
    : m_option(std::move(option))
{
}

std::unique_ptr<FilterOption> FilterOption::create(int origin, const QString& text)
{
    if (auto parity = FilterOptionParity::create(text))
        return parity;
    if (auto stride = FilterOptionStride::create(origin, text))
        return stride;
    return nullptr;
}

bool FilterOption::passes(bool test, const QString& text) const
{
    if (test && m_option)
        return m_option->matches(text);
    return test;
}

FilterOptionParity::FilterOptionParity(bool even)
    : m_even(even)
{
}

std::unique_ptr<FilterOptionParity> FilterOptionParity::create(const QString& text)
{
    const QRegularExpressionMatch match = parityExpression().match(text);
    if (!match.hasMatch())
        return nullptr;
    return std::make_unique<FilterOptionParity>(match.captured(1) == QLatin1String("e"));
}

bool FilterOptionParity::matches(const QString& text) const
{
    int v = 0;
    if (!toNumber(text, v))
        return false;
    const bool even = v % 2 == 0;
    return passes(even == m_even, text);
}

FilterOptionStride::FilterOptionStride(int origin, int stride, std::unique_ptr<FilterOption> option)
    : FilterOption(std::move(option))
    , m_origin(origin)
    , m_stride(stride)
{
}

std::unique_ptr<FilterOptionStride> FilterOptionStride::create(int origin, const QString& text)
{
    const QRegularExpressionMatch match = strideExpression().match(text);
    if (!match.hasMatch())
        return nullptr;
    return std::make_unique<FilterOptionStride>(
        origin, boundOf(match.captured(1)), FilterOptionParity::create(match.captured(2)));
}

bool FilterOptionStride::matches(const QString& text) const
{
    int v = 0;
    if (!toNumber(text, v) || m_stride == 0)
        return false;
    // Same remainder as the origin; 64-bit so that no difference overflows.
    const std::int64_t difference = static_cast<std::int64_t>(v) - static_cast<std::int64_t>(m_origin);
    return passes(difference % m_stride == 0, text);
}

// --- Numeric conditions ---------------------------------------------------------

FilterNumeric::FilterNumeric(std::unique_ptr<FilterOption> option)
    : m_option(std::move(option))
{
}

std::unique_ptr<FilterNumeric> FilterNumeric::create(const QString& content)
{
    if (auto range = FilterNumericRange::create(content))
        return range;
    if (auto set = FilterNumericSet::create(content))
        return set;
    if (auto incomplete = FilterNumericIncompleteRange::create(content))
        return incomplete;
    if (auto none = FilterNumericNone::create(content))
        return none;
    return nullptr;
}

bool FilterNumeric::passes(bool test, const QString& text) const
{
    if (test && m_option)
        return m_option->matches(text);
    return test;
}

FilterNumericNone::FilterNumericNone(std::unique_ptr<FilterOption> option)
    : FilterNumeric(std::move(option))
{
}

std::unique_ptr<FilterNumericNone> FilterNumericNone::create(const QString& content)
{
    const QRegularExpressionMatch match = noneExpression().match(content);
    if (!match.hasMatch())
        return nullptr;
    return std::make_unique<FilterNumericNone>(FilterOption::create(0, match.captured(1)));
}

bool FilterNumericNone::matches(const QString& text) const
{
    int v = 0;
    if (!toNumber(text, v))
        return false;
    return passes(true, text);
}

FilterNumericRange::FilterNumericRange(int lower, int upper, std::unique_ptr<FilterOption> option)
    : FilterNumeric(std::move(option))
    , m_lower(std::min(lower, upper))
    , m_upper(std::max(lower, upper))
{
}

std::unique_ptr<FilterNumericRange> FilterNumericRange::create(const QString& content)
{
    const QRegularExpressionMatch match = completeRangeExpression().match(content);
    if (!match.hasMatch())
        return nullptr;
    const int a = boundOf(match.captured(1));
    const int b = boundOf(match.captured(2));
    return std::make_unique<FilterNumericRange>(a, b, FilterOption::create(std::min(a, b), match.captured(3)));
}

bool FilterNumericRange::matches(const QString& text) const
{
    int v = 0;
    if (!toNumber(text, v))
        return false;
    return passes(m_lower <= v && v <= m_upper, text);
}

FilterNumericIncompleteRange::FilterNumericIncompleteRange(
    bool isLowerBound, int bound, std::unique_ptr<FilterOption> option)
    : FilterNumeric(std::move(option))
    , m_isLowerBound(isLowerBound)
    , m_bound(bound)
{
}

std::unique_ptr<FilterNumericIncompleteRange> FilterNumericIncompleteRange::create(const QString& content)
{
    const QRegularExpressionMatch match = incompleteRangeExpression().match(content);
    if (!match.hasMatch())
        return nullptr;
    const bool hasLower = participated(match, 1);
    const bool hasUpper = participated(match, 2);
    if (hasLower == hasUpper)
        return nullptr; // '..' alone, or a complete range
    const QString optionText = participated(match, 3) ? match.captured(3) : QString();
    if (hasLower) {
        const int bound = boundOf(match.captured(1));
        return std::make_unique<FilterNumericIncompleteRange>(true, bound, FilterOption::create(bound, optionText));
    }
    return std::make_unique<FilterNumericIncompleteRange>(
        false, boundOf(match.captured(2)), FilterOption::create(0, optionText));
}

bool FilterNumericIncompleteRange::matches(const QString& text) const
{
    int v = 0;
    if (!toNumber(text, v))
        return false;
    return passes(m_isLowerBound ? v >= m_bound : v <= m_bound, text);
}

FilterNumericSet::FilterNumericSet(std::vector<int> values, std::unique_ptr<FilterOption> option)
    : FilterNumeric(std::move(option))
    , m_values(std::move(values))
{
}

std::unique_ptr<FilterNumericSet> FilterNumericSet::create(const QString& content)
{
    const QRegularExpressionMatch match = setExpression().match(content);
    if (!match.hasMatch())
        return nullptr;
    std::vector<int> values;
    // A number outside the 32-bit range can equal no number of a name.
    for (const QString& number : match.captured(1).split(QLatin1Char(','))) {
        int value = 0;
        if (toNumber(number, value))
            values.push_back(value);
    }
    // A set takes a parity option and nothing else.
    std::unique_ptr<FilterOption> option = FilterOptionParity::create(match.captured(2));
    return std::make_unique<FilterNumericSet>(std::move(values), std::move(option));
}

bool FilterNumericSet::matches(const QString& text) const
{
    int v = 0;
    if (!toNumber(text, v))
        return false;
    return passes(std::find(m_values.begin(), m_values.end(), v) != m_values.end(), text);
}

} // namespace NumericRegExInternal
