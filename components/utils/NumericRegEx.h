#pragma once

#include <QString>

#include <memory>
#include <vector>

// Numeric conditions of name patterns: a bracket group such as "[0..63:e]"
// stands for a whole number in a name and puts a condition on it.
namespace NumericRegExInternal {

// The expression that replaces a numeric bracket group in a pattern: one
// capturing group holding an optionally signed decimal number.
const QString& numberExpression();

// Reads a signed 32-bit decimal number; false when the text is no whole
// number or lies outside the range.
bool toNumber(const QString& text, int& value);

class Filter {
public:
    virtual ~Filter() = default;
    // Whether the text is a whole number that satisfies the condition.
    virtual bool matches(const QString& text) const = 0;

protected:
    Filter() = default;
    Filter(const Filter&) = delete;
    Filter& operator=(const Filter&) = delete;
};

// A further condition behind a number test (":e", ":o", ":sN").
class FilterOption : public Filter {
public:
    // The parity form if the text is one, else the stride form, else nothing.
    static std::unique_ptr<FilterOption> create(int origin, const QString& text);

protected:
    explicit FilterOption(std::unique_ptr<FilterOption> option = {});
    // The option's verdict: its own test, then the nested option's.
    bool passes(bool test, const QString& text) const;

    std::unique_ptr<FilterOption> m_option;
};

class FilterOptionParity : public FilterOption {
public:
    explicit FilterOptionParity(bool even);
    // ":e" or ":o", anything behind the letter ignored.
    static std::unique_ptr<FilterOptionParity> create(const QString& text);

    bool matches(const QString& text) const override;
    bool isEven() const { return m_even; }

private:
    bool m_even;
};

class FilterOptionStride : public FilterOption {
public:
    FilterOptionStride(int origin, int stride, std::unique_ptr<FilterOption> option = {});
    // ":sN", optionally followed by a parity option.
    static std::unique_ptr<FilterOptionStride> create(int origin, const QString& text);

    bool matches(const QString& text) const override;
    int origin() const { return m_origin; }
    int stride() const { return m_stride; }

private:
    int m_origin;
    int m_stride;
};

class FilterNumeric : public Filter {
public:
    // The content of a bracket group offered to the forms in order: complete
    // range, set, incomplete range, none. Nothing when no form accepts it.
    static std::unique_ptr<FilterNumeric> create(const QString& content);

    const FilterOption* option() const { return m_option.get(); }

protected:
    explicit FilterNumeric(std::unique_ptr<FilterOption> option);
    bool passes(bool test, const QString& text) const;

    std::unique_ptr<FilterOption> m_option;
};

// Any whole number: ":e", ":s4" or an unknown option alone.
class FilterNumericNone : public FilterNumeric {
public:
    explicit FilterNumericNone(std::unique_ptr<FilterOption> option = {});
    static std::unique_ptr<FilterNumericNone> create(const QString& content);

    bool matches(const QString& text) const override;
};

// "0..63", written either way round, with an optional option.
class FilterNumericRange : public FilterNumeric {
public:
    FilterNumericRange(int lower, int upper, std::unique_ptr<FilterOption> option = {});
    static std::unique_ptr<FilterNumericRange> create(const QString& content);

    bool matches(const QString& text) const override;
    int lower() const { return m_lower; }
    int upper() const { return m_upper; }

private:
    int m_lower;
    int m_upper;
};

// "8.." or "..100", with an optional option.
class FilterNumericIncompleteRange : public FilterNumeric {
public:
    FilterNumericIncompleteRange(bool isLowerBound, int bound, std::unique_ptr<FilterOption> option = {});
    static std::unique_ptr<FilterNumericIncompleteRange> create(const QString& content);

    bool matches(const QString& text) const override;
    bool isLowerBound() const { return m_isLowerBound; }
    int bound() const { return m_bound; }

private:
    bool m_isLowerBound;
    int m_bound;
};

// "1,5,9", with an optional parity option.
class FilterNumericSet : public FilterNumeric {
public:
    explicit FilterNumericSet(std::vector<int> values, std::unique_ptr<FilterOption> option = {});
    static std::unique_ptr<FilterNumericSet> create(const QString& content);

    bool matches(const QString& text) const override;
    const std::vector<int>& values() const { return m_values; }

private:
    std::vector<int> m_values;
};

} // namespace NumericRegExInternal
