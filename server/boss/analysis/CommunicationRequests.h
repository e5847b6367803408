#pragma once

// What the boss refuses in the message summary (384), the communication
// matrix (386) and the message summary timeline (387) before any worker is
// called: every refusal is a Ctp::Error (InvalidArgument) that the client
// gets as its one reply.

#include "serialization/CommunicationMessages.h"

#include <cstdint>

namespace Boss::Analysis {

// Rows and columns of a communication matrix, and the cells they span: a
// worker fills every cell whose groups hold a sender and a receiver.
inline constexpr std::uint64_t maxMatrixGroups = 65'536;
inline constexpr std::uint64_t maxMatrixCells = std::uint64_t { 1 } << 22;

// Non-finite windows; an inverted one is answered empty by the workers.
void checkMessageSummaryRequest(const Ctp::MessageSummary::ClientRequest& request);
void checkCommunicationMatrixRequest(const Ctp::CommunicationMatrix::ClientRequest& request);
// Also a width beyond the query limit and a metric outside 0 to 3
// ("Unknown sum mode!").
void checkMessageSummaryTimelineRequest(const Ctp::MessageSummaryTimeline::ClientRequest& request);

} // namespace Boss::Analysis
