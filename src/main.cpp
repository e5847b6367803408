#include "ApplicationRun.h"
#include "CommandLine.h"

#include <iostream>
#include <string>
#include <vector>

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
