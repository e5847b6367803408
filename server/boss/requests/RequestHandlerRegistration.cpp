#include "boss/requests/RequestHandlerRegistration.h"

#include "boss/analysis/AnalysisRequestRegistration.h"
#include "boss/control/ControlRequestRegistration.h"
#include "boss/files/FileRequestRegistration.h"
#include "boss/service/ShutdownRequest.h"

namespace Boss {

void registerRequestHandlers(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<ShutdownRequest>(registry, Ctp::SHUTDOWN);
    registerControlRequests(registry);
    registerFileRequests(registry);
    registerAnalysisRequests(registry);
}

} // namespace Boss
