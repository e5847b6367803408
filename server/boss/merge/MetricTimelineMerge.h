#pragma once

// Merges of the workers' metric replies: timeline rows pixel by pixel
// (stored as runs of equal pixels), the reduced timeline built from the
// merged rows, and histogram bins.

#include "serialization/MetricMessages.h"

#include <cstdint>
#include <vector>

namespace Boss::Merge {

// Brings row into run form in place and returns its run lengths, which the
// caller stores as the row's "Positions". std::invalid_argument for more
// than 2^32 - 1 pixels.
std::vector<std::uint32_t> compressPixels(Ctp::MetricTimeline::Timeline& row);

// Run form for a row that is not in it yet.
void toRunForm(Ctp::MetricTimeline::Timeline& row);

// Folds source into target: rows of one side only move over, rows of both
// sides merge pixel by pixel (std::logic_error "Can't merge timelines of
// differing length!" when they cover different numbers of columns). The
// later previous sample and the earlier next sample win, a missing (NaN)
// one never does, so that the result does not depend on the order in
// which the workers answer. Properties are ANDed.
void merge(Stp::MetricTimeline::WorkerReply& target, Stp::MetricTimeline::WorkerReply&& source);

// std::logic_error unless every row covers exactly width columns: a reply
// that is expanded column by column must not decide the allocation.
void checkCoversWidth(const Stp::MetricTimeline::WorkerReply& reply, std::uint32_t width);

// The client's reply: every row in run form, the request moved in.
Ctp::MetricTimeline::ServerReply toServerReply(
    Stp::MetricTimeline::WorkerReply&& merged, Ctp::MetricTimeline::ClientRequest&& request);

// The reduced reply: each row's pixels reduced by the request's reduction,
// then run-length coded over equal neighbouring values.
Ctp::ReducedMetricTimeline::ServerReply reduceTimelines(
    Stp::MetricTimeline::WorkerReply&& merged, const Ctp::ReducedMetricTimeline::ClientRequest& request);

// Adds second's bins to first's (modulo 2^64); an empty side adds nothing.
// std::logic_error "All histograms to merge must have the same number of
// bins!" for two non-empty replies of different lengths.
void mergeHistograms(Stp::MetricHistogram::WorkerReply& first, Stp::MetricHistogram::WorkerReply&& second);

} // namespace Boss::Merge
