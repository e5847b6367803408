// The boss's folds and finishing steps of the summary commands on small
// hand-made replies: conflicts of the idle summary, the reduction and
// clustering of location profiles, and the key limit of summary timelines.

#include "boss/merge/SummaryMerge.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Boss::Merge;
using Ctp::IdleSummaryKey;
using Ctp::ValueStatistics;

constexpr std::uint32_t none = 0xffffffffu;

// ----------------------------------------------------------- idle summary

Stp::IdleSummary::WorkerReply idleReply(std::vector<IdleSummaryKey> keys, std::vector<std::set<std::int32_t>> sets)
{
    Stp::IdleSummary::WorkerReply reply;
    for (const IdleSummaryKey& key : keys)
        reply.idleSummaries.emplace(key, Ctp::IdleTimes { 1.0, 2.0 });
    for (const auto& set : sets)
        reply.locationGroupGpuStreamIds.emplace(set, IdleSummaryKey { set.empty() ? 0 : *set.begin(), 0, 0 });
    return reply;
}

struct IdleRow {
    std::string name;
    std::vector<Stp::IdleSummary::WorkerReply> replies;
    std::size_t summaries;
    std::size_t sets;
    bool conflicting;
};

TEST(SummaryMerge, IdleSummaryTakesTheUnionOrNothing)
{
    const std::vector<IdleRow> rows {
        { "disjoint", { idleReply({ { 0, 1, 2 } }, { { 4 } }), idleReply({ { 0, 1, 3 } }, { { 4, 5 } }) }, 2, 2,
            false },
        { "same stream", { idleReply({ { 0, 1, 2 } }, { { 4 } }), idleReply({ { 0, 1, 2 } }, { { 5 } }) }, 0, 0, true },
        { "same set", { idleReply({ { 0, 1, 2 } }, { { 4 } }), idleReply({ { 0, 1, 3 } }, { { 4 } }) }, 0, 0, true },
        { "conflict then a third",
            { idleReply({ { 1, 0, 0 } }, {}), idleReply({ { 1, 0, 0 } }, {}), idleReply({ { 2, 0, 0 } }, { { 9 } }) },
            0, 0, true },
        { "empty source", { idleReply({ { 0, 1, 2 } }, { { 4 } }), idleReply({}, {}) }, 1, 1, false },
    };
    for (const IdleRow& row : rows) {
        SCOPED_TRACE(row.name);
        Stp::IdleSummary::WorkerReply merged;
        for (const auto& reply : row.replies)
            mergeIdleSummary(merged, reply);
        EXPECT_EQ(merged.idleSummaries.size(), row.summaries);
        EXPECT_EQ(merged.locationGroupGpuStreamIds.size(), row.sets);
        EXPECT_EQ(merged.conflicting, row.conflicting);
    }
}

TEST(SummaryMerge, IdleServerReplyEchoesTheHandlersRequestInKeyOrder)
{
    Ctp::IdleSummary::ClientRequest request;
    request.stopTime = 5.0;
    Stp::IdleSummary::WorkerReply merged
        = idleReply({ { 0, none, 0 }, { -1, 0, 0 }, { 0, 1, 0 } }, { { 1, 5 }, { 2 }, { 1 } });
    merged.request.stopTime = 99.0;
    const Ctp::IdleSummary::ServerReply reply = idleServerReply(std::move(merged), request);
    EXPECT_EQ(reply.request, request);
    std::vector<IdleSummaryKey> keys;
    for (const auto& [key, times] : reply.idleSummaries)
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<IdleSummaryKey> { { -1, 0, 0 }, { 0, 1, 0 }, { 0, none, 0 } }));
    std::vector<std::set<std::int32_t>> sets;
    for (const auto& [set, key] : reply.locationGroupGpuStreamIds)
        sets.push_back(set);
    EXPECT_EQ(sets, (std::vector<std::set<std::int32_t>> { { 1 }, { 1, 5 }, { 2 } }));
}

// ------------------------------------------------- location state summary

ValueStatistics single(double value)
{
    return ValueStatistics { value, value, value, 1 };
}

Cluster location(std::int32_t id, std::map<std::int32_t, double> values)
{
    Cluster cluster;
    cluster.locations = CompressedSet<int>::fromValues({ id });
    for (const auto& [state, value] : values)
        cluster.stateSummary[state] = single(value);
    return cluster;
}

