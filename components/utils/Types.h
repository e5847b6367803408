#pragma once

#include <cstdint>

// Identifier of a location (a process or a thread) of a trace.
using location_t = std::uint64_t;
