#pragma once

#include "boss/requests/RequestHandlerFactory.h"

namespace Boss {

// Adds the handler of every command the server serves to registry, area by
// area. The factory fills its process-wide table with it on first use.
// std::logic_error when two handlers claim one command.
void registerRequestHandlers(RequestHandlerFactory::Registry& registry);

} // namespace Boss
