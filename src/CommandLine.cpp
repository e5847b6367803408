#include "CommandLine.h"

#include "utils/ProcessEnvironment.h"

#include <ostream>

namespace {

// The revision of the sources this release was built from.
constexpr const char* sourceRevision = "aed5b855";

} // namespace

CommandLine CommandLine::parse(const std::vector<std::string>& arguments, std::ostream& out)
{
    CommandLine options;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "-h" || argument == "--help") {
            out << helpText();
            options.action = Action::PrintedHelp;
            return options;
        }
        if (argument == "-v" || argument == "--version") {
            out << versionText();
            options.action = Action::PrintedVersion;
            return options;
        }
        if (argument == "--presentation")
            options.presentation = true;
        else if (argument == "--no-dbus")
            options.noDBus = true;
        else if (argument == "--dbus")
            options.forceDBus = true;
        else if (argument.starts_with("--"))
            out << '"' << argument << "\": unknown option. continue\n";
        // Traces and other single-dash arguments are no options.
    }
    return options;
}

std::string CommandLine::helpText()
{
    return "orvane [options] [file ...]\n"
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
           "\n";
}

std::string CommandLine::versionText()
{
    return "Orvane " + std::string(utils::programVersion()) + " (" + sourceRevision + ")\n"
        + "Copyright (C) the Orvane developers.\n"
          "This is free software; see the sources for copying conditions. There is NO\n"
          "warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n";
}
