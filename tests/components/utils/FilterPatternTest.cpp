#include "utils/FilterPatternRegEx.h"
#include "utils/FilterPatternWildcard.h"
#include "utils/NumericRegEx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace NumericRegExInternal;

namespace {

// --- Numeric conditions -------------------------------------------------------

struct ConditionCase {
    QString content;
    std::vector<QString> accepted;
    std::vector<QString> refused;
};

TEST(NumericCondition, AcceptsExactlyTheNumbersOfItsForm)
{
    const std::vector<ConditionCase> cases = {
        { "0..63", { "0", "63", "+5", "007" }, { "64", "-1", "x", "", "5x" } },
        { "3..0", { "0", "1", "3" }, { "4", "-1" } },
        { "-5..-2", { "-5", "-2" }, { "-6", "-1", "0" } },
        { "5..", { "5", "6", "2147483647" }, { "4", "-5", "2147483648" } },
        { "..5:e", { "4", "0", "-4", "-2147483648" }, { "5", "6", "-3" } },
        { "..5", { "5", "-2147483648" }, { "6" } },
        { "0..100:s10", { "0", "10", "50", "100" }, { "5", "110", "-10" } },
        { "100..0:s10", { "0", "10", "50", "100" }, { "5", "110" } },
        { "5..:s5", { "5", "10", "15", "2147483645" }, { "0", "7", "4" } },
        { "-7..:s5", { "-7", "-2", "3" }, { "0", "-12" } },
        { ":s3", { "0", "3", "-3", "9", "2147483646" }, { "1", "-1", "2147483647" } },
        { ":s-3", { "3", "-6" }, { "4" } },
        { ":s2", { "-2147483648", "0" }, { "2147483647" } },
        { ":o", { "1", "-3", "2147483647" }, { "2", "0", "-4" } },
        { ":e", { "0", "-4", "-2147483648" }, { "1", "-3" } },
        { ":x", { "0", "-17", "2147483647" }, { "abc", "1.5", "2147483648" } },
        { ":", { "42" }, { "x" } },
        { "1,2,3:s2", { "1", "2", "3" }, { "4", "0" } },
        { "-3,-1", { "-3", "-1" }, { "-2", "3", "1" } },
        { "1,5,9:o", { "1", "5", "9" }, { "3" } },
        { "2,4,5:e", { "2", "4" }, { "5" } },
        { "7,7", { "7" }, { "8" } },
        { "1,99999999999", { "1" }, { "0" } },
        { "0..20:s3:e", { "0", "6", "12", "18" }, { "3", "9", "2", "21", "24" } },
        { "0..99999999999", { "0" }, { "1", "99999999999" } },
        { ":s0", {}, { "0", "1" } },
        { ":s99999999999", {}, { "0", "5" } },
        { "0..9junk", { "0", "9" }, { "10" } },
    };
    for (const auto& c : cases) {
        const std::unique_ptr<FilterNumeric> filter = FilterNumeric::create(c.content);
        ASSERT_NE(filter, nullptr) << c.content.toStdString();
        for (const QString& text : c.accepted)
            EXPECT_TRUE(filter->matches(text)) << c.content.toStdString() << " should accept " << text.toStdString();
        for (const QString& text : c.refused)
            EXPECT_FALSE(filter->matches(text)) << c.content.toStdString() << " should refuse " << text.toStdString();
    }
}

TEST(NumericCondition, FormsAreTriedInOrder)
{
    EXPECT_NE(dynamic_cast<FilterNumericRange*>(FilterNumeric::create("63..0:e").get()), nullptr);
    EXPECT_NE(dynamic_cast<FilterNumericSet*>(FilterNumeric::create("1,5,9").get()), nullptr);
    EXPECT_NE(dynamic_cast<FilterNumericIncompleteRange*>(FilterNumeric::create("8..:s2").get()), nullptr);
    EXPECT_NE(dynamic_cast<FilterNumericIncompleteRange*>(FilterNumeric::create("..100").get()), nullptr);
    EXPECT_NE(dynamic_cast<FilterNumericNone*>(FilterNumeric::create(":s4").get()), nullptr);

    for (const char* refused : { "..", "", "a-c", "abc", "1", "1,", ",1", "..:e", "8..x", "1;2" })
        EXPECT_EQ(FilterNumeric::create(refused), nullptr) << refused;

    const auto range = FilterNumericRange::create("63..0");
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->lower(), 0);
    EXPECT_EQ(range->upper(), 63);

