#include "boss/merge/SummaryMerge.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Boss::Merge {

// ----------------------------------------------------------- idle summary

void mergeIdleSummary(Stp::IdleSummary::WorkerReply& target, const Stp::IdleSummary::WorkerReply& source)
{
    if (target.conflicting)
        return;
    for (const auto& [key, times] : source.idleSummaries) {
        if (!target.idleSummaries.try_emplace(key, times).second) {
            target.conflicting = true;
            break;
        }
    }
    if (!target.conflicting) {
        for (const auto& [locations, key] : source.locationGroupGpuStreamIds) {
            if (!target.locationGroupGpuStreamIds.try_emplace(locations, key).second) {
                target.conflicting = true;
                break;
            }
        }
    }
    if (target.conflicting) {
        target.idleSummaries.clear();
        target.locationGroupGpuStreamIds.clear();
    }
}

Ctp::IdleSummary::ServerReply idleServerReply(
    Stp::IdleSummary::WorkerReply&& merged, const Ctp::IdleSummary::ClientRequest& request)
{
    Ctp::IdleSummary::ServerReply reply;
    reply.request = request;
    reply.idleSummaries = std::move(merged.idleSummaries);
    reply.locationGroupGpuStreamIds = std::move(merged.locationGroupGpuStreamIds);
    return reply;
}

// ------------------------------------------------- location state summary

namespace {

constexpr std::int32_t otherStates = -3;

double meanOf(const Cluster& cluster, std::int32_t state)
{
    const auto found = cluster.stateSummary.find(state);
    if (found == cluster.stateSummary.end())
        return 0.0;
    return found->second.sum / static_cast<double>(found->second.count);
}

// Counts `locations` zero values into the entry.
void addZeros(Ctp::ValueStatistics& entry, std::uint64_t locations)
{
    if (locations == 0)
        return;
    entry.minimum = std::min(entry.minimum, 0.0);
    entry.maximum = std::max(entry.maximum, 0.0);
    entry.count += locations;
}

// Per cluster of the centre list: its members (inputs in input order) and
// the ends of its widest spread.
struct ClusterInfo {
    std::vector<std::size_t> members;
    std::size_t farthestFromCentre = 0;
    std::size_t farthestFromThat = 0;
    double diameter = 0.0;
};

// The member farthest from reference; the first on ties.
template <typename Distance> std::size_t farthestMember(const std::vector<std::size_t>& members, Distance distance)
{
    if (members.empty())
        throw std::invalid_argument("Cannot find closest element in empty list!");
    std::size_t best = members.front();
    double bestDistance = distance(best);
    for (std::size_t k = 1; k < members.size(); ++k) {
        const double d = distance(members[k]);
        if (d > bestDistance) {
            best = members[k];
            bestDistance = d;
        }
    }
    return best;
}

// Row k holds the means of clusters[k] over the dimensions.
std::vector<double> meansOf(const std::vector<Cluster>& clusters, const std::vector<std::int32_t>& dimensions)
{
    std::vector<double> means;
    means.reserve(clusters.size() * dimensions.size());
    for (const Cluster& cluster : clusters) {
        for (const std::int32_t state : dimensions)
            means.push_back(meanOf(cluster, state));
    }
    return means;
}

// findClosestSummary over precomputed means: the same sums in the same
// order, so the same choice.
std::uint64_t closestCentre(
    const std::vector<double>& inputMeans, std::size_t input, const std::vector<double>& centreMeans, std::size_t width)
{
    const std::size_t centres = width == 0 ? 0 : centreMeans.size() / width;
    if (centres <= 1)
        return 0;
    const auto distance = [&](std::size_t centre) {
        double sum = 0.0;
        for (std::size_t k = 0; k < width; ++k) {
            const double d = centreMeans[centre * width + k] - inputMeans[input * width + k];
            sum += d * d;
        }
        return sum;
    };
    std::uint64_t best = 0;
    double bestDistance = distance(0);
    for (std::size_t c = 1; c < centres; ++c) {
        const double d = distance(c);
        if (bestDistance > d) {
            best = c;
            bestDistance = d;
        }
    }
    return best;
}

} // namespace

