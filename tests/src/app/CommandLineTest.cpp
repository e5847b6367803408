#include "CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    CommandLine::Action action;
    bool presentation;
    bool noDBus;
    bool forceDBus;
    // What the scan writes; "<help>" and "<version>" stand for those texts.
    std::string output;
};

std::string expand(std::string text)
{
    for (const auto& [marker, replacement] : { std::pair { std::string("<help>"), CommandLine::helpText() },
             std::pair { std::string("<version>"), CommandLine::versionText() } }) {
        if (const auto at = text.find(marker); at != std::string::npos)
            text.replace(at, marker.size(), replacement);
    }
    return text;
}

class CommandLineScan : public ::testing::TestWithParam<CommandLineCase> { };

TEST_P(CommandLineScan, SetsFlagsAndWritesNotices)
{
    const CommandLineCase& row = GetParam();
    std::vector<std::string> arguments { "orvane" };
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    std::ostringstream out;
    const CommandLine options = CommandLine::parse(arguments, out);
    EXPECT_EQ(options.action, row.action);
    EXPECT_EQ(options.presentation, row.presentation);
    EXPECT_EQ(options.noDBus, row.noDBus);
    EXPECT_EQ(options.forceDBus, row.forceDBus);
    EXPECT_EQ(out.str(), expand(row.output));
}

using Action = CommandLine::Action;

INSTANTIATE_TEST_SUITE_P(Arguments, CommandLineScan,
    ::testing::Values(CommandLineCase { "none", {}, Action::Run, false, false, false, "" },
        CommandLineCase { "traceSingleDashAndUnknown", { "trace.otf2", "-x", "--foo" }, Action::Run, false, false,
            false, "\"--foo\": unknown option. continue\n" },
        CommandLineCase { "unknownThenHelp", { "--foo", "-h", "--bar" }, Action::PrintedHelp, false, false, false,
            "\"--foo\": unknown option. continue\n<help>" },
        CommandLineCase { "longHelp", { "--help" }, Action::PrintedHelp, false, false, false, "<help>" },
        CommandLineCase {
            "versionStopsTheScan", { "-v", "--foo", "-h" }, Action::PrintedVersion, false, false, false, "<version>" },
        CommandLineCase { "longVersionAfterTrace", { "a.otf2", "--version" }, Action::PrintedVersion, false, false,
            false, "<version>" },
        // Options match whole arguments only.
        CommandLineCase { "prefixesAreUnknown", { "--version=2", "--", "--HELP" }, Action::Run, false, false, false,
            "\"--version=2\": unknown option. continue\n\"--\": unknown option. continue\n"
            "\"--HELP\": unknown option. continue\n" },
        CommandLineCase { "noDBusThenDBus", { "--no-dbus", "--dbus" }, Action::Run, false, true, true, "" },
        CommandLineCase {
            "dbusThenNoDBus", { "--dbus", "--no-dbus", "--presentation" }, Action::Run, true, true, true, "" },
        CommandLineCase { "emptyArgumentIsNoOption", { "" }, Action::Run, false, false, false, "" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineTexts, HelpAndVersionReadAsTheUserSeesThem)
{
    EXPECT_EQ(CommandLine::helpText(),
        "orvane [options] [file ...]\n"
        "\n"
        "  file can be a local file or a remote url in the form host:port:path\n"
        "\n"
        "options:\n"
        " -h   --help                      prints out this message\n"
        "      --presentation              enable presentation mode\n"
        "      --no-dbus                   start without connecting to D-Bus session\n"
        "      --dbus                      start with D-Bus session even if the environment variable\n"
        "                                  DBUS_SESSION_BUS_ADDRESS is not set\n"
        " -v   --version                   output version information\n"
        "\n");
    const std::string version = CommandLine::versionText();
    EXPECT_EQ(version.substr(0, version.find('\n')), "Orvane 10.8.1 (aed5b855)");
    // The first line and a legal notice of three lines.
    EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 4);
}

} // namespace