    // A set keeps what was written, duplicates included, and takes parity only.
    const auto set = FilterNumericSet::create("+1,-5,1:s2");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->values(), (std::vector<int> { 1, -5, 1 }));
    EXPECT_EQ(set->option(), nullptr);

    // The stride of 'N..' counts from N, that of '..N' from 0.
    const auto lower = FilterNumericIncompleteRange::create("5..:s5");
    ASSERT_NE(lower, nullptr);
    ASSERT_NE(dynamic_cast<const FilterOptionStride*>(lower->option()), nullptr);
    EXPECT_EQ(dynamic_cast<const FilterOptionStride*>(lower->option())->origin(), 5);
    const auto upper = FilterNumericIncompleteRange::create("..7:s5");
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(dynamic_cast<const FilterOptionStride*>(upper->option())->origin(), 0);
    EXPECT_FALSE(upper->isLowerBound());
    EXPECT_EQ(upper->bound(), 7);
}

TEST(NumericCondition, OptionFactories)
{
    EXPECT_NE(dynamic_cast<FilterOptionParity*>(FilterOption::create(0, ":e").get()), nullptr);
    EXPECT_NE(dynamic_cast<FilterOptionParity*>(FilterOption::create(0, ":oanything").get()), nullptr);
    EXPECT_NE(dynamic_cast<FilterOptionStride*>(FilterOption::create(4, ":s3:e").get()), nullptr);
    EXPECT_EQ(FilterOption::create(0, ":x"), nullptr);
    EXPECT_EQ(FilterOption::create(0, "e"), nullptr);
    EXPECT_EQ(FilterOption::create(0, ":s"), nullptr);
    EXPECT_EQ(FilterOption::create(0, ""), nullptr);
    EXPECT_EQ(FilterOptionParity::create(":s2"), nullptr);
    EXPECT_EQ(FilterOptionStride::create(0, ":e"), nullptr);
}

// --- Patterns -------------------------------------------------------------------

struct PatternCase {
    QString pattern;
    QString name;
    bool matches;
    QString matchedText; // when it matches
};

void checkPatterns(const std::vector<PatternCase>& cases, bool wildcard)
{
    for (const auto& c : cases) {
        std::unique_ptr<FilterPatternRegEx> pattern = wildcard ? std::make_unique<FilterPatternWildcard>(c.pattern)
                                                               : std::make_unique<FilterPatternRegEx>(c.pattern);
        const std::string what
            = QStringLiteral("'%1' on '%2' (%3)").arg(c.pattern, c.name, pattern->pattern()).toStdString();
        EXPECT_EQ(pattern->matches(c.name), c.matches) << what;
        if (c.matches) {
            EXPECT_FALSE(pattern->matchedText().isNull()) << what;
            EXPECT_EQ(pattern->matchedText(), c.matchedText) << what;
        } else {
            EXPECT_TRUE(pattern->matchedText().isNull()) << what;
        }
    }
}

TEST(FilterPatternRegEx, MatchesNamesWithNumericConditions)
{
    checkPatterns(
        {
            { "node[0..3]", "node2", true, "node2" },
            { "node[0..3]", "a node3 b", true, "node3" },
            { "node[0..3]", "node12", false, {} },
            { "node[0..3]", "node-1", false, {} },
            { "node[0..3]", "Node2", false, {} },
            { "node[0..]", "node99999999999", false, {} },
            { "Process [0..15:e]", "Process 14", true, "Process 14" },
            { "Process [0..15:e]", "Process 15", false, {} },
            { "Process [0..15:e]", "Process 16", false, {} },
            { "p[0..3]t[:e]", "p2t4", true, "p2t4" },
            { "p[0..3]t[:e]", "p2t3", false, {} },
            { "^rank [1,5,9]$", "rank 5", true, "rank 5" },
            { "^rank [1,5,9]$", "rank 15", false, {} },
            { "a(b)[1..2]", "ab1", true, "ab1" },
            { "a(b)[1..2]", "ab3", false, {} },
            { "a(b|c)+[1..2]", "acb2", true, "acb2" },
            { "a\\(", "a(", true, "a(" },
            { "", "anything", true, "" },
            { "", "", true, "" },
            { "a(", "a(", false, {} },
            { "[0-9]+", "id 42", true, "42" },
        },
        false);
}

