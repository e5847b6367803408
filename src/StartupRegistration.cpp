#include "StartupRegistration.h"

#include "rpc/ExceptionRegistry.h"
#include "settings/LoadedTraceInfo.h"
#include "widgets/WidgetMetaTypes.h"

void registerStartupObjects()
{
    intercom::exceptionRegistry();
    registerWidgetMetaTypes();
    registerLoadedTraceInfoMetaTypes();
}
