#include "boss/control/ControlRequestRegistration.h"

#include "boss/control/AbortLoadRequest.h"
#include "boss/control/CancelRequest.h"
#include "boss/control/CapabilityRequest.h"
#include "boss/control/CloseTraceRequest.h"
#include "boss/control/ContextRequest.h"
#include "boss/control/LoadEventsRequest.h"
#include "boss/control/OpenTraceRequest.h"
#include "boss/control/StatusRequest.h"

namespace Boss {

void registerControlRequests(RequestHandlerFactory::Registry& registry)
{
    RequestHandlerFactory::add<OpenTraceRequest>(registry, Ctp::OPEN_TRACE);
    RequestHandlerFactory::add<LoadEventsRequest>(registry, Ctp::LOAD_EVENTS);
    RequestHandlerFactory::add<StatusRequest>(registry, Ctp::STATUS);
    RequestHandlerFactory::add<CapabilityRequest>(registry, Ctp::GET_CAPABILITIES);
    RequestHandlerFactory::add<AbortLoadRequest>(registry, Ctp::ABORT_LOAD);
    RequestHandlerFactory::add<CloseTraceRequest>(registry, Ctp::CLOSE_TRACE);
    RequestHandlerFactory::add<CancelRequest>(registry, Ctp::CANCEL);
    RequestHandlerFactory::add<ContextRequest>(registry, Ctp::GET_CONTEXT);
}

} // namespace Boss
