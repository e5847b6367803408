#pragma once

#include "CommandLine.h"

#include <QStringList>

// The program from its command line to its exit code, once help and version
// are answered: the process set-up, the internal server, the event loop and
// the way out in reverse order.
class ApplicationRun {
public:
    ApplicationRun(int& argc, char** argv, const CommandLine& options);

    // Runs the program; the event loop's exit code.
    int exec();

    // The arguments that name traces: every argument after the program's
    // name that does not begin with "-" (an empty one included).
    static QStringList traceArguments(const QStringList& arguments);

private:
    int& m_argc;
    char** m_argv;
    CommandLine m_options;
};
