#pragma once

#include "boss/requests/RequestHandlerFactory.h"

namespace Boss {

// Adds the handlers of the server's file system commands and of thumbnails
// to registry.
void registerFileRequests(RequestHandlerFactory::Registry& registry);

} // namespace Boss
