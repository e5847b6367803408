#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Byte-string helpers. Characters are bytes; classification and case mapping
// follow the "C" locale whatever locale the process has set, so results do
// not change when the application switches to the user's locale.
namespace utils {

bool isIdentifierStart(char c);
bool isIdentifierChar(char c);
// One of "+-*/%^&|~!=<>()[]".
bool isOperatorChar(char c);

bool equalsIgnoreCase(std::string_view a, std::string_view b);
std::string toUpper(std::string_view text);

// '*' stands for any run of characters, the empty run included; there is no
// other special character and no escape. Runs in O(|text| * |pattern|) at
// worst, so patterns from grouping files cannot stall a trace load.
bool wildcardMatch(std::string_view text, std::string_view pattern, bool caseSensitive);

// Levenshtein distance with unit costs, bytes compared exactly.
std::uint64_t editDistance(std::string_view a, std::string_view b);

// Splits at every delimiter; empty pieces are kept, an empty text gives one
// empty piece.
std::vector<std::string> split(std::string_view text, char delimiter);

} // namespace utils
