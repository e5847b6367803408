#include "worker/names/FunctionGroupingParser.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Parser = FunctionGroupingParser;
using Strategy = Parser::MatchingStrategy;
using Case = Parser::CaseMode;

Parser parseText(const std::string& text)
{
    Parser parser;
    std::istringstream input(text);
    parser.parse(input);
    return parser;
}

const std::string noGroups = "Definition file does not contain any valid function group blocks.";
const std::string unexpectedEnd = "Unexpected end of file. Did you forget END_OPTIONS or END_FUNCTION_GROUP?";

std::string lineError(int number, const std::string& raw)
{
    return "Could not parse line " + std::to_string(number) + " ('" + raw + "') of the function group definitions.";
}

struct ParseCase {
    const char* label;
    std::string text;
    std::vector<std::string> names;
    std::string error;
    Strategy strategy = Strategy::Last;
};

class FunctionGroupingParseTest : public ::testing::TestWithParam<ParseCase> { };

TEST_P(FunctionGroupingParseTest, GroupsErrorAndStrategy)
{
    const ParseCase& c = GetParam();
    const Parser parser = parseText(c.text);
    EXPECT_EQ(parser.groupNames(), c.names);
    EXPECT_EQ(parser.errorMessage, c.error);
    EXPECT_EQ(parser.matchingStrategy, c.strategy);
}