Ctp::LocationStateSummary::ServerReply replyOf(std::vector<Cluster> clusters)
{
    Ctp::LocationStateSummary::ServerReply reply;
    reply.clusters = std::move(clusters);
    return reply;
}

Ctp::LocationStateSummary::ClientRequest clustering(
    std::uint32_t minGroups, std::uint32_t maxGroups, std::uint32_t maxStates)
{
    Ctp::LocationStateSummary::ClientRequest request;
    request.minLocationGroupCount = minGroups;
    request.maxLocationGroupCount = maxGroups;
    request.maxNumberOfStates = maxStates;
    return request;
}

std::vector<std::vector<int>> locationsOf(const Ctp::LocationStateSummary::ServerReply& reply)
{
    std::vector<std::vector<int>> result;
    for (const Cluster& cluster : reply.clusters)
        result.push_back(cluster.locations.expand());
    return result;
}

TEST(SummaryMerge, ClusterMergeCountsMissingStatesAsZero)
{
    Cluster a = location(1, { { 7, 4.0 } });
    mergeCluster(a, location(2, { { 8, 6.0 } }));
    mergeCluster(a, location(3, { { 7, 2.0 } }));
    EXPECT_EQ(a.locations.expand(), (std::vector<int> { 1, 2, 3 }));
    EXPECT_EQ(a.stateSummary.at(7), (ValueStatistics { 0.0, 4.0, 6.0, 3 }));
    EXPECT_EQ(a.stateSummary.at(8), (ValueStatistics { 0.0, 6.0, 6.0, 3 }));
    // A first entry in an empty cluster keeps its own minimum.
    Cluster fresh;
    mergeCluster(fresh, location(4, { { 7, 5.0 } }));
    EXPECT_EQ(fresh.stateSummary.at(7), single(5.0));
}

TEST(SummaryMerge, DistanceAndClosestSummary)
{
    Cluster a;
    a.stateSummary[1] = ValueStatistics { 0, 0, 10, 2 };
    a.stateSummary[2] = ValueStatistics { 0, 0, 6, 3 };
    Cluster b;
    b.stateSummary[1] = ValueStatistics { 0, 0, 9, 3 };
    EXPECT_EQ(summaryDistance({ 1, 2 }, a, b), 8.0);
    EXPECT_EQ(summaryDistance({}, a, b), 0.0);

    const Cluster target = location(0, { { 1, 0.0 } });
    const std::vector<Cluster> centres { location(1, { { 1, 2.0 } }), location(2, { { 1, 1.0 } }),
        location(3, { { 1, -1.0 } }) };
    EXPECT_EQ(findClosestSummary({ 1 }, centres, target), 1u);
    EXPECT_EQ(findClosestSummary({ 1 }, { centres[0] }, target), 0u);
    EXPECT_THROW(findClosestSummary({ 1 }, {}, target), std::invalid_argument);
}

TEST(SummaryMerge, TopStatesKeepTheLargestTotalsAndFoldTheRest)
{
    std::vector<Cluster> clusters { location(1, { { 1, 4.0 }, { 2, 9.0 }, { 3, 6.0 } }),
        location(2, { { 1, 6.0 }, { 2, 21.0 }, { 3, 14.0 } }) };
    EXPECT_EQ(reduceToTopStates(clusters, 1), std::vector<std::int32_t> { 2 });
    EXPECT_EQ(clusters[0].stateSummary.size(), 2u);
    EXPECT_EQ(clusters[0].stateSummary.at(2), single(9.0));
    EXPECT_EQ(clusters[0].stateSummary.at(-3), single(10.0));

    std::vector<Cluster> all { location(1, { { 1, 4.0 }, { 2, 9.0 } }) };
    EXPECT_EQ(reduceToTopStates(all, 2), (std::vector<std::int32_t> { 2, 1 }));
    EXPECT_EQ(all[0].stateSummary.count(-3), 0u);

    std::vector<Cluster> nothingLeft { location(1, { { 1, 4.0 } }), location(2, {}) };
    reduceToTopStates(nothingLeft, 0);
    EXPECT_EQ(nothingLeft[1].stateSummary.at(-3), single(0.0));
}

struct ClusterRow {
    std::string name;
    std::vector<Cluster> inputs;
    Ctp::LocationStateSummary::ClientRequest request;
    std::vector<std::vector<int>> clusters;
    std::string error;
};

