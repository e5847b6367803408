#pragma once

// Merges of single elements of worker replies: two workers' definitions of
// one attribute, the event counts of two contexts and two workers' values
// of one metric pixel.

#include "serialization/MetricPixel.h"
#include "serialization/TraceContext.h"

namespace Boss::Merge {

// Combines source into target field by field; an empty name or description
// and the type -1 mean "not known on that side", the record kinds in
// "Source" are united. A real contradiction throws std::invalid_argument
// naming both values; the fields before the contradicting one stay merged.
void merge(Ctp::Context::Attribute& target, Ctp::Context::Attribute& source);

// Adds the per-kind counts of other; "TotalInTrace" is the whole trace's on
// every side and keeps target's value, unless that is 0 (not known yet).
// Counts wrap modulo 2^64.
void add(Ctp::Context::EventCounts& target, const Ctp::Context::EventCounts& other);

// Combines the other worker's statistics of the same pixel into target.
// The interval extremes keep the location sets where they occur (united on
// a tie); a comparison with a NaN keeps target's value and set.
void merge(Ctp::MetricTimeline::Pixel& target, const Ctp::MetricTimeline::Pixel& source);

} // namespace Boss::Merge
