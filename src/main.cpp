#include "ApplicationRun.h"
#include "CommandLine.h"
#include "StartupRegistration.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

// Before main, as the threads and signals started later expect.
const bool startupObjectsRegistered = (registerStartupObjects(), true);

} // namespace

int main(int argc, char** argv)
{
    // Help and version are answered before any toolkit object, settings file
    // or server exists.
    const CommandLine options = CommandLine::parse(std::vector<std::string>(argv, argv + argc), std::cout);
    if (options.action != CommandLine::Action::Run)
        return 0;
    std::cout.flush();
    ApplicationRun run(argc, argv, options);
    return run.exec();
}
