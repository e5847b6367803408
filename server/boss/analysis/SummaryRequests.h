#pragma once

// What the boss refuses in the summary requests (355, 356, 357) before any
// worker is called: every refusal is a Ctp::Error (InvalidArgument) that
// the client gets as its one reply.

#include "serialization/StateMessages.h"

#include <cstdint>

namespace Boss::Analysis {

// The clustering costs rounds × locations × clusters × states: the client
// chooses the last two, so both are bounded.
inline constexpr std::uint32_t maxLocationGroupCount = 64;
inline constexpr std::uint32_t maxNumberOfStates = 32;
// Ranges of a state summary request's custom grouping; every bin of a
// summary timeline indexes them anew, so bins times ranges are bounded too.
inline constexpr std::uint64_t maxGroupingRanges = 65'536;
inline constexpr std::uint64_t maxSummaryTimelineCells = std::uint64_t { 1 } << 26;

// A window that is not finite or ends before it starts.
void checkSummaryWindow(double startTime, double stopTime);
// The window and the size of the custom grouping.
void checkStateSummaryRequest(const Ctp::StateSummary::ClientRequest& request);

void checkIdleSummaryRequest(const Ctp::IdleSummary::ClientRequest& request);
void checkLocationStateSummaryRequest(const Ctp::LocationStateSummary::ClientRequest& request);
void checkSummaryTimelineRequest(const Ctp::SummaryTimeline::ClientRequest& request);

} // namespace Boss::Analysis
