#include "shared/ContextTrees.h"

#include "query/context/ContextData.h"
#include "shared/LocationTree.h"

void buildContextTrees(ContextData& context)
{
    context.softwareTree = createSoftwareTree(context);
    context.hardwareTree = createHardwareTree(context);
}
