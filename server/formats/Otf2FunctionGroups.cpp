#include "formats/Otf2FunctionGroups.h"

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include "worker/names/FunctionGroupingParser.h"

#include <filesystem>
#include <memory>

std::string archiveDirectory(const std::string& traceFileName)
{
    const auto last = traceFileName.find_last_of("/\\");
    if (last == std::string::npos)
        return ".";
    std::size_t end = last;
    while (end > 0 && (traceFileName[end - 1] == '/' || traceFileName[end - 1] == '\\'))
        --end;
    if (end == 0)
        return traceFileName.substr(0, 1);
    return traceFileName.substr(0, end);
}

void loadFunctionGroupFiles(Otf2Data& data)
{
    UniFmt& store = *data.format;
    const std::string directory = archiveDirectory(store.traceFileName());
    for (const char* name : { "function-groups.cfg", "function-groups.def", "mesora.fgp" }) {
        const std::string path = directory + "/" + name;
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            continue;
        auto parser = std::make_shared<FunctionGroupingParser>(FunctionGroupingParser::parseFile(path));
        if (!parser->groups.empty()) {
            data.functionGroupMatcher
                = [parser](const std::string& function, const std::string& mangled, const std::string& sourceFile) {
                      return parser->matchGroup(function, mangled, sourceFile).value_or(std::string());
                  };
            return;
        }
        if (store.session().isMaster()) {
            data.messageStream << "Ignoring function group definitions because of error: " << parser->errorMessage;
            std::string text = std::move(data.messageStream).str();
            data.messageStream = std::ostringstream();
            store.recordWarning(UniFmt::PropertyIgnored, std::move(text), 1, 0.0);
        }
    }
}