TEST(SummaryMerge, FinalizeClustersLocationsWithSimilarProfiles)
{
    const Cluster a = location(0, { { 1, 5.0 }, { 2, 1.0 } });
    const auto same = [](std::int32_t id, std::map<std::int32_t, double> values) { return location(id, values); };
    std::vector<Cluster> twelve;
    for (std::int32_t l = 0; l < 12; ++l)
        twelve.push_back(location(l, { { 1, l % 2 == 0 ? 10.0 : 50.0 } }));
    const std::vector<ClusterRow> rows {
        { "no groups wanted", { a, same(1, { { 1, 5.0 } }) }, clustering(1, 0, 16), {}, "" },
        { "fewer locations than groups", { same(3, { { 1, 1.0 } }), same(1, { { 1, 9.0 } }) }, clustering(8, 10, 16),
            { { 1 }, { 3 } }, "" },
        { "four identical",
            { same(0, { { 1, 5.0 } }), same(1, { { 1, 5.0 } }), same(2, { { 1, 5.0 } }), same(3, { { 1, 5.0 } }) },
            clustering(1, 2, 16), { { 0, 1, 2, 3 } }, "" },
        { "four identical, two wanted",
            { same(0, { { 1, 5.0 } }), same(1, { { 1, 5.0 } }), same(2, { { 1, 5.0 } }), same(3, { { 1, 5.0 } }) },
            clustering(2, 2, 16), {}, "There should be empty clusters at this point!" },
        { "A A B B split to three",
            { same(0, { { 1, 5.0 } }), same(1, { { 1, 5.0 } }), same(2, { { 1, 9.0 } }), same(3, { { 1, 9.0 } }) },
            clustering(3, 3, 16), { { 0 }, { 1 }, { 2, 3 } }, "" },
        { "minimum above maximum: no split",
            { same(0, { { 1, 5.0 } }), same(1, { { 1, 5.0 } }), same(2, { { 1, 9.0 } }), same(3, { { 1, 9.0 } }) },
            clustering(5, 3, 16), { { 0, 1 }, { 2, 3 } }, "" },
        { "twelve of two profiles", twelve, clustering(1, 10, 16), { { 0, 2, 4, 6, 8, 10 }, { 1, 3, 5, 7, 9, 11 } },
            "" },
    };
    for (const ClusterRow& row : rows) {
        SCOPED_TRACE(row.name);
        if (!row.error.empty()) {
            try {
                finalizeLocationStateSummary(replyOf(row.inputs), row.request);
                ADD_FAILURE() << "no error";
            } catch (const std::exception& error) {
                EXPECT_EQ(std::string(error.what()), row.error);
            }
            continue;
        }
        const auto reply = finalizeLocationStateSummary(replyOf(row.inputs), row.request);
        EXPECT_EQ(reply.request, row.request);
        EXPECT_EQ(locationsOf(reply), row.clusters);
    }
}

TEST(SummaryMerge, MergedRepliesAreClusteredOnlyWithSeveralLocationsInOne)
{
    auto reply = replyOf({ location(1, {}) });
    mergeLocationStateSummary(reply, replyOf({ location(2, {}), location(3, {}) }));
    mergeLocationStateSummary(reply, replyOf({}));
    EXPECT_EQ(locationsOf(reply), (std::vector<std::vector<int>> { { 1 }, { 2 }, { 3 } }));
    EXPECT_FALSE(isClustered(reply));
    Cluster pair = location(4, {});
    pair.locations.insert(5);
    reply.clusters.push_back(pair);
    EXPECT_TRUE(isClustered(reply));
    EXPECT_FALSE(isClustered(replyOf({})));
}

// ------------------------------------------------------- summary timeline

using Bin = std::unordered_map<std::int32_t, double>;

// Scores are the values themselves; -2 is the remainder.
std::vector<Bin> limited(std::vector<Bin> timeline, std::uint32_t maximum)
{
    limitTimelineKeys<std::int32_t, double>(
        timeline, maximum, [](const double& v) { return v; }, -2, [](double& a, const double& b) { a += b; });
    return timeline;
}

Bin scored(const std::vector<double>& scores)
{
    Bin bin;
    for (std::size_t k = 0; k < scores.size(); ++k)
        bin[static_cast<std::int32_t>(k + 1)] = scores[k];
    return bin;
}

