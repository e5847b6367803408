#include "utils/ShellQuote.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace {

TEST(ShellQuote, SingleQuoteStyle)
{
    EXPECT_EQ(utils::shellQuote("abc", false), "abc");
    EXPECT_EQ(utils::shellQuote("A-z_0/9.,", false), "A-z_0/9.,");
    EXPECT_EQ(utils::shellQuote("", false), "''");
    EXPECT_EQ(utils::shellQuote("a b", false), "'a b'");
    EXPECT_EQ(utils::shellQuote("it's", false), "'it'\\''s'");
    EXPECT_EQ(utils::shellQuote("'x'", false), "\\''x'\\'");
    EXPECT_EQ(utils::shellQuote("$HOME", false), "'$HOME'");
}

TEST(ShellQuote, DoubleQuoteStyle)
{
    EXPECT_EQ(utils::shellQuote("abc", true), "abc");
    EXPECT_EQ(utils::shellQuote("", true), "\"\"");
    EXPECT_EQ(utils::shellQuote("x\"y", true), "\"x\\\"y\"");
    EXPECT_EQ(utils::shellQuote("\"ab", true), "\\\"\"ab\"");
    EXPECT_EQ(utils::shellQuote("a b", true), "\"a b\"");
}

TEST(ShellQuote, DoubleQuoteStyleLeavesOnlyVariableReferencesLive)
{
    const std::vector<std::pair<std::string, std::string>> cases {
        { "$HOME/x y", "\"$HOME/x y\"" },
        { "${HOME}_x", "\"${HOME}_x\"" },
        { "a`id`", "\"a\\`id\\`\"" },
        { "$(id)", "\"\\$(id)\"" },
        { "${x:-$(id)}", "\"\\${x:-\\$(id)}\"" },
        { "${HOME", "\"\\${HOME\"" },
        { "$1 $$ $?", "\"\\$1 \\$\\$ \\$?\"" },
        { "a$", "\"a\\$\"" },
        { "back\\slash", "\"back\\\\slash\"" },
        { "end\\", "\"end\\\\\"" },
    };
    for (const auto& [argument, expected] : cases)
        EXPECT_EQ(utils::shellQuote(argument, true), expected) << argument;
}

TEST(ShellQuote, SeparatorsBetweenWords)
{
    std::stringstream line;
    utils::appendShellArgument(line, "ssh", false);
    EXPECT_EQ(line.str(), "ssh");
    utils::appendShellArguments(line, { "-p", "a b", "" }, false);
    EXPECT_EQ(line.str(), "ssh -p 'a b' ''");
    line << "\n";
    utils::appendShellArgument(line, "next", true);
    EXPECT_EQ(line.str(), "ssh -p 'a b' ''\nnext");

    std::stringstream prefilled("cmd");
    utils::appendShellArgument(prefilled, "x", false);
    EXPECT_EQ(prefilled.str(), "cmd x");
}

// What a POSIX shell makes of a quoted word.
std::string shellEcho(const std::string& quotedWord)
{
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ORVANE_QUOTE_TEST", "value with blanks");
    shell.setProcessEnvironment(environment);
    shell.start("/bin/sh", { "-c", QString::fromStdString("printf %s " + quotedWord) });
    if (!shell.waitForFinished(30000))
        return "<shell did not finish>";
    return shell.readAllStandardOutput().toStdString();
}

TEST(ShellQuote, ShellReadsBackTheWord)
{
    const std::vector<std::string> words {
        "plain",
        "a b",
        "it's",
        "''",
        "\"",
        "\"lead",
        "tail\"",
        "$(echo injected)",
        "`id`",
        "back\\slash",
        "end\\",
        "\\",
        "$",
        "$1",
        "${x:-y}",
        "semi;colon|pipe&amp",
        "new\nline",
        "*?[a]",
        "tab\tx",
        "-n",
    };
    for (const bool doubleQuote : { false, true })
        for (const std::string& word : words)
            EXPECT_EQ(shellEcho(utils::shellQuote(word, doubleQuote)), word)
                << "word '" << word << "' double " << doubleQuote;
}

TEST(ShellQuote, ShellExpandsVariablesInDoubleQuoteStyleOnly)
{
    EXPECT_EQ(shellEcho(utils::shellQuote("$ORVANE_QUOTE_TEST/x", true)), "value with blanks/x");
    EXPECT_EQ(shellEcho(utils::shellQuote("${ORVANE_QUOTE_TEST}_x", true)), "value with blanks_x");
    EXPECT_EQ(shellEcho(utils::shellQuote("$ORVANE_QUOTE_TEST/x", false)), "$ORVANE_QUOTE_TEST/x");
}

} // namespace
