#pragma once

#include "utils/NumericRegEx.h"

#include <QRegularExpression>
#include <QString>

#include <memory>
#include <vector>

// A name pattern given as a regular expression. Bracket groups such as
// "[0..15:e]" stand for a whole number in the name and put a condition on
// it; the user's own groups become non-capturing, so that the capturing
// groups are exactly the numbers to test.
//
// A test records the matched text, so one object is tested by one thread at
// a time.
class FilterPatternRegEx : public NumericRegExInternal::Filter {
public:
    explicit FilterPatternRegEx(const QString& pattern);
    ~FilterPatternRegEx() override;

    // Searches the pattern in the name (unanchored, case-sensitive); the
    // first match must satisfy every numeric condition that takes part in it.
    bool matches(const QString& name) const override;

    // The text matched by the whole expression at the last successful test;
    // null after a failed one.
    QString matchedText() const { return m_matchedText; }

    // The rewritten regular expression.
    const QString& pattern() const { return m_pattern; }
    std::size_t numericGroupCount() const { return m_filters.size(); }

protected:
    using StretchConversion = QString (*)(const QString&);

    // For patterns of another syntax: no group rewriting, backslashes are
    // ordinary characters, and every stretch outside the numeric groups is
    // turned into an expression by convert.
    FilterPatternRegEx(const QString& pattern, StretchConversion convert);

private:
    void build(const QString& pattern, bool honourEscapes, StretchConversion convert);

    QString m_pattern;
    mutable QString m_matchedText;
    std::vector<std::unique_ptr<NumericRegExInternal::FilterNumeric>> m_filters;
    QRegularExpression m_expression;
};
