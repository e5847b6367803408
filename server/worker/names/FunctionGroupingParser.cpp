#include "worker/names/FunctionGroupingParser.h"

#include "utils/TextUtils.h"

#include <filesystem>
#include <fstream>
#include <string_view>

namespace {

constexpr std::string_view beginGroupKeyword = "BEGIN_FUNCTION_GROUP";

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trimStart(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    return text;
}

// Removes the comment and the blanks at both ends.
std::string_view prepareLine(std::string_view line)
{
    const auto hash = line.find('#');
    if (hash != std::string_view::npos)
        line = line.substr(0, hash);
    line = trimStart(line);
    while (!line.empty() && isBlank(line.back()))
        line.remove_suffix(1);
    return line;
}

enum class ReadResult { Line, TooLong, End };

// One line up to a line feed (not kept); a last line without one counts.
// Stops at maxLength bytes so that a file without line feeds cannot make
// the line grow without bound.
ReadResult readLine(std::istream& input, std::string& line, std::size_t maxLength)
{
    line.clear();
    std::streambuf* buffer = input.rdbuf();
    if (!buffer) {
        input.setstate(std::ios::badbit);
        return ReadResult::End;
    }
    bool any = false;
    for (;;) {
        const auto c = buffer->sbumpc();
        if (std::char_traits<char>::eq_int_type(c, std::char_traits<char>::eof())) {
            input.setstate(std::ios::eofbit);
            return any ? ReadResult::Line : ReadResult::End;
        }
        any = true;
        const char ch = std::char_traits<char>::to_char_type(c);
        if (ch == '\n')
            return ReadResult::Line;
        if (line.size() >= maxLength)
            return ReadResult::TooLong;
        line.push_back(ch);
    }
}

const char* caseValue(FunctionGroupingParser::CaseMode mode)
{
    return mode == FunctionGroupingParser::CaseMode::Sensitive ? "YES" : "NO";
}

bool sameCaseModes(const FunctionGroupingParser::FunctionGroup& a, const FunctionGroupingParser::FunctionGroup& b)
{
    return a.functionNameCase == b.functionNameCase && a.mangledNameCase == b.mangledNameCase
        && a.sourceFileNameCase == b.sourceFileNameCase;
}

int nonEmptySets(const FunctionGroupingParser::FunctionGroup& group)
{
    return int(!group.functionNamePatterns.empty()) + int(!group.mangledNamePatterns.empty())
        + int(!group.sourceFileNamePatterns.empty());
}

// A group written directly after `previous` without closing its block reads
// back as one group with the union of both sets: same name, modes and
// emptiness pattern, and at most one set in use.
bool continuesBlock(
    const FunctionGroupingParser::FunctionGroup& previous, const FunctionGroupingParser::FunctionGroup& next)
{
    return sameCaseModes(previous, next) && previous.name == next.name
        && previous.functionNamePatterns.empty() == next.functionNamePatterns.empty()
        && previous.mangledNamePatterns.empty() == next.mangledNamePatterns.empty()
        && previous.sourceFileNamePatterns.empty() == next.sourceFileNamePatterns.empty()
        && nonEmptySets(previous) <= 1;
}

void writePatterns(std::ostream& output, const char* key, const std::set<std::string>& patterns)
{
    if (patterns.empty())
        return;
    output << "    " << key << "=";
    bool first = true;
    for (const std::string& pattern : patterns) {
        if (!first)
            output << ",";
        output << pattern;
        first = false;
    }
    output << "\n";
}

} // namespace

FunctionGroupingParser FunctionGroupingParser::parseFile(const std::string& path)
{
    FunctionGroupingParser parser;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > maxFileSize) {
        parser.errorMessage = "File \"" + path + "\" is too large (" + std::to_string(size)
            + " bytes) for a function group definition file.";
        return parser;
    }
    // A directory opens as a stream on some systems but reads nothing.
    std::ifstream input;
    if (!std::filesystem::is_directory(path, error))
        input.open(path, std::ios::binary);
    if (!input.is_open()) {
        parser.errorMessage = "File \"" + path + "\" could not be opened.";
        return parser;
    }
    parser.parse(input);
    return parser;
}

