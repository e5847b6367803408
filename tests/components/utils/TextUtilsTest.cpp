#include "utils/TextUtils.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>

namespace {

// The matcher as first described, recursive and exponential in the worst
// case: the reference that the iterative matcher must agree with.
bool referenceMatch(std::string_view text, std::string_view pattern, bool caseSensitive)
{
    const auto equal = [caseSensitive](char a, char b) {
        return caseSensitive
            ? a == b
            : std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
    };
    const std::size_t star = pattern.find('*');
    if (star == std::string_view::npos) {
        if (text.size() != pattern.size())
            return false;
        for (std::size_t i = 0; i < text.size(); ++i)
            if (!equal(text[i], pattern[i]))
                return false;
        return true;
    }
    if (pattern.find_first_not_of('*') == std::string_view::npos)
        return true;
    if (star == 0) {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (referenceMatch(text.substr(i), pattern.substr(1), caseSensitive))
                return true;
        return false;
    }
    if (text.size() < star)
        return false;
    for (std::size_t i = 0; i < star; ++i)
        if (!equal(text[i], pattern[i]))
            return false;
    return referenceMatch(text.substr(star), pattern.substr(star), caseSensitive);
}

// Every string of length 0..maxLength over the alphabet.
std::vector<std::string> allStrings(std::string_view alphabet, std::size_t maxLength)
{
    std::vector<std::string> result { "" };
    for (std::size_t begin = 0, length = 0; length < maxLength; ++length) {
        const std::size_t end = result.size();
        for (std::size_t i = begin; i < end; ++i)
            for (const char c : alphabet)
                result.push_back(result[i] + c);
        begin = end;
    }
    return result;
}

struct MatchCase {
    std::string text;
    std::string pattern;
    bool caseSensitive;
    bool expected;
};

TEST(TextUtilsWildcard, Cases)
{
    const std::vector<MatchCase> cases {
        { "", "*", true, true }, { "", "", true, true }, { "a", "", true, false }, { "a", "a*", true, true },
        { "", "*a", true, false }, { "abXYcd", "ab*cd", true, true }, { "abc", "ab*cd", true, false },
        { "abcd", "ab*cd", true, true }, { "mpi_send", "MPI_*", false, true }, { "mpi_send", "MPI_SEND", false, true },
        { "mpi_send", "MPI_*", true, false }, { "mpi_send", "MPI_SEND", true, false },
        { "MPI_Send", "MPI_*", true, true }, { "main.cpp", "*.cpp", true, true },
        { "main.cpp.o", "*.cpp", true, false }, { "a?c", "a?c", true, true },
        { "abc", "a?c", true, false }, // '?' is an ordinary character
        { "aaa", "*a*a*a*", true, true }, { "aa", "*a*a*a*", true, false },
        { "\xC3\xA4", "\xC3\x84", false, false }, // only ASCII letters fold
    };
    for (const MatchCase& c : cases)
        EXPECT_EQ(utils::wildcardMatch(c.text, c.pattern, c.caseSensitive), c.expected)
            << "text '" << c.text << "' pattern '" << c.pattern << "' case-sensitive " << c.caseSensitive;
}

TEST(TextUtilsWildcard, AgreesWithRecursiveDefinitionOnAllSmallInputs)
{
    const auto texts = allStrings("abA", 5);
    const auto patterns = allStrings("aA*", 5);
    for (const bool caseSensitive : { true, false })
        for (const std::string& pattern : patterns)
            for (const std::string& text : texts)
                ASSERT_EQ(
                    utils::wildcardMatch(text, pattern, caseSensitive), referenceMatch(text, pattern, caseSensitive))
                    << "text '" << text << "' pattern '" << pattern << "' case-sensitive " << caseSensitive;
}

TEST(TextUtilsWildcard, ManyStarsOnLongTextComplete)
{
    // A backtracking matcher would need on the order of 20000^8 steps here.
    const std::string pattern = "*a*a*a*a*a*a*a*a*b";
    const std::string as(20000, 'a');
    EXPECT_FALSE(utils::wildcardMatch(as, pattern, true));
    EXPECT_FALSE(utils::wildcardMatch(as, pattern, false));
    EXPECT_TRUE(utils::wildcardMatch(as + "b", pattern, true));
    EXPECT_TRUE(utils::wildcardMatch(as + "B", pattern, false));
    EXPECT_FALSE(utils::wildcardMatch(as + "B", pattern, true));
}

TEST(TextUtils, CharacterClasses)
{
    EXPECT_TRUE(utils::isIdentifierStart('_'));
    EXPECT_TRUE(utils::isIdentifierStart('Q'));
    EXPECT_FALSE(utils::isIdentifierStart('7'));
    EXPECT_FALSE(utils::isIdentifierStart('\xE4'));
    EXPECT_TRUE(utils::isIdentifierChar('7'));
    EXPECT_FALSE(utils::isIdentifierChar(':'));

    const std::string operators = "+-*/%^&|~!=<>()[]";
    int count = 0;
    for (int c = 0; c < 256; ++c)
        if (utils::isOperatorChar(static_cast<char>(c))) {
            ++count;
            EXPECT_NE(operators.find(static_cast<char>(c)), std::string::npos) << c;
        }
    EXPECT_EQ(count, 17);
    EXPECT_FALSE(utils::isOperatorChar('\0'));
}

TEST(TextUtils, CaseFolding)
{
    EXPECT_TRUE(utils::equalsIgnoreCase("MPI_Send", "mpi_SEND"));
    EXPECT_FALSE(utils::equalsIgnoreCase("abc", "abcd"));
    EXPECT_FALSE(utils::equalsIgnoreCase("a_b", "a-b"));
    EXPECT_TRUE(utils::equalsIgnoreCase("", ""));
    EXPECT_EQ(utils::toUpper("mpi_send 1\xE4"), "MPI_SEND 1\xE4");
}

struct DistanceCase {
    std::string a;
    std::string b;
    std::uint64_t expected;
};

TEST(TextUtils, EditDistance)
{
    const std::vector<DistanceCase> cases {
        { "flaw", "lawn", 2 },
        { "kitten", "sitting", 3 },
        { "same", "same", 0 },
        { "", "", 0 },
        { "abc", "", 3 },
        { "", "abcd", 4 },
        { "abc", "ABC", 3 },
        { "ab", "ba", 2 },
    };
    for (const DistanceCase& c : cases) {
        EXPECT_EQ(utils::editDistance(c.a, c.b), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(utils::editDistance(c.b, c.a), c.expected) << c.b << " / " << c.a;
    }
}

TEST(TextUtils, Split)
{
    using Pieces = std::vector<std::string>;
    EXPECT_EQ(utils::split("a,,b", ','), (Pieces { "a", "", "b" }));
    EXPECT_EQ(utils::split("a,", ','), (Pieces { "a", "" }));
    EXPECT_EQ(utils::split(",a", ','), (Pieces { "", "a" }));
    EXPECT_EQ(utils::split("", ','), (Pieces { "" }));
    EXPECT_EQ(utils::split("abc", ','), (Pieces { "abc" }));
    EXPECT_EQ(utils::split("x;y", ';'), (Pieces { "x", "y" }));
}

} // namespace
