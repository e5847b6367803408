#include "shared/ContextTrees.h"

#include "query/context/ContextData.h"
#include "shared/IOTree.h"
#include "shared/LocationTree.h"

#include <memory>

void buildContextTrees(ContextData& context)
{
    auto handles = std::make_shared<IOTree>();
    handles->createHandleTree(context);
    context.ioHandleTree = std::move(handles);
    auto files = std::make_shared<IOTree>();
    files->createFileTree(context);
    context.ioFileTree = std::move(files);
    context.softwareTree = createSoftwareTree(context);
    context.hardwareTree = createHardwareTree(context);
}