INSTANTIATE_TEST_SUITE_P(Files, FunctionGroupingParseTest,
    ::testing::Values(
        ParseCase { "OneGroup", "BEGIN_FUNCTION_GROUP Solver\nNAME=solve*\nEND_FUNCTION_GROUP\n", { "Solver" }, "" },
        ParseCase { "NoFinalLineFeed", "BEGIN_FUNCTION_GROUP A\nNAME=a\nEND_FUNCTION_GROUP", { "A" }, "" },
        ParseCase { "CarriageReturns", "BEGIN_FUNCTION_GROUP A\r\nNAME=a\r\nEND_FUNCTION_GROUP\r\n", { "A" }, "" },
        ParseCase { "OnlyCommentsAndBlanks", "# nothing\n\n   \t\n  # more\n", {}, noGroups },
        ParseCase { "EmptyInput", "", {}, noGroups },
        ParseCase { "OptionsWithBlanksAndComment",
            "  BEGIN_OPTIONS  # set up\nMATCHING_STRATEGY=FIRST\nEND_OPTIONS\n"
            "BEGIN_FUNCTION_GROUP A\nNAME=a\nEND_FUNCTION_GROUP\n",
            { "A" }, "", Strategy::First },
        ParseCase { "LastStrategySettingWins",
            "BEGIN_OPTIONS\nMATCHING_STRATEGY=FIRST\nMATCHING_STRATEGY=LAST\nEND_OPTIONS\n"
            "BEGIN_FUNCTION_GROUP A\nEND_FUNCTION_GROUP\n",
            { "A" }, "", Strategy::Last },
        ParseCase {
            "KeywordGluedToName", "BEGIN_FUNCTION_GROUPSolver\nNAME=s\nEND_FUNCTION_GROUP\n", { "Solver" }, "" },
        ParseCase { "EmptyGroupAddsNothing",
            "BEGIN_FUNCTION_GROUP\nEND_FUNCTION_GROUP\nBEGIN_FUNCTION_GROUP B\nEND_FUNCTION_GROUP\n", { "B" }, "" },
        ParseCase { "NamelessGroupWithPatterns", "BEGIN_FUNCTION_GROUP\nNAME=x\nEND_FUNCTION_GROUP\n", { "" }, "" },
        ParseCase { "DuplicateNamesStay",
            "BEGIN_FUNCTION_GROUP A\nEND_FUNCTION_GROUP\nBEGIN_FUNCTION_GROUP A\nEND_FUNCTION_GROUP\n", { "A", "A" },
            "" },
        ParseCase { "LowerCaseKeyword", "begin_options\n", {}, lineError(1, "begin_options") },
        ParseCase { "OptionsKeywordWithText", "\nBEGIN_OPTIONS now\n", {}, lineError(2, "BEGIN_OPTIONS now") },
        ParseCase { "PatternAtTopLevel", "NAME=x\n", {}, lineError(1, "NAME=x") },
        ParseCase { "NestedGroup", "BEGIN_FUNCTION_GROUP A\nBEGIN_FUNCTION_GROUP B\n", {},
            lineError(2, "BEGIN_FUNCTION_GROUP B") },
        ParseCase { "BlankBeforeEqualsIsAnotherKey", "BEGIN_FUNCTION_GROUP A\nNAME =x\nEND_FUNCTION_GROUP\n", {},
            lineError(2, "NAME =x") },
        ParseCase { "UnknownPatternKey", "BEGIN_FUNCTION_GROUP A\nFILE=x\n", {}, lineError(2, "FILE=x") },
        ParseCase { "PatternLineWithoutEquals", "BEGIN_FUNCTION_GROUP A\nNAME\n", {}, lineError(2, "NAME") },
        ParseCase { "BadStrategyValueQuotesRawLine", "BEGIN_OPTIONS\n  MATCHING_STRATEGY=first # lower\n", {},
            lineError(2, "  MATCHING_STRATEGY=first # lower") },
        ParseCase { "BadCaseValue", "BEGIN_OPTIONS\nCASE_SENSITIVE_MANGLED_NAME=Y\n", {},
            lineError(2, "CASE_SENSITIVE_MANGLED_NAME=Y") },
        ParseCase {
            "OptionWithoutEquals", "BEGIN_OPTIONS\nMATCHING_STRATEGY\n", {}, lineError(2, "MATCHING_STRATEGY") },
        ParseCase { "ErrorAfterTwoGroupsDropsThemAndKeepsStrategy",
            "BEGIN_OPTIONS\nMATCHING_STRATEGY=FIRST\nEND_OPTIONS\n"
            "BEGIN_FUNCTION_GROUP A\nEND_FUNCTION_GROUP\nBEGIN_FUNCTION_GROUP B\nEND_FUNCTION_GROUP\n"
            "# comment\nEND_OPTIONS\n",
            {}, lineError(9, "END_OPTIONS"), Strategy::Last },
        ParseCase { "EndInsideGroupKeepsFinished",
            "BEGIN_FUNCTION_GROUP A\nEND_FUNCTION_GROUP\nBEGIN_FUNCTION_GROUP B\nNAME=b\n", { "A" }, unexpectedEnd },
        ParseCase {
            "EndInsideOptions", "BEGIN_OPTIONS\nMATCHING_STRATEGY=FIRST\n", {}, unexpectedEnd, Strategy::First }),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.label); });

TEST(FunctionGroupingParserTest, PatternsSplitAtCommasIntoOrderedSets)
{
    const Parser parser = parseText("BEGIN_FUNCTION_GROUP A\n"
                                    "NAME=b*,a*\n"
                                    "NAME=a*,\n"
                                    "MANGLED_NAME=\n"
                                    "SOURCE_FILE_NAME=x=y.c\n"
                                    "END_FUNCTION_GROUP\n");
    ASSERT_EQ(parser.groups.size(), 1u);
    const Parser::FunctionGroup& group = parser.groups[0];
    EXPECT_EQ(group.functionNamePatterns, (std::set<std::string> { "", "a*", "b*" }));
    EXPECT_EQ(group.mangledNamePatterns, (std::set<std::string> { "" }));
    EXPECT_EQ(group.sourceFileNamePatterns, (std::set<std::string> { "x=y.c" }));
}