TEST(FilterPatternRegEx, UserSyntaxThatMustNotBreakTheNumericGroups)
{
    checkPatterns(
        {
            // "(?" constructs capture nothing and stay as written.
            { "(?i)node[0..3]", "NODE2", true, "NODE2" },
            { "(?i)node[0..3]", "NODE7", false, {} },
            { "x(?=\\d)[:e]", "x4", true, "x4" },
            { "x(?=\\d)[:e]", "x3", false, {} },
            { "(?:ab)[0..3]", "ab1", true, "ab1" },
            // A named group loses its name, not its grouping.
            { "(?<n>ab)+[0..3]", "abab2", true, "abab2" },
            { "(?P<n>ab)[0..3]", "ab2", true, "ab2" },
            // A parenthesis inside a class is a character.
            { "[(]x[0..3]", "(x1", true, "(x1" },
            { "[(]x[0..3]", "?x1", false, {} },
            // An escaped backslash does not escape the parenthesis behind it.
            { "a\\\\(b)[1..2]", "a\\b2", true, "a\\b2" },
            // Escaped brackets are literal brackets, not a numeric group.
            { "\\[0..3\\]", "[0..3]", true, "[0..3]" },
            { "\\[0..3\\]", "2", false, {} },
            // A numeric group in a branch that did not take part holds no number.
            { "a[1..2]|b", "b", true, "b" },
            { "a[1..2]|b", "a3", false, {} },
            { "(x[0..3])?y", "y", true, "y" },
            // The expression chooses its match first; no other match is tried.
            { "(x[0..3])?y", "x5y", false, {} },
        },
        false);
}

TEST(FilterPatternRegEx, MatchedTextFollowsTheLastTest)
{
    FilterPatternRegEx pattern("rank[0..7]");
    EXPECT_TRUE(pattern.matchedText().isNull());
    EXPECT_TRUE(pattern.matches("my rank3"));
    EXPECT_EQ(pattern.matchedText(), "rank3");
    EXPECT_FALSE(pattern.matches("rank8"));
    EXPECT_TRUE(pattern.matchedText().isNull());
    EXPECT_EQ(pattern.numericGroupCount(), 1u);
    EXPECT_EQ(pattern.pattern(), QString("rank") + numberExpression());

    // '[..]' is no numeric group: it stays as written.
    const FilterPatternRegEx dots("x[..]");
    EXPECT_EQ(dots.numericGroupCount(), 0u);
    EXPECT_EQ(dots.pattern(), "x[..]");
}

TEST(FilterPatternWildcard, MatchesNamesWithWildcardsAndNumericConditions)
{
    checkPatterns(
        {
            { "f(x)*", "af(x)yz", true, "f(x)yz" },
            { "f(x)*", "fx", false, {} },
            { "rank *[0..3]", "rank 12", true, "rank 12" },
            { "rank *[0..3]", "rank 14", false, {} },
            { "Process [0..15:e]", "Process 14", true, "Process 14" },
            { "Process [0..15:e]", "Process 13", false, {} },
            { "a?c", "abc", true, "abc" },
            { "a?c", "ac", false, {} },
            { "[a-c]x", "-x", true, "-x" },
            { "[a-c]x", "bx", false, {} },
            { "[a-c]x", "ax", true, "ax" },
            { "a.b", "a.b", true, "a.b" },
            { "a.b", "axb", false, {} },
            { "a\\b", "a\\b", true, "a\\b" },
            { "a+$", "a+$", true, "a+$" },
            { "[*]", "*", true, "*" },
            { "[*]", "a", false, {} },
            { "[..]", "x.y", true, "." },
            { "", "anything", true, "" },
            // Lone or empty brackets are characters, not a broken expression.
            { "x[", "x[", true, "x[" },
            { "x]", "x]", true, "x]" },
            { "[]", "a[]b", true, "[]" },
            { "cpu[0..3]*thread[:o]", "cpu2 thread 1", false, {} },
            { "cpu[0..3]*thread[:o]", "cpu2 thread1", true, "cpu2 thread1" },
            { "cpu[0..3]*thread[:o]", "cpu2 thread2", false, {} },
        },
        true);
}

} // namespace
