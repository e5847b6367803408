#pragma once

#include "boss/requests/RequestHandlerFactory.h"

namespace Boss {

// Adds every analysis request handler to registry.
void registerAnalysisRequests(RequestHandlerFactory::Registry& registry);

// The handlers of one source file each; most are StandardRequest
// instantiations that only that file sees.
void registerCollectiveRequests(RequestHandlerFactory::Registry& registry);
void registerCommunicationRequests(RequestHandlerFactory::Registry& registry);
void registerFunctionRequests(RequestHandlerFactory::Registry& registry);
void registerIoRequests(RequestHandlerFactory::Registry& registry);
void registerIoStateTimelineRequest(RequestHandlerFactory::Registry& registry);
void registerIoSummaryRequests(RequestHandlerFactory::Registry& registry);
void registerMessageTimelineRequest(RequestHandlerFactory::Registry& registry);
void registerMetricHistogramRequest(RequestHandlerFactory::Registry& registry);
void registerMetricTimelineRequests(RequestHandlerFactory::Registry& registry);
void registerStateQueryRequests(RequestHandlerFactory::Registry& registry);
void registerStateTimelineRequest(RequestHandlerFactory::Registry& registry);
void registerSummaryRequests(RequestHandlerFactory::Registry& registry);

} // namespace Boss