TEST(FunctionGroupingParserTest, CaseModesHoldUntilChanged)
{
    const Parser parser = parseText("BEGIN_FUNCTION_GROUP Before\nNAME=mpi_*\nEND_FUNCTION_GROUP\n"
                                    "BEGIN_OPTIONS\nCASE_SENSITIVE_FUNCTION_NAME=NO\nEND_OPTIONS\n"
                                    "BEGIN_FUNCTION_GROUP One\nNAME=mpi_send\nEND_FUNCTION_GROUP\n"
                                    "BEGIN_FUNCTION_GROUP Two\nNAME=mpi_recv\nEND_FUNCTION_GROUP\n"
                                    "BEGIN_OPTIONS\nCASE_SENSITIVE_FUNCTION_NAME=YES\nEND_OPTIONS\n"
                                    "BEGIN_FUNCTION_GROUP After\nNAME=mpi_wait\nEND_FUNCTION_GROUP\n");
    ASSERT_EQ(parser.groups.size(), 4u);
    EXPECT_EQ(parser.groups[0].functionNameCase, Case::Sensitive);
    EXPECT_EQ(parser.groups[1].functionNameCase, Case::Insensitive);
    EXPECT_EQ(parser.groups[2].functionNameCase, Case::Insensitive);
    EXPECT_EQ(parser.groups[2].mangledNameCase, Case::Sensitive);
    EXPECT_EQ(parser.groups[3].functionNameCase, Case::Sensitive);
    EXPECT_EQ(parser.matchGroup("MPI_Send", "", ""), "One");
    EXPECT_EQ(parser.matchGroup("MPI_RECV", "", ""), "Two");
    EXPECT_EQ(parser.matchGroup("MPI_Wait", "", ""), std::nullopt);
    EXPECT_EQ(parser.matchGroup("mpi_wait", "", ""), "After");
}

struct MatchCase {
    const char* function;
    const char* mangled;
    const char* file;
    std::optional<std::string> first;
    std::optional<std::string> last;
};

TEST(FunctionGroupingParserTest, MatchGroupFollowsStrategyAndAllThreeTexts)
{
    Parser parser = parseText("BEGIN_FUNCTION_GROUP Solver\nNAME=solve*\nEND_FUNCTION_GROUP\n"
                              "BEGIN_FUNCTION_GROUP Io\nNAME=*\nSOURCE_FILE_NAME=*/io/*.c,*.h\nEND_FUNCTION_GROUP\n"
                              "BEGIN_FUNCTION_GROUP\nMANGLED_NAME=_ZN4math*\nEND_FUNCTION_GROUP\n"
                              "BEGIN_FUNCTION_GROUP Empty\nNAME=\nEND_FUNCTION_GROUP\n");
    ASSERT_EQ(parser.groups.size(), 4u);
    const std::vector<MatchCase> cases = {
        { "solve_x", "", "main.c", "Solver", "Solver" },
        { "solve_x", "", "src/io/w.c", "Solver", "Io" },
        { "write", "", "src/io/w.c", "Io", "Io" },
        { "write", "", "src/io/w.cpp", std::nullopt, std::nullopt },
        { "sin", "_ZN4math3sinEd", "m.cc", "no group name", "no group name" },
        { "", "", "", "Empty", "Empty" },
        { "Solve", "", "", std::nullopt, std::nullopt },
    };
    for (const auto strategy : { Strategy::First, Strategy::Last }) {
        parser.matchingStrategy = strategy;
        for (const MatchCase& c : cases)
            EXPECT_EQ(parser.matchGroup(c.function, c.mangled, c.file), strategy == Strategy::First ? c.first : c.last)
                << c.function << " " << c.file << " strategy " << static_cast<int>(strategy);
    }
}

TEST(FunctionGroupingParserTest, GroupWithoutPatternsMatchesEverything)
{
    const Parser parser = parseText("BEGIN_FUNCTION_GROUP All\nEND_FUNCTION_GROUP\n");
    EXPECT_EQ(parser.matchGroup("anything", "_Z1av", "a.c"), "All");
    EXPECT_TRUE(Parser::matchesAnyPattern("x", {}, Case::Sensitive));
    EXPECT_FALSE(Parser::matchesAnyPattern("x", { "" }, Case::Sensitive));
}