void FunctionGroupingParser::parse(std::istream& input)
{
    if (!input.good()) {
        errorMessage = "Definition file not found or could not be opened.";
        return;
    }
    enum class State { TopLevel, Group, Options } state = State::TopLevel;
    FunctionGroup current;
    MatchingStrategy strategy = MatchingStrategy::Last;
    std::uint64_t lineNumber = 0;
    std::string raw;

    auto fail = [&]() {
        errorMessage = "Could not parse line " + std::to_string(lineNumber) + " ('" + raw
            + "') of the function group definitions.";
        groups.clear();
    };
    auto caseMode = [](std::string_view value, CaseMode& mode) {
        if (value == "YES")
            mode = CaseMode::Sensitive;
        else if (value == "NO")
            mode = CaseMode::Insensitive;
        else
            return false;
        return true;
    };

    for (;;) {
        const ReadResult read = readLine(input, raw, maxLineLength);
        if (read == ReadResult::End)
            break;
        ++lineNumber;
        if (read == ReadResult::TooLong) {
            errorMessage = "Line " + std::to_string(lineNumber) + " of the function group definitions is longer than "
                + std::to_string(maxLineLength) + " bytes.";
            groups.clear();
            return;
        }
        const std::string_view line = prepareLine(raw);
        if (line.empty())
            continue;

        switch (state) {
        case State::TopLevel:
            if (line == "BEGIN_OPTIONS") {
                state = State::Options;
            } else if (line.substr(0, beginGroupKeyword.size()) == beginGroupKeyword) {
                current.name = std::string(trimStart(line.substr(beginGroupKeyword.size())));
                current.functionNamePatterns.clear();
                current.mangledNamePatterns.clear();
                current.sourceFileNamePatterns.clear();
                state = State::Group;
            } else {
                fail();
                return;
            }
            break;
        case State::Group: {
            if (line == "END_FUNCTION_GROUP") {
                if (!current.name.empty() || nonEmptySets(current) > 0)
                    groups.push_back(current);
                current.name.clear();
                current.functionNamePatterns.clear();
                current.mangledNamePatterns.clear();
                current.sourceFileNamePatterns.clear();
                state = State::TopLevel;
                break;
            }
            const auto equals = line.find('=');
            std::set<std::string>* target = nullptr;
            if (equals != std::string_view::npos) {
                const std::string_view key = line.substr(0, equals);
                if (key == "NAME")
                    target = &current.functionNamePatterns;
                else if (key == "MANGLED_NAME")
                    target = &current.mangledNamePatterns;
                else if (key == "SOURCE_FILE_NAME")
                    target = &current.sourceFileNamePatterns;
            }
            if (!target) {
                fail();
                return;
            }
            for (std::string& pattern : utils::split(line.substr(equals + 1), ','))
                target->insert(std::move(pattern));
            break;
        }
        case State::Options: {
            if (line == "END_OPTIONS") {
                state = State::TopLevel;
                break;
            }
            const auto equals = line.find('=');
            bool ok = false;
            if (equals != std::string_view::npos) {
                const std::string_view key = line.substr(0, equals);
                const std::string_view value = line.substr(equals + 1);
                if (key == "MATCHING_STRATEGY") {
                    ok = value == "FIRST" || value == "LAST";
                    if (ok)
                        strategy = value == "FIRST" ? MatchingStrategy::First : MatchingStrategy::Last;
                } else if (key == "CASE_SENSITIVE_FUNCTION_NAME") {
                    ok = caseMode(value, current.functionNameCase);
                } else if (key == "CASE_SENSITIVE_MANGLED_NAME") {
                    ok = caseMode(value, current.mangledNameCase);
                } else if (key == "CASE_SENSITIVE_SOURCE_FILE_NAME") {
                    ok = caseMode(value, current.sourceFileNameCase);
                }
            }
            if (!ok) {
                fail();
                return;
            }
            break;
        }
        }
    }

    if (state != State::TopLevel)
        errorMessage = "Unexpected end of file. Did you forget END_OPTIONS or END_FUNCTION_GROUP?";
    else if (groups.empty())
        errorMessage = "Definition file does not contain any valid function group blocks.";
    matchingStrategy = strategy;
}

bool FunctionGroupingParser::matchesAnyPattern(
    const std::string& text, const std::set<std::string>& patterns, CaseMode mode)
{
    if (patterns.empty())
        return true;
    const bool caseSensitive = mode == CaseMode::Sensitive;
    for (const std::string& pattern : patterns)
        if (utils::wildcardMatch(text, pattern, caseSensitive))
            return true;
    return false;
}

std::optional<std::string> FunctionGroupingParser::matchGroup(
    const std::string& functionName, const std::string& mangledName, const std::string& sourceFileName) const
{
    auto matches = [&](const FunctionGroup& group) {
        return matchesAnyPattern(functionName, group.functionNamePatterns, group.functionNameCase)
            && matchesAnyPattern(mangledName, group.mangledNamePatterns, group.mangledNameCase)
            && matchesAnyPattern(sourceFileName, group.sourceFileNamePatterns, group.sourceFileNameCase);
    };
    auto result
        = [](const FunctionGroup& group) { return group.name.empty() ? std::string("no group name") : group.name; };
    if (matchingStrategy == MatchingStrategy::First) {
        for (auto it = groups.begin(); it != groups.end(); ++it)
            if (matches(*it))
                return result(*it);
    } else {
        for (auto it = groups.rbegin(); it != groups.rend(); ++it)
            if (matches(*it))
                return result(*it);
    }
    return std::nullopt;
}

std::vector<std::string> FunctionGroupingParser::groupNames() const
{
    std::vector<std::string> names;
    names.reserve(groups.size());
    for (const FunctionGroup& group : groups)
        names.push_back(group.name);
    return names;
}

void FunctionGroupingParser::writeDefinitions(std::ostream& output) const
{
    if (groups.empty() || !output.good())
        return;
    output << "BEGIN_OPTIONS\n"
           << "    MATCHING_STRATEGY=" << (matchingStrategy == MatchingStrategy::First ? "FIRST" : "LAST") << "\n"
           << "END_OPTIONS\n\n";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const FunctionGroup& group = groups[i];
        if (i == 0 || !sameCaseModes(group, groups[i - 1])) {
            output << "BEGIN_OPTIONS\n"
                   << "    CASE_SENSITIVE_FUNCTION_NAME=" << caseValue(group.functionNameCase) << "\n"
                   << "    CASE_SENSITIVE_MANGLED_NAME=" << caseValue(group.mangledNameCase) << "\n"
                   << "    CASE_SENSITIVE_SOURCE_FILE_NAME=" << caseValue(group.sourceFileNameCase) << "\n"
                   << "END_OPTIONS\n";
        }
        if (i == 0 || !continuesBlock(groups[i - 1], group))
            output << "BEGIN_FUNCTION_GROUP " << group.name << "\n";
        writePatterns(output, "NAME", group.functionNamePatterns);
        writePatterns(output, "MANGLED_NAME", group.mangledNamePatterns);
        writePatterns(output, "SOURCE_FILE_NAME", group.sourceFileNamePatterns);
        if (i + 1 == groups.size() || !continuesBlock(group, groups[i + 1]))
            output << "END_FUNCTION_GROUP\n\n";
    }
}
