#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

// Quoting of words for a POSIX shell command line.
namespace utils {

// Appends one word to the command line, preceded by a blank unless the line
// is empty or ends with a line feed. Words of plain characters stay as they
// are; others are single-quoted, or double-quoted when doubleQuote is set.
// Double-quoted words keep only variable references ("$NAME", "${NAME}")
// live, so that settings such as a remote prefix may name "$HOME"; every
// other '$', every '`', '\' and '"' is escaped, so no command substitution
// or quote break-out can come from the word.
void appendShellArgument(std::stringstream& commandLine, std::string_view argument, bool doubleQuote);

void appendShellArguments(
    std::stringstream& commandLine, const std::vector<std::string_view>& arguments, bool doubleQuote);

// What appendShellArgument writes into an empty command line.
std::string shellQuote(std::string_view argument, bool doubleQuote);

} // namespace utils