TEST(FunctionGroupingParserTest, ManyStarsStayFast)
{
    // Backtracking matchers take exponential time here; a linear one does not.
    std::string pattern;
    for (int i = 0; i < 40; ++i)
        pattern += "*a";
    pattern += "*b";
    const Parser parser = parseText("BEGIN_FUNCTION_GROUP Slow\nNAME=" + pattern + "\nEND_FUNCTION_GROUP\n");
    EXPECT_EQ(parser.matchGroup(std::string(5000, 'a'), "", ""), std::nullopt);
}

std::string written(const Parser& parser)
{
    std::ostringstream out;
    parser.writeDefinitions(out);
    return out.str();
}

TEST(FunctionGroupingParserTest, WritesTheFileFormat)
{
    Parser parser;
    parser.matchingStrategy = Strategy::First;
    Parser::FunctionGroup a;
    a.name = "A";
    a.functionNamePatterns = { "b*", "a*" };
    Parser::FunctionGroup a2 = a;
    a2.functionNamePatterns = { "c" };
    Parser::FunctionGroup b;
    b.name = "B";
    b.sourceFileNameCase = Case::Insensitive;
    b.functionNamePatterns = { "x" };
    b.sourceFileNamePatterns = { "*.c", "*.h" };
    Parser::FunctionGroup b2 = b;
    parser.groups = { a, a2, b, b2 };
    EXPECT_EQ(written(parser),
        "BEGIN_OPTIONS\n"
        "    MATCHING_STRATEGY=FIRST\n"
        "END_OPTIONS\n"
        "\n"
        "BEGIN_OPTIONS\n"
        "    CASE_SENSITIVE_FUNCTION_NAME=YES\n"
        "    CASE_SENSITIVE_MANGLED_NAME=YES\n"
        "    CASE_SENSITIVE_SOURCE_FILE_NAME=YES\n"
        "END_OPTIONS\n"
        "BEGIN_FUNCTION_GROUP A\n"
        "    NAME=a*,b*\n"
        "    NAME=c\n"
        "END_FUNCTION_GROUP\n"
        "\n"
        "BEGIN_OPTIONS\n"
        "    CASE_SENSITIVE_FUNCTION_NAME=YES\n"
        "    CASE_SENSITIVE_MANGLED_NAME=YES\n"
        "    CASE_SENSITIVE_SOURCE_FILE_NAME=NO\n"
        "END_OPTIONS\n"
        "BEGIN_FUNCTION_GROUP B\n"
        "    NAME=x\n"
        "    SOURCE_FILE_NAME=*.c,*.h\n"
        "END_FUNCTION_GROUP\n"
        "\n"
        "BEGIN_FUNCTION_GROUP B\n"
        "    NAME=x\n"
        "    SOURCE_FILE_NAME=*.c,*.h\n"
        "END_FUNCTION_GROUP\n"
        "\n");

    // Read back: the continued block becomes one group matching the same.
    const Parser back = parseText(written(parser));
    EXPECT_TRUE(back.errorMessage.empty()) << back.errorMessage;
    EXPECT_EQ(back.matchingStrategy, Strategy::First);
    ASSERT_EQ(back.groups.size(), 3u);
    EXPECT_EQ(back.groups[0].functionNamePatterns, (std::set<std::string> { "a*", "b*", "c" }));
    EXPECT_EQ(back.groups[1], b);
    EXPECT_EQ(back.groups[2], b);
}

TEST(FunctionGroupingParserTest, WritesNothingWithoutGroupsOrStream)
{
    EXPECT_EQ(written(Parser {}), "");
    Parser parser = parseText("BEGIN_FUNCTION_GROUP A\nEND_FUNCTION_GROUP\n");
    std::ostringstream bad;
    bad.setstate(std::ios::failbit);
    parser.writeDefinitions(bad);
    EXPECT_EQ(bad.str(), "");
}

