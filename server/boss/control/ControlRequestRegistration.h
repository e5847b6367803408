#pragma once

#include "boss/requests/RequestHandlerFactory.h"

namespace Boss {

// Adds the session control handlers (open, load, status, abort, cancel,
// close, capabilities, context) to registry.
void registerControlRequests(RequestHandlerFactory::Registry& registry);

} // namespace Boss