void mergeLocationStateSummary(
    Ctp::LocationStateSummary::ServerReply& target, Ctp::LocationStateSummary::ServerReply&& source)
{
    target.clusters.reserve(target.clusters.size() + source.clusters.size());
    for (Cluster& cluster : source.clusters)
        target.clusters.push_back(std::move(cluster));
    source.clusters.clear();
}

bool isClustered(const Ctp::LocationStateSummary::ServerReply& reply)
{
    return std::any_of(reply.clusters.begin(), reply.clusters.end(),
        [](const Cluster& cluster) { return cluster.locations.size() > 1; });
}

void mergeCluster(Cluster& a, const Cluster& b)
{
    if (b.locations.isEmpty())
        return;
    const std::uint64_t countA = a.locations.size();
    const std::uint64_t countB = b.locations.size();
    for (auto& [state, entry] : a.stateSummary) {
        if (b.stateSummary.count(state) == 0)
            addZeros(entry, countB);
    }
    for (const auto& [state, entry] : b.stateSummary) {
        const auto [found, inserted] = a.stateSummary.try_emplace(state, entry);
        Ctp::ValueStatistics& target = found->second;
        if (inserted) {
            addZeros(target, countA);
            continue;
        }
        target.minimum = std::min(target.minimum, entry.minimum);
        target.maximum = std::max(target.maximum, entry.maximum);
        target.sum += entry.sum;
        target.count += entry.count;
    }
    a.locations.insert(b.locations);
}

double summaryDistance(const std::vector<std::int32_t>& dimensions, const Cluster& a, const Cluster& b)
{
    double distance = 0.0;
    for (const std::int32_t state : dimensions) {
        const double d = meanOf(a, state) - meanOf(b, state);
        distance += d * d;
    }
    return distance;
}

