#pragma once

// The boss's half of the summary commands: the folds of the workers'
// replies of the idle summary (355), the location state summary (356) and
// the summary timeline (357), and the finishing steps that turn the merged
// replies into the client's: the clustering of the location profiles and
// the ranking that folds the least important keys of a summary timeline.

#include "serialization/StateMessages.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace Boss::Merge {

// ----------------------------------------------------------- idle summary

// Takes over source's entries; a key present in both marks target
// conflicting and empties it for good: no double-counted stream reaches the
// client.
void mergeIdleSummary(Stp::IdleSummary::WorkerReply& target, const Stp::IdleSummary::WorkerReply& source);

// The client's reply: the handler's request and the merged maps.
Ctp::IdleSummary::ServerReply idleServerReply(
    Stp::IdleSummary::WorkerReply&& merged, const Ctp::IdleSummary::ClientRequest& request);

// ------------------------------------------------- location state summary

using Ctp::LocationStateSummary::Cluster;

// Appends source's clusters to target's, in order.
void mergeLocationStateSummary(
    Ctp::LocationStateSummary::ServerReply& target, Ctp::LocationStateSummary::ServerReply&& source);

// Whether some cluster stands for more than one location.
bool isClustered(const Ctp::LocationStateSummary::ServerReply& reply);

// Adds cluster b into a; a location that lacks a state counts 0 for it.
void mergeCluster(Cluster& a, const Cluster& b);

// The squared distance of the two clusters' means over the dimensions; a
// state a cluster lacks has mean 0.
double summaryDistance(const std::vector<std::int32_t>& dimensions, const Cluster& a, const Cluster& b);

// The index of the cluster closest to target, the lower on ties.
// std::invalid_argument "Cannot find closest element in empty list!".
std::uint64_t findClosestSummary(
    const std::vector<std::int32_t>& dimensions, const std::vector<Cluster>& clusters, const Cluster& target);

// Keeps the maxStates states of the largest total sum in every cluster and
// folds the rest of each into state -3; returns the kept states, largest
// total first (equal totals by ascending id).
std::vector<std::int32_t> reduceToTopStates(std::vector<Cluster>& clusters, std::uint32_t maxStates);

// The client's reply: the request, and the per-location clusters reduced
// to the top states and grouped by k-means into at most
// MaxLocationGroupCount clusters, split towards MinLocationGroupCount.
// Bounded by 16 assignment rounds; std::logic_error or
// std::invalid_argument when the splitting cannot go on.
Ctp::LocationStateSummary::ServerReply finalizeLocationStateSummary(
    Ctp::LocationStateSummary::ServerReply&& merged, Ctp::LocationStateSummary::ClientRequest request);

// ------------------------------------------------------- summary timeline

using SummaryTimelineBin = std::unordered_map<std::int32_t, Ctp::StateStatistics>;

// Adds source's timeline bin by bin into target's; an empty timeline on
// either side takes the other. std::invalid_argument "Trying to merge
// timelines with differing length!".
void mergeSummaryTimeline(Ctp::SummaryTimeline::ServerReply& target, Ctp::SummaryTimeline::ServerReply&& source);

// The figure the sum mode names. std::invalid_argument "Unknown sum mode!".
double sumModeValue(Ctp::SumMode mode, const Ctp::StateStatistics& statistics);

// Keeps the keys whose run of equal scores starts within the first
// maximum + 1 ranks and scores at least a thousandth of the top score;
// folds the others of each bin into remainderKey. Once ranked, every bin
// gets a remainder entry (unless it holds remainderKey already).
// A default Statistics is the neutral value; combine adds one into another.
// A score that is not a number ranks as 0.
template <typename Key, typename Statistics>
void limitTimelineKeys(std::vector<std::unordered_map<Key, Statistics>>& timeline, std::uint32_t maximum,
    const std::function<double(const Statistics&)>& score, Key remainderKey,
    const std::function<void(Statistics&, const Statistics&)>& combine)
{
    std::map<Key, Statistics> totals;
    for (const auto& bin : timeline) {
        for (const auto& [key, statistics] : bin)
            combine(totals[key], statistics);
    }
    if (totals.size() <= maximum)
        return;
    // Descending score; equal scores keep their (ascending key) order.
    std::multimap<double, Key, std::greater<double>> ranking;
    double largest = 0.0;
    for (const auto& [key, total] : totals) {
        double s = score(total);
        if (std::isnan(s))
            s = 0.0;
        ranking.emplace(s, key);
        if (s > largest)
            largest = s;
    }
    const double threshold = largest / 1000.0;
    std::set<Key> folded;
    std::uint64_t position = 0;
    bool cut = false;
    for (auto run = ranking.begin(); run != ranking.end();) {
        const double s = run->first;
        auto next = run;
        std::uint64_t length = 0;
        while (next != ranking.end() && next->first == s) {
            ++next;
            ++length;
        }
        if (!cut && (threshold > s || position >= std::uint64_t { maximum } + 1))
            cut = true;
        if (cut) {
            for (auto k = run; k != next; ++k)
                folded.insert(k->second);
        }
        position += length;
        run = next;
    }
    for (auto& bin : timeline) {
        Statistics remainder {};
        for (const Key& key : folded) {
            const auto found = bin.find(key);
            if (found == bin.end())
                continue;
            combine(remainder, found->second);
            bin.erase(found);
        }
        bin.try_emplace(remainderKey, remainder);
    }
}

// Field by field.
void addStatistics(Ctp::StateStatistics& target, const Ctp::StateStatistics& source);

// The client's reply: regrouped by FunctionGrouping (unlisted ids under
// -1), limited to MaxNumberOfFunctions keys with remainder -2, and the
// handler's request.
Ctp::SummaryTimeline::ServerReply finalizeSummaryTimeline(
    Ctp::SummaryTimeline::ServerReply&& merged, Ctp::SummaryTimeline::ClientRequest request);

} // namespace Boss::Merge
