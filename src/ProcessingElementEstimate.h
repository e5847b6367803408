#pragma once

#include <cstdint>

// How many threads of memory-synchronising work this machine runs side by
// side without slowing each other down: a power of two between 1 and
// maxThreads (1 when maxThreads is below 2). Each thread count tried costs at
// least 0.75 s. Verbose mode reports progress on standard output.
std::uint32_t estimateProcessingElements(std::uint32_t maxThreads, bool verbose);

namespace processingElements {

// One measurement's verdict on b threads: the single-thread time over the
// per-thread share of the parallel time (both in ms), between 1 and b; 1 when
// the parallel time is not positive.
double contribution(double singleMs, double parallelMs, std::uint32_t threads);

// The power of two nearest to estimate (the upper one on a tie); estimate >= 1.
std::uint32_t nearestPowerOfTwo(double estimate);

} // namespace processingElements
