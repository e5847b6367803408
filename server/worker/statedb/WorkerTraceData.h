#pragma once

#include "worker/statedb/AttributeDefinitions.h"
#include "worker/statedb/LocationTable.h"

#include <limits>

// What the state database reads of a worker's trace: its locations, its
// attribute definitions and its time range.
struct WorkerTraceData {
    LocationTable locations;
    AttributeDefinitions attributes;
    // Until the reader sets the range, no event time is raised.
    double startTime = -std::numeric_limits<double>::infinity();
    double endTime = std::numeric_limits<double>::infinity();
};