struct LimitRow {
    std::string name;
    std::vector<double> scores;
    std::uint32_t maximum;
    Bin expected;
};

TEST(SummaryMerge, KeyLimitKeepsRunsOfTheTopRanks)
{
    const std::vector<LimitRow> rows {
        { "four above the threshold", { 10, 9, 8, 7 }, 2, { { 1, 10 }, { 2, 9 }, { 3, 8 }, { -2, 7 } } },
        { "a run of equal scores", { 10, 9, 9, 9, 8 }, 2, { { 1, 10 }, { 2, 9 }, { 3, 9 }, { 4, 9 }, { -2, 8 } } },
        { "three keys: zero remainder", { 10, 9, 8 }, 2, { { 1, 10 }, { 2, 9 }, { 3, 8 }, { -2, 0 } } },
        { "below a thousandth", { 1000, 500, 400, 300, 200, 0.5 }, 5,
            { { 1, 1000 }, { 2, 500 }, { 3, 400 }, { 4, 300 }, { 5, 200 }, { -2, 0.5 } } },
        { "a thousandth exactly", { 1000, 500, 400, 300, 200, 1.0 }, 5,
            { { 1, 1000 }, { 2, 500 }, { 3, 400 }, { 4, 300 }, { 5, 200 }, { 6, 1.0 }, { -2, 0 } } },
        { "maximum 0", { 5, 3, 1 }, 0, { { 1, 5 }, { -2, 4 } } },
        { "all zero", { 0, 0, 0 }, 1, { { 1, 0 }, { 2, 0 }, { 3, 0 }, { -2, 0 } } },
        { "within the maximum", { 5, 3 }, 2, { { 1, 5 }, { 2, 3 } } },
    };
    for (const LimitRow& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(limited({ scored(row.scores) }, row.maximum), std::vector<Bin> { row.expected });
    }
}

Ctp::StateStatistics exclusive(double time)
{
    Ctp::StateStatistics s;
    s.exclusiveTime = time;
    s.invocations = 1;
    return s;
}

TEST(SummaryMerge, SummaryTimelinesAddBinByBinAndFinishWithGroupsAndRemainder)
{
    Ctp::SummaryTimeline::ServerReply a;
    a.timeline = { { { 1, exclusive(2.0) } }, { { 2, exclusive(3.0) } } };
    Ctp::SummaryTimeline::ServerReply b;
    b.timeline = { { { 1, exclusive(1.0) }, { 3, exclusive(4.0) } }, {} };
    Ctp::SummaryTimeline::ServerReply merged;
    mergeSummaryTimeline(merged, Ctp::SummaryTimeline::ServerReply {});
    mergeSummaryTimeline(merged, std::move(a));
    mergeSummaryTimeline(merged, std::move(b));
    ASSERT_EQ(merged.timeline.size(), 2u);
    EXPECT_EQ(merged.timeline[0].at(1).exclusiveTime, 3.0);
    EXPECT_EQ(merged.timeline[0].at(1).invocations, 2u);

    Ctp::SummaryTimeline::ServerReply shorter;
    shorter.timeline.resize(1);
    try {
        mergeSummaryTimeline(merged, std::move(shorter));
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_EQ(std::string(error.what()), "Trying to merge timelines with differing length!");
    }

    Ctp::SummaryTimeline::ClientRequest request;
    request.functionGrouping = { { 1, 10 }, { 2, 10 } };
    request.maxNumberOfFunctions = 100;
    const auto grouped = finalizeSummaryTimeline(Ctp::SummaryTimeline::ServerReply(merged), request);
    EXPECT_EQ(grouped.request, request);
    EXPECT_EQ(grouped.timeline[0].at(10).exclusiveTime, 3.0);
    EXPECT_EQ(grouped.timeline[0].at(-1).exclusiveTime, 4.0);
    EXPECT_EQ(grouped.timeline[1].at(10).exclusiveTime, 3.0);

    request.functionGrouping.clear();
    request.sumMode = static_cast<Ctp::SumMode>(7);
    // The sum mode is read only when keys are ranked.
    EXPECT_NO_THROW(finalizeSummaryTimeline(Ctp::SummaryTimeline::ServerReply(merged), request));
    request.maxNumberOfFunctions = 1;
    EXPECT_THROW(finalizeSummaryTimeline(Ctp::SummaryTimeline::ServerReply(merged), request), std::invalid_argument);
}

} // namespace
