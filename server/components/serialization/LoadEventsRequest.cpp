#include "serialization/LoadEventsRequest.h"

ORVANE_DEFINE_MAP_HOOKS(Ctp::LoadEvents::ClientRequest)
