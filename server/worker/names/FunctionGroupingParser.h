#pragma once

#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

// A function grouping definition file: named groups of functions, each
// selected by wildcard patterns on the function name, the mangled name and
// the source file name. Callers read and fill the fields directly; a parse
// has failed when `groups` is empty, and `errorMessage` then says why.
struct FunctionGroupingParser {
    enum class MatchingStrategy : std::int32_t { First = 0, Last = 1 };
    enum class CaseMode : std::int32_t { Sensitive = 0, Insensitive = 1 };

    struct FunctionGroup {
        std::string name;
        CaseMode functionNameCase = CaseMode::Sensitive;
        CaseMode mangledNameCase = CaseMode::Sensitive;
        CaseMode sourceFileNameCase = CaseMode::Sensitive;
        std::set<std::string> functionNamePatterns;
        std::set<std::string> mangledNamePatterns;
        std::set<std::string> sourceFileNamePatterns;

        bool operator==(const FunctionGroup&) const = default;
    };

    // Grouping files are written by hand; anything larger is not one, and
    // reading it whole would only cost memory and time.
    static constexpr std::uintmax_t maxFileSize = 16u << 20;
    static constexpr std::size_t maxLineLength = 64u << 10;

    std::vector<FunctionGroup> groups;
    std::string errorMessage;
    MatchingStrategy matchingStrategy = MatchingStrategy::Last;

    static FunctionGroupingParser parseFile(const std::string& path);
    void parse(std::istream& input);

    // The name of the deciding group, "no group name" for a group without a
    // name, nothing when no group matches.
    std::optional<std::string> matchGroup(
        const std::string& functionName, const std::string& mangledName, const std::string& sourceFileName) const;
    std::vector<std::string> groupNames() const;
    void writeDefinitions(std::ostream& output) const;

    static bool matchesAnyPattern(const std::string& text, const std::set<std::string>& patterns, CaseMode mode);
};
