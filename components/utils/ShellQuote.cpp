#include "utils/ShellQuote.h"

#include "utils/TextUtils.h"

#include <algorithm>

namespace utils {

namespace {

bool isPlainWordChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' || u == '-'
        || u == '/' || u == '.' || u == ',';
}

void writeSingleQuoted(std::ostream& out, std::string_view argument)
{
    bool open = false;
    for (const char c : argument) {
        if (c == '\'') {
            if (open)
                out << '\'';
            open = false;
            out << "\\'";
        } else {
            if (!open)
                out << '\'';
            open = true;
            out << c;
        }
    }
    if (open)
        out << '\'';
}

// Length of a variable reference at position i ('$' included) that may stay
// live inside double quotes, 0 when there is none.
std::size_t variableReferenceLength(std::string_view text, std::size_t i)
{
    std::size_t j = i + 1;
    const bool braced = j < text.size() && text[j] == '{';
    if (braced)
        ++j;
    if (j >= text.size() || !isIdentifierStart(text[j]))
        return 0;
    while (j < text.size() && isIdentifierChar(text[j]))
        ++j;
    if (braced) {
        // Only "${NAME}": other brace forms run code ("${x:-$(cmd)}").
        if (j >= text.size() || text[j] != '}')
            return 0;
        ++j;
    }
    return j - i;
}

void writeDoubleQuoted(std::ostream& out, std::string_view argument)
{
    std::size_t i = 0;
    if (argument.front() == '"') {
        out << "\\\"";
        i = 1;
    }
    out << '"';
    while (i < argument.size()) {
        const char c = argument[i];
        if (c == '$') {
            if (const std::size_t length = variableReferenceLength(argument, i)) {
                out << argument.substr(i, length);
                i += length;
                continue;
            }
        }
        if (c == '"' || c == '\\' || c == '`' || c == '$')
            out << '\\';
        out << c;
        ++i;
    }
    out << '"';
}

} // namespace

void appendShellArgument(std::stringstream& commandLine, std::string_view argument, bool doubleQuote)
{
    // Append even when the caller's stream was created from a text, whose
    // write position starts at the front.
    commandLine.seekp(0, std::ios::end);
    const std::string_view existing = commandLine.view();
    if (!existing.empty() && existing.back() != '\n')
        commandLine << ' ';

    const char quote = doubleQuote ? '"' : '\'';
    if (argument.empty()) {
        commandLine << quote << quote;
    } else if (std::all_of(argument.begin(), argument.end(), isPlainWordChar)) {
        commandLine << argument;
    } else if (doubleQuote) {
        writeDoubleQuoted(commandLine, argument);
    } else {
        writeSingleQuoted(commandLine, argument);
    }
}

void appendShellArguments(
    std::stringstream& commandLine, const std::vector<std::string_view>& arguments, bool doubleQuote)
{
    for (const std::string_view argument : arguments)
        appendShellArgument(commandLine, argument, doubleQuote);
}

std::string shellQuote(std::string_view argument, bool doubleQuote)
{
    std::stringstream commandLine;
    appendShellArgument(commandLine, argument, doubleQuote);
    return commandLine.str();
}

} // namespace utils
