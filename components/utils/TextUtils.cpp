#include "utils/TextUtils.h"

#include <algorithm>
#include <numeric>

namespace utils {

namespace {

// "C" locale classification, independent of setlocale().
bool isAsciiAlpha(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool isAsciiDigit(unsigned char c)
{
    return c >= '0' && c <= '9';
}

char upperByte(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') ? static_cast<char>(u - 'a' + 'A') : c;
}

} // namespace

bool isIdentifierStart(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return isAsciiAlpha(u) || u == '_';
}

bool isIdentifierChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return isAsciiAlpha(u) || isAsciiDigit(u) || u == '_';
}

bool isOperatorChar(char c)
{
    // string_view, not a C string, so that the NUL byte is not found.
    constexpr std::string_view operators = "+-*/%^&|~!=<>()[]";
    return operators.find(c) != std::string_view::npos;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return upperByte(x) == upperByte(y); });
}

std::string toUpper(std::string_view text)
{
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), upperByte);
    return result;
}

bool wildcardMatch(std::string_view text, std::string_view pattern, bool caseSensitive)
{
    const auto equal
        = [caseSensitive](char a, char b) { return caseSensitive ? a == b : upperByte(a) == upperByte(b); };

    // Greedy two-pointer match: on a mismatch, let the most recent '*'
    // swallow one more character and retry from there. Earlier stars never
    // need revisiting, which bounds the work by |text| * |pattern|.
    constexpr auto none = std::string_view::npos;
    std::size_t t = 0;
    std::size_t p = 0;
    std::size_t starPattern = none;
    std::size_t starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = p++;
            starText = t;
        } else if (p < pattern.size() && equal(pattern[p], text[t])) {
            ++p;
            ++t;
        } else if (starPattern != none) {
            p = starPattern + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::uint64_t editDistance(std::string_view a, std::string_view b)
{
    // row[i]: distance between a's first i bytes and the part of b seen so far.
    std::vector<std::uint64_t> row(a.size() + 1);
    std::iota(row.begin(), row.end(), std::uint64_t { 0 });
    for (std::size_t j = 0; j < b.size(); ++j) {
        std::uint64_t diagonal = row[0];
        row[0] = j + 1;
        for (std::size_t i = 1; i <= a.size(); ++i) {
            const std::uint64_t above = row[i];
            const std::uint64_t substitution = diagonal + (a[i - 1] == b[j] ? 0 : 1);
            row[i] = std::min({ above + 1, row[i - 1] + 1, substitution });
            diagonal = above;
        }
    }
    return row[a.size()];
}

std::vector<std::string> split(std::string_view text, char delimiter)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(delimiter, start);
        if (end == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace utils
