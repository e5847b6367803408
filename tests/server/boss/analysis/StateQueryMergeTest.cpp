// The boss's folds of the workers' state summaries, state details,
// call-level timelines and call trees, fed replies that real workers do not
// produce together: duplicates, conflicts and malformed lists.

#include "boss/merge/StateQueryMerge.h"

#include "serialization/CtpError.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Boss::Merge;

TEST(StateQueryMerge, SummariesAddUpKeyByKey)
{
    Ctp::StateSummary::ServerReply a;
    a.summaries = { { 5, { 2, 1, 0.5, 1.0 } }, { 7, { 1, 0, 3.0, 3.0 } } };
    Ctp::StateSummary::ServerReply b;
    b.summaries = { { 5, { 4, 3, 0.25, 2.0 } }, { -1, { 0, 9, 0.0, 0.0 } } };
    b.request.startTime = 99; // a worker's echo is never used
    Ctp::StateSummary::ServerReply merged;
    merge(merged, std::move(a));
    merge(merged, std::move(b));
    Ctp::StateSummary::ClientRequest request;
    request.stopTime = 10;
    const auto reply = makeServerReply(std::move(merged), request);
    const std::unordered_map<std::int32_t, Ctp::StateStatistics> expected { { 5, { 6, 4, 0.75, 3.0 } },
        { 7, { 1, 0, 3.0, 3.0 } }, { -1, { 0, 9, 0.0, 0.0 } } };
    EXPECT_EQ(reply.summaries, expected);
    EXPECT_EQ(reply.request, request);
}

Ctp::StateDetails::ServerReply detailsAt(std::int32_t location)
{
    Ctp::StateDetails::ServerReply reply;
    reply.location = location;
    reply.state = location == -1 ? -1 : 3;
    return reply;
}

TEST(StateQueryMerge, DetailsKeepTheFirstReplyThatFoundTheState)
{
    struct Case {
        std::vector<std::int32_t> locations;
        std::int32_t kept;
    };
    for (const Case& c : std::vector<Case> { { { -1, 5, -1 }, 5 }, { { 5, 7 }, 5 }, { { -1, -1 }, -1 }, { {}, -1 } }) {
        Ctp::StateDetails::ServerReply merged;
        for (const std::int32_t location : c.locations)
            merge(merged, detailsAt(location));
        Ctp::StateDetails::ClientRequest request;
        request.location = 5;
        const auto reply = makeServerReply(std::move(merged), request);
        EXPECT_EQ(reply.location, c.kept);
        EXPECT_EQ(reply.request, request);
    }
}

TEST(StateQueryMerge, CallLevelTimelinesUniteAndRefuseDuplicates)
{
    Ctp::CallLevelTimeline::Timeline timeline;
    timeline.callLevels = { { { -1, 0 } }, { { 1, 0 }, { -1, 4 } } };
    Worker::CallLevelTimelineReply a;
    a.timelines = { { 0, timeline }, { -1, timeline } };
    Worker::CallLevelTimelineReply b;
    b.timelines = { { 3, timeline } };
    Worker::CallLevelTimelineReply merged;
    merge(merged, std::move(a));
    merge(merged, std::move(b));
    const auto reply = makeServerReply(std::move(merged), {});
    EXPECT_EQ(reply.timelines.size(), 3u);
    EXPECT_EQ(reply.timelines.at(-1), timeline);

    Worker::CallLevelTimelineReply again;
    again.timelines = { { 7, timeline }, { 3, timeline } };
    Worker::CallLevelTimelineReply twice;
    twice.timelines = { { 3, timeline } };
    try {
        merge(again, std::move(twice));
        ADD_FAILURE() << "a location answered twice was merged";
    } catch (const std::logic_error& error) {
        EXPECT_EQ(std::string(error.what()), "Merging location results failed because there are duplicate locations!");
    }
}

CallTreeRecord record(std::uint32_t depth, std::int32_t state, std::uint64_t count, double calls)
{
    CallTreeRecord r;
    r.depth = depth;
    r.state = state;
    r.count = count;
    r.invocations = { calls, calls };
    return r;
}

CallTreeShare share(std::vector<CallTreeRecord> list)
{
    CallTreeShare s;
    s.callTree = std::move(list);
    return s;
}

TEST(StateQueryMerge, CallTreesMergeByPathAndCompleteTheMinima)
{
    CallTreeShare merged;
    // Two locations: 1 { 2 } and 1.
    merge(merged, share({ record(0, -1, 2, 0), record(1, 1, 2, 1), record(2, 2, 1, 4) }));
    // An empty list adds nothing.
    merge(merged, share({}));
    // One location: 1 { 2 }, then a record two levels deeper than its
    // predecessor: nothing from there on fits, the root count still counts.
    merge(merged,
        share({ record(0, -1, 1, 0), record(1, 1, 1, 3), record(2, 2, 1, 2), record(4, 9, 1, 1), record(1, 5, 1, 1) }));
    // Only a root: one more location without calls.
    merge(merged, share({ record(0, -1, 1, 0) }));
    Ctp::CallTree::ClientRequest request;
    request.stopTime = 5;
    const auto reply = makeServerReply(std::move(merged), request);

    CallTreeRecord root;
    root.count = 4;
    CallTreeRecord one = record(1, 1, 3, 1);
    one.invocations = { 0, 3 }; // 3 of 4 locations
    CallTreeRecord two = record(2, 2, 2, 2);
    two.invocations = { 0, 4 };
    EXPECT_EQ(reply.callTree, (std::vector<CallTreeRecord> { root, one, two }));
    EXPECT_EQ(reply.request, request);

    // Nothing merged: the boss's root alone.
    EXPECT_EQ(makeServerReply(CallTreeShare {}, request).callTree, std::vector<CallTreeRecord>(1));
}

TEST(StateQueryMerge, RequestChecks)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto refused = [](auto request) {
        try {
            checkRequest(request);
        } catch (const Ctp::Error& error) {
            return error.type() == Ctp::Error::InvalidArgument;
        } catch (const std::invalid_argument&) {
            return true;
        }
        return false;
    };
    Ctp::CallLevelTimeline::ClientRequest levels;
    levels.timeline.stopTime = 1;
    levels.timeline.timelineWidth = 65'536;
    EXPECT_FALSE(refused(levels));
    levels.timeline.timelineWidth = 65'537;
    EXPECT_TRUE(refused(levels));

    Ctp::StateSummary::ClientRequest summary;
    EXPECT_FALSE(refused(summary)); // the one-point window 0 to 0
    for (const std::int32_t groupBy : { -1, 5 }) {
        summary.groupBy = static_cast<Ctp::StateSummary::GroupBy>(groupBy);
        EXPECT_TRUE(refused(summary)) << groupBy;
    }
    summary.groupBy = Ctp::StateSummary::GroupBy::CallPath;
    EXPECT_FALSE(refused(summary));

    Ctp::CallTree::ClientRequest tree;
    tree.startTime = 1;
    EXPECT_TRUE(refused(tree));
    tree.stopTime = nan;
    EXPECT_TRUE(refused(tree));

    Ctp::StateDetails::ClientRequest details;
    details.timestamp = -1e300;
    EXPECT_FALSE(refused(details));
    details.timestamp = nan;
    EXPECT_TRUE(refused(details));
}

} // namespace
