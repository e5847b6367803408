#pragma once

// What the boss refuses in a timeline request before any worker is called,
// beyond the limits the workers share (worker/queries/QueryLimits.h and the
// timeline limits of worker/queries/GroupTimelines.h): every refusal is a
// Ctp::Error (InvalidArgument) that the client gets as its one reply.

#include "serialization/CommonRecords.h"

#include <cstdint>

namespace Boss::Analysis {

// Rows times pixels of a per-pixel timeline: what one reply may hold.
inline constexpr std::uint64_t maxPixelCells = std::uint64_t { 1 } << 24;

// A window whose stop lies before its start.
void checkWindowOrder(const Ctp::BaseHierarchicTimeline::TimelineRequest& timeline);

// More rows times pixels than maxPixelCells.
void checkPixelCells(const Ctp::BaseHierarchicTimeline::TimelineRequest& timeline);

} // namespace Boss::Analysis
