#pragma once

// Reads the root of a signal tree out over a time range: into the bins of a
// value histogram, or into the pixels of a metric timeline.

#include "serialization/MetricTimelineMessages.h"

#include <cstdint>
#include <vector>

class Signal;

struct MetricHistogramBins {
    std::vector<std::uint64_t> bins;
    double minimum = 0.0;
    double maximum = 0.0;
};

// Counts the value of the event current at start and of every later event
// up to end (inclusive) into the bins; nothing for start after end.
// std::logic_error when a value in range finds no bin (no bins at all).
void accumulateHistogram(Signal& signal, MetricHistogramBins* histogram, double start, double end);

// pixelCount pixels over [start, end], one per pixel (no run-length form).
// withSampleDetails also fills the event statistics ("S0", "S1", "SS") and
// the samples next to the window.
Ctp::MetricTimeline::Timeline sampleTimeline(
    Signal& signal, std::uint32_t pixelCount, bool withSampleDetails, double start, double end);
