#include "boss/analysis/AnalysisRequestRegistration.h"

namespace Boss {

void registerAnalysisRequests(RequestHandlerFactory::Registry& registry)
{
    registerFunctionRequests(registry);
    registerStateQueryRequests(registry);
    registerStateTimelineRequest(registry);
    registerSummaryRequests(registry);
    registerCommunicationRequests(registry);
    registerMessageTimelineRequest(registry);
    registerCollectiveRequests(registry);
    registerIoSummaryRequests(registry);
    registerIoRequests(registry);
    registerIoStateTimelineRequest(registry);
    registerMetricHistogramRequest(registry);
    registerMetricTimelineRequests(registry);
}

} // namespace Boss
