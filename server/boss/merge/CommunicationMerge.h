#pragma once

// The boss's half of the message summary (384), the communication matrix
// (386) and the message summary timeline (387): the folds of the workers'
// replies and the client replies built from them.

#include "serialization/CommunicationMessages.h"

#include <cstdint>

namespace Boss::Merge {

// Key by key; the accumulated request stays.
void mergeMessageSummaryReplies(
    Ctp::MessageSummary::ServerReply& target, const Ctp::MessageSummary::ServerReply& source);
void mergeCommunicationMatrixReplies(
    Ctp::CommunicationMatrix::ServerReply& target, const Ctp::CommunicationMatrix::ServerReply& source);
// Bin by bin; std::invalid_argument "Trying to merge timelines with
// differing length!" when both sides have bins and their numbers differ.
void mergeMessageSummaryTimelineReplies(
    Stp::MessageSummaryTimeline::WorkerReply& target, const Stp::MessageSummaryTimeline::WorkerReply& source);

// Where the keys folded away by the key limit are summed up.
inline constexpr std::uint64_t sizeRemainderKey = 18446744073709551516ull;
inline constexpr std::int32_t idRemainderKey = -100;

// The client reply: per grouping the keys limited to "MaxNumberOfKeys" (the
// rest folded under the remainder keys), every entry reduced to the figure
// of "Metric", and the handler's request. std::invalid_argument "Unknown sum
// mode!" for a metric outside 0 to 3.
Ctp::MessageSummaryTimeline::ServerReply finalizeMessageSummaryTimeline(
    Stp::MessageSummaryTimeline::WorkerReply&& merged, const Ctp::MessageSummaryTimeline::ClientRequest& request);

} // namespace Boss::Merge