TEST(FunctionGroupingParserTest, StreamNotGoodChangesNothingElse)
{
    Parser parser = parseText("BEGIN_FUNCTION_GROUP A\nEND_FUNCTION_GROUP\n");
    parser.matchingStrategy = Strategy::First;
    std::istringstream input("BEGIN_FUNCTION_GROUP B\nEND_FUNCTION_GROUP\n");
    input.setstate(std::ios::failbit);
    parser.parse(input);
    EXPECT_EQ(parser.errorMessage, "Definition file not found or could not be opened.");
    EXPECT_EQ(parser.groupNames(), std::vector<std::string> { "A" });
    EXPECT_EQ(parser.matchingStrategy, Strategy::First);
}

class FunctionGroupingFileTest : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& bytes)
    {
        const fs::path path = m_dir.path() / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path.string();
    }

    testsupport::TempDir m_dir;
};

TEST_F(FunctionGroupingFileTest, ReadsAFile)
{
    const Parser parser
        = Parser::parseFile(write("g.cfg", "BEGIN_FUNCTION_GROUP A\n  NAME=main # entry\nEND_FUNCTION_GROUP\n"));
    EXPECT_EQ(parser.groupNames(), std::vector<std::string> { "A" });
    EXPECT_EQ(parser.errorMessage, "");
    EXPECT_EQ(parser.matchGroup("main", "", ""), "A");
}

TEST_F(FunctionGroupingFileTest, MissingFileOrDirectoryCannotBeOpened)
{
    for (const std::string& path : { (m_dir.path() / "missing.cfg").string(), m_dir.path().string() }) {
        const Parser parser = Parser::parseFile(path);
        EXPECT_TRUE(parser.groups.empty());
        EXPECT_EQ(parser.errorMessage, "File \"" + path + "\" could not be opened.");
        EXPECT_EQ(parser.matchingStrategy, Strategy::Last);
    }
}

TEST_F(FunctionGroupingFileTest, BinaryFileFailsOnItsFirstLine)
{
    const std::string bytes("\x7f"
                            "ELF\x02\x01\x01\0\0\0#\xff\xfe\n\x01\x02",
        16);
    const Parser parser = Parser::parseFile(write("bin.cfg", bytes));
    EXPECT_TRUE(parser.groups.empty());
    EXPECT_EQ(parser.errorMessage, lineError(1, bytes.substr(0, 13)));
}

TEST_F(FunctionGroupingFileTest, OverlongLineIsAnErrorNotAnAllocation)
{
    const std::string valid = "BEGIN_FUNCTION_GROUP A\nEND_FUNCTION_GROUP\n";
    std::string bytes = valid + "# " + std::string(Parser::maxLineLength, 'x') + "\n";
    const Parser parser = Parser::parseFile(write("long.cfg", bytes));
    EXPECT_TRUE(parser.groups.empty());
    EXPECT_EQ(parser.errorMessage,
        "Line 3 of the function group definitions is longer than " + std::to_string(Parser::maxLineLength) + " bytes.");

    // A line of exactly the limit is fine.
    bytes = valid + "#" + std::string(Parser::maxLineLength - 1, 'x');
    EXPECT_EQ(Parser::parseFile(write("edge.cfg", bytes)).groupNames(), std::vector<std::string> { "A" });
}

TEST_F(FunctionGroupingFileTest, HugeFileIsRefusedBeforeReading)
{
    const std::string path = write("huge.cfg", "BEGIN_FUNCTION_GROUP A\nEND_FUNCTION_GROUP\n");
    fs::resize_file(path, Parser::maxFileSize + 1);
    const Parser parser = Parser::parseFile(path);
    EXPECT_TRUE(parser.groups.empty());
    EXPECT_EQ(parser.errorMessage,
        "File \"" + path + "\" is too large (" + std::to_string(Parser::maxFileSize + 1)
            + " bytes) for a function group definition file.");
}

} // namespace
