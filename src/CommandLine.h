#pragma once

#include <iosfwd>
#include <string>
#include <vector>

// The program's options, read before any toolkit object exists. Help and
// version are answered here; trace arguments are collected later from the
// application object's argument list.
struct CommandLine {
    enum class Action { Run, PrintedHelp, PrintedVersion };

    Action action = Action::Run;
    bool presentation = false;
    bool noDBus = false;
    bool forceDBus = false;

    // Scans arguments (argv, the program name first). Each unknown "--"
    // option gets a notice on out; help and version are written to out and
    // end the scan.
    static CommandLine parse(const std::vector<std::string>& arguments, std::ostream& out);

    static std::string helpText();
    static std::string versionText();
};
