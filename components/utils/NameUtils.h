#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Function names of traced programs: tokenising and shortening for display.
namespace utils {

struct NameToken {
    enum Kind : std::int32_t { Identifier = 0, Other = 1 };

    std::string text;
    std::int32_t kind = Identifier;
};

// Identifiers are maximal runs of identifier characters that begin with a
// letter or '_'; every other byte is a token of its own.
std::vector<NameToken> tokenizeName(const std::string& name);

// Drops template argument lists ('std::vector<int>::size' -> 'std::vector::size')
// and a trailing " [with ...]" clause, keeping operators such as 'operator<'.
void removeTemplateArguments(std::string& name);

} // namespace utils