std::uint64_t findClosestSummary(
    const std::vector<std::int32_t>& dimensions, const std::vector<Cluster>& clusters, const Cluster& target)
{
    if (clusters.empty())
        throw std::invalid_argument("Cannot find closest element in empty list!");
    std::uint64_t best = 0;
    if (clusters.size() == 1)
        return best;
    double bestDistance = summaryDistance(dimensions, clusters[0], target);
    for (std::size_t k = 1; k < clusters.size(); ++k) {
        const double d = summaryDistance(dimensions, clusters[k], target);
        if (bestDistance > d) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

std::vector<std::int32_t> reduceToTopStates(std::vector<Cluster>& clusters, std::uint32_t maxStates)
{
    Cluster total;
    for (const Cluster& cluster : clusters)
        mergeCluster(total, cluster);
    std::vector<std::pair<double, std::int32_t>> totals;
    totals.reserve(total.stateSummary.size());
    for (const auto& [state, entry] : total.stateSummary)
        totals.emplace_back(entry.sum, state);
    // Largest total first; equal totals by ascending id, so that every split
    // of the trace keeps the same states.
    std::sort(totals.begin(), totals.end(),
        [](const auto& a, const auto& b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    std::vector<std::int32_t> dimensions;
    dimensions.reserve(totals.size());
    for (const auto& [sum, state] : totals)
        dimensions.push_back(state);
    if (dimensions.size() <= maxStates)
        return dimensions;
    dimensions.resize(maxStates);

    for (Cluster& cluster : clusters) {
        std::unordered_map<std::int32_t, Ctp::ValueStatistics> kept;
        for (const std::int32_t state : dimensions) {
            const auto found = cluster.stateSummary.find(state);
            if (found != cluster.stateSummary.end()) {
                kept.emplace(state, found->second);
                cluster.stateSummary.erase(found);
            }
        }
        double rest = 0.0;
        for (const auto& [state, entry] : cluster.stateSummary)
            rest += entry.sum / static_cast<double>(entry.count);
        kept[otherStates] = Ctp::ValueStatistics { rest, rest, rest, 1 };
        cluster.stateSummary = std::move(kept);
    }
    return dimensions;
}

Ctp::LocationStateSummary::ServerReply finalizeLocationStateSummary(
    Ctp::LocationStateSummary::ServerReply&& merged, Ctp::LocationStateSummary::ClientRequest request)
{
    Ctp::LocationStateSummary::ServerReply reply = std::move(merged);
    reply.request = std::move(request);
    const std::uint32_t maxGroups = reply.request.maxLocationGroupCount;
    const std::uint32_t minGroups = reply.request.minLocationGroupCount;
    if (maxGroups == 0) {
        reply.clusters.clear();
        return reply;
    }
    // By first location: the workers' order of answering decides neither
    // the order of the clusters nor the initial centres.
    std::stable_sort(reply.clusters.begin(), reply.clusters.end(), [](const Cluster& a, const Cluster& b) {
        return !b.locations.isEmpty() && (a.locations.isEmpty() || a.locations.first() < b.locations.first());
    });
    const std::vector<std::int32_t> dimensions = reduceToTopStates(reply.clusters, reply.request.maxNumberOfStates);
    const std::vector<Cluster>& inputs = reply.clusters;
    const std::size_t n = inputs.size();
    if (maxGroups >= n)
        return reply;

    // The means of every input, computed once: a round then costs one pass
    // over the dimensions per input and centre.
    const std::vector<double> inputMeans = meansOf(inputs, dimensions);
    std::vector<Cluster> centres(inputs.begin(), inputs.begin() + maxGroups);
    std::vector<std::uint64_t> assignment;
    constexpr int maxRounds = 16;
    for (int round = 0; round < maxRounds; ++round) {
        const std::vector<double> centreMeans = meansOf(centres, dimensions);
        std::vector<std::uint64_t> next;
        next.reserve(n);
        for (std::size_t i = 0; i < n; ++i)
            next.push_back(closestCentre(inputMeans, i, centreMeans, dimensions.size()));
        if (next == assignment)
            break;
        assignment = std::move(next);
        if (assignment.size() != n)
            throw std::invalid_argument("There must be exactly one assignment for each input.");
        std::vector<Cluster> rebuilt;
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t index = assignment[i];
            if (rebuilt.size() <= index)
                rebuilt.resize(index + 1);
            mergeCluster(rebuilt[index], inputs[i]);
        }
        centres = std::move(rebuilt);
    }

    if (minGroups <= maxGroups) {
        std::map<std::size_t, ClusterInfo> infos;
        for (std::size_t i = 0; i < n; ++i)
            infos[assignment[i]].members.push_back(i);
        if (infos.empty())
            throw std::logic_error("There should be at least one non-empty cluster at this point!");
        while (infos.size() < minGroups) {
            for (std::size_t j = 0; j < centres.size(); ++j) {
                const auto found = infos.find(j);
                if (found == infos.end()) {
                    if (!centres[j].locations.isEmpty())
                        throw std::logic_error("Did not find cluster info even though this cluster is not empty!");
                    continue;
                }
                ClusterInfo& info = found->second;
                info.farthestFromCentre = farthestMember(
                    info.members, [&](std::size_t m) { return summaryDistance(dimensions, inputs[m], centres[j]); });
                info.farthestFromThat = farthestMember(info.members, [&](std::size_t m) {
                    return summaryDistance(dimensions, inputs[m], inputs[info.farthestFromCentre]);
                });
                info.diameter
                    = summaryDistance(dimensions, inputs[info.farthestFromCentre], inputs[info.farthestFromThat]);
            }
            auto widest = infos.begin();
            for (auto it = infos.begin(); it != infos.end(); ++it) {
                if (it->second.diameter > widest->second.diameter)
                    widest = it;
            }
            const std::size_t s = widest->first;
            const auto empty
                = std::find_if(centres.begin(), centres.end(), [](const Cluster& c) { return c.locations.isEmpty(); });
            if (empty == centres.end())
                throw std::logic_error("There should be empty clusters at this point!");
            const std::size_t e = static_cast<std::size_t>(empty - centres.begin());
            if (!infos.try_emplace(e).second)
                throw std::logic_error("Cluster is empty according to locations but not according to assignments!");
            ClusterInfo& split = infos.at(s);
            const std::vector<std::size_t> members = std::move(split.members);
            const std::size_t first = split.farthestFromCentre;
            const std::size_t second = split.farthestFromThat;
            split = ClusterInfo {};
            centres[s] = Cluster {};
            centres[e] = Cluster {};
            for (const std::size_t x : members) {
                bool toFirst = false;
                if (x == first)
                    toFirst = true;
                else if (x == second)
                    toFirst = false;
                else
                    toFirst = summaryDistance(dimensions, inputs[x], inputs[first])
                        < summaryDistance(dimensions, inputs[x], inputs[second]);
                const std::size_t to = toFirst ? s : e;
                mergeCluster(centres[to], inputs[x]);
                infos.at(to).members.push_back(x);
            }
        }
    }

    centres.erase(
        std::remove_if(centres.begin(), centres.end(), [](const Cluster& c) { return c.locations.isEmpty(); }),
        centres.end());
    reply.clusters = std::move(centres);
    return reply;
}

// ------------------------------------------------------- summary timeline

void addStatistics(Ctp::StateStatistics& target, const Ctp::StateStatistics& source)
{
    target.invocations += source.invocations;
    target.hits += source.hits;
    target.inclusiveTime += source.inclusiveTime;
    target.exclusiveTime += source.exclusiveTime;
}

void mergeSummaryTimeline(Ctp::SummaryTimeline::ServerReply& target, Ctp::SummaryTimeline::ServerReply&& source)
{
    if (source.timeline.empty())
        return;
    if (target.timeline.empty()) {
        target.timeline = std::move(source.timeline);
        return;
    }
    if (target.timeline.size() != source.timeline.size())
        throw std::invalid_argument("Trying to merge timelines with differing length!");
    for (std::size_t i = 0; i < source.timeline.size(); ++i) {
        SummaryTimelineBin& bin = target.timeline[i];
        for (const auto& [key, statistics] : source.timeline[i]) {
            const auto [found, inserted] = bin.try_emplace(key, statistics);
            if (!inserted)
                addStatistics(found->second, statistics);
        }
    }
}

double sumModeValue(Ctp::SumMode mode, const Ctp::StateStatistics& statistics)
{
    switch (mode) {
    case Ctp::SumMode::AccumulatedInclusiveTime:
        return statistics.inclusiveTime;
    case Ctp::SumMode::AccumulatedExclusiveTime:
        return statistics.exclusiveTime;
    case Ctp::SumMode::NumberOfInvocations:
        return static_cast<double>(statistics.invocations);
    case Ctp::SumMode::NumberOfHits:
        return static_cast<double>(statistics.hits);
    }
    throw std::invalid_argument("Unknown sum mode!");
}

Ctp::SummaryTimeline::ServerReply finalizeSummaryTimeline(
    Ctp::SummaryTimeline::ServerReply&& merged, Ctp::SummaryTimeline::ClientRequest request)
{
    std::vector<SummaryTimelineBin> timeline = std::move(merged.timeline);
    if (!request.functionGrouping.empty()) {
        for (SummaryTimelineBin& bin : timeline) {
            SummaryTimelineBin grouped;
            grouped.max_load_factor(1.0f);
            for (const auto& [key, statistics] : bin) {
                const auto group = request.functionGrouping.find(key);
                const std::int32_t id = group == request.functionGrouping.end() ? -1 : group->second;
                const auto [found, inserted] = grouped.try_emplace(id, statistics);
                if (!inserted)
                    addStatistics(found->second, statistics);
            }
            bin = std::move(grouped);
        }
    }
    const Ctp::SumMode mode = request.sumMode;
    limitTimelineKeys<std::int32_t, Ctp::StateStatistics>(
        timeline, request.maxNumberOfFunctions,
        [mode](const Ctp::StateStatistics& statistics) { return sumModeValue(mode, statistics); }, -2, addStatistics);
    Ctp::SummaryTimeline::ServerReply reply;
    reply.request = std::move(request);
    reply.timeline = std::move(timeline);
    return reply;
}

} // namespace Boss::Merge
