// Metric timelines and histograms through a boss and 1, 2 or 4 workers, on
// a trace small enough to work out every pixel by hand: each expression's
// rows must hold the expected time-weighted averages, and every split of
// the trace must give the same rows.

#include "MetricTraceFixture.h"

#include "server/worker/SessionLoadTestSupport.h"
#include "server/worker/WorkerTreeTestSupport.h"

#include "worker/queries/MetricQueries.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"

#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"
#include "serialization/MetricTimelineMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace Ctp::MetricTimeline {
// Failures print a pixel's interval figures, not its bytes.
void PrintTo(const Pixel& pixel, std::ostream* out)
{
    *out << "[" << pixel.is.minimum << "," << pixel.is.maximum << "," << pixel.is.sum << "," << pixel.is.count << " S0 "
         << pixel.s0 << " S1 " << pixel.s1 << " n " << pixel.ss.count << " MaxS " << pixel.maxS << " L";
    for (const auto& range : pixel.minL.ranges())
        *out << " " << range.first << "-" << range.last;
    *out << " /";
    for (const auto& range : pixel.maxL.ranges())
        *out << " " << range.first << "-" << range.last;
    *out << "]";
}
} // namespace Ctp::MetricTimeline

namespace {

using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;
using Pixel = Ctp::MetricTimeline::Pixel;
using Rows = std::map<std::int32_t, std::vector<Pixel>>;

constexpr const char* openTraceFunction = "test::openMetricTrace";
constexpr double none = std::numeric_limits<double>::quiet_NaN();
constexpr std::uint32_t width = 10;
// One row per location, and one of all four.
constexpr std::int32_t allRow = 200;
constexpr std::int32_t rowOf(std::int32_t location)
{
    return 100 + location;
}

void registerTestFunctions(RpcRegistry& registry, Worker::SessionManager& manager)
{
    registry.registerFunction(openTraceFunction, [&manager](std::uint64_t id) {
        Worker::Session* session = manager.getSession(id);
        auto reader = std::make_unique<metrictest::MetricTraceReader>(session);
        reader->openFiles();
        session->setTraceFormat(std::move(reader));
    });
}

// One pixel per column, whatever run-length form the worker chose.
std::vector<Pixel> columns(const Ctp::MetricTimeline::Timeline& timeline)
{
    EXPECT_TRUE(timeline.coversWidth(width));
    if (timeline.positions.empty())
        return timeline.pixels;
    std::vector<Pixel> expanded;
    for (std::size_t i = 0; i < timeline.pixels.size(); ++i)
        expanded.insert(expanded.end(), timeline.positions[i], timeline.pixels[i]);
    return expanded;
}

struct Answers {
    std::map<std::string, Rows> rows;
    std::vector<std::uint64_t> histogram;
};

Stp::MetricTimeline::BossRequest timelineRequest(const std::string& expression)
{
    Stp::MetricTimeline::BossRequest request;
    request.request.timeline.startTime = 0.0;
    request.request.timeline.stopTime = 100.0;
    request.request.timeline.timelineWidth = width;
    for (std::int32_t l = 0; l < metrictest::locationCount; ++l)
        request.request.timeline.locationGroups[rowOf(l)] = CompressedSet<int>::fromValues({ l });
    request.request.timeline.locationGroups[allRow] = CompressedSet<int>::fromTupleList({ 0, 3 });
    request.request.metricExpression = expression;
    return request;
}

Answers answersOf(std::uint32_t workers, const std::vector<std::string>& expressions)
{
    Answers answers;
    workertreetest::runSessionTree(workers, registerTestFunctions, [&](RpcRegistry& boss) {
        const std::uint64_t id = 3;
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(id);
        boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::Low, openTraceFunction)(id);
        workertreetest::loadThroughSession(boss, id);

        for (const std::string& expression : expressions) {
            Rows& rows = answers.rows[expression];
            auto call
                = boss.getCollective<Stp::MetricTimeline::WorkerReply(std::uint64_t, Stp::MetricTimeline::BossRequest)>(
                    Channel::DOWN, Priority::Low, Worker::getMetricTimelineFunction,
                    [&rows](Stp::MetricTimeline::WorkerReply all, Stp::MetricTimeline::WorkerReply next, unsigned) {
                        for (const auto& [row, timeline] : next.timelines) {
                            std::vector<Pixel> pixels = columns(timeline);
                            auto [kept, added] = rows.try_emplace(row, pixels);
                            if (!added) {
                                for (std::size_t i = 0; i < pixels.size(); ++i)
                                    Ctp::MetricTimeline::mergePixel(kept->second[i], pixels[i]);
                            }
                        }
                        return all;
                    });
            call(id, timelineRequest(expression));
        }

        Ctp::MetricHistogram::ClientRequest histogram;
        histogram.startTime = 0.0;
        histogram.stopTime = 100.0;
        histogram.minimumValue = 0.0;
        histogram.maximumValue = 5.0;
        histogram.binCount = 5;
        histogram.metricExpression = "\"5\" \"stairstep\" source-counter";
        answers.histogram
            = boss.getCollective<Stp::MetricHistogram::WorkerReply(std::uint64_t, Ctp::MetricHistogram::ClientRequest)>(
                      Channel::DOWN, Priority::Low, Worker::getMetricHistogramFunction,
                      [](Stp::MetricHistogram::WorkerReply all, Stp::MetricHistogram::WorkerReply next, unsigned) {
                          if (all.frequencies.empty())
                              return next;
                          for (std::size_t i = 0; i < all.frequencies.size(); ++i)
                              all.frequencies[i] += next.frequencies.at(i);
                          return all;
                      })(id, histogram)
                  .frequencies;
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::closeTraceFunction)(id);
    });
    return answers;
}

struct Case {
    const char* name;
    std::string expression;
    std::int32_t location;
    // The time-weighted average of each pixel; NaN where the pixel has no
    // value.
    std::vector<double> averages;
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> table = {
        // A from 5 (1, then 3 at 55), B from 25 (10, then 30 at 65): the
        // sum is undefined until both have a sample.
        { "two counters with different first samples",
            R"("5" "stairstep" source-counter "6" "stairstep" source-counter +)", 0,
            { none, none, 11, 11, 11, 12, 23, 33, 33, 33 } },
        // B rises by 20 over 40 ticks of a millisecond: 500 per second; the
        // last sample has no duration.
        { "time derivative scaled by the clock period", R"("6" "stairstep" source-counter "1" diff-quot)", 0,
            { none, none, 500, 500, 500, 500, 500, none, none, none } },
        { "counter mode diffquot", R"("6" "diffquot" source-counter)", 0,
            { none, none, 500, 500, 500, 500, 500, none, none, none } },
        // f1 runs over [10, 40); its leave is the location's last event.
        { "function is active", R"("1" "1" "inclusive" source-function-subset-is-active)", 0,
            { 0, 1, 1, 1, 0, none, none, none, none, none } },
        { "exclusive duration of the nested call", R"("2" "1" "exclusive" source-function-subset-duration)", 0,
            { 0, 0, 0.01, 0, 0, none, none, none, none, none } },
        { "inclusive duration of the outer call", R"("1" "1" "inclusive" source-function-subset-duration)", 0,
            { 0, 0.03, 0.03, 0.03, 0, none, none, none, none, none } },
        // 5 inside f1, 5 + 2 while f2 runs inside it.
        { "sum of an attribute over the open calls", R"("7" "sum" "function" source-xattr)", 0,
            { none, 5, 7, 5, none, none, none, none, none, none } },
        // With a selection the source starts at the first selected event,
        // the enter at 10, which also closes the first pixel.
        { "innermost value of an attribute",
            R"("2" "1" "2" "state-ranges" "7" "exclusive" "function" "7" source-xattr-v2)", 0,
            { 5, 5, 2, 5, none, none, none, none, none, none } },
        { "calls of f1 and f2", R"("1" "2" "2" "calls" source-function-subset-call-num)", 0,
            { 0, 1, 2, 2, 2, 2, 2, 2, 2, 2 } },
        { "state ranges of the second form", R"("2" "1" "2" "calls" source-function-subset-call-num-v2)", 0,
            { 0, 1, 2, 2, 2, 2, 2, 2, 2, 2 } },
        { "bytes of messages in flight", R"("0" source-message-com)", 0,
            { 0, 0, 0, 0, 50, 100, none, none, none, none } },
        { "bytes of an atomic operation in flight", R"("volume" "metric" "2" source-message-com)", 2,
            { 0, 0, 0, 0, 0, 0, 0, 6, none, none } },
        // No message on communicator 7: one event at 0, which as the last
        // event has no duration.
        { "messages in flight on another communicator", R"("7" "7" "comms" "number" "metric" "5" source-message-com)",
            0, { 0, none, none, none, none, none, none, none, none, none } },
        { "file I/O operations in progress", R"("3" "1" source-fileio)", 1,
            { 0, 0, 0, 0.8, 1, none, none, none, none, none } },
        { "file I/O bandwidth", R"("bandwidth" "metric" "3" "3" source-fileio)", 1,
            { none, none, none, 50000, 50000, none, none, none, none, none } },
        { "custom samples times two", R"("0" "2" "55" "4" "2" "stairstep" source-custom "2" *)", 2,
            { 4, 4, 4, 4, 4, 6, 8, 8, 8, 8 } },
        { "division by the number zero", R"("5" "stairstep" source-counter "0" /)", 3,
            { none, none, none, none, none, none, none, none, none, none } },
        { "division by a signal of zero", R"("5" "stairstep" source-counter "0" "0" "1" "stairstep" source-custom /)",
            3, { none, none, none, none, none, none, none, none, none, none } },
        { "unknown counter", R"("99" "stairstep" source-counter)", 0,
            { none, none, none, none, none, none, none, none, none, none } },
        { "counter without samples at the location", R"("5" "stairstep" source-counter)", 2,
            { none, none, none, none, none, none, none, none, none, none } },
    };
    return table;
}

std::vector<std::string> expressions()
{
    std::vector<std::string> list;
    for (const Case& c : cases())
        list.push_back(c.expression);
    return list;
}

TEST(MetricRpc, EveryExpressionGivesTheHandComputedPixels)
{
    // Rows are kept by expression text: every case needs its own.
    const std::vector<std::string> texts = expressions();
    ASSERT_EQ(std::set<std::string>(texts.begin(), texts.end()).size(), texts.size());
    const Answers one = answersOf(1, texts);
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Rows& rows = one.rows.at(c.expression);
        const auto row = rows.find(rowOf(c.location));
        ASSERT_NE(row, rows.end());
        ASSERT_EQ(row->second.size(), width);
        for (std::uint32_t i = 0; i < width; ++i) {
            const Pixel& pixel = row->second[i];
            if (std::isnan(c.averages[i])) {
                EXPECT_EQ(pixel.is.count, 0u) << "pixel " << i << " holds " << pixel.is.sum;
                continue;
            }
            ASSERT_EQ(pixel.is.count, 1u) << "pixel " << i;
            EXPECT_NEAR(pixel.is.sum, c.averages[i], 1e-9 * std::max(1.0, std::abs(c.averages[i]))) << "pixel " << i;
            EXPECT_EQ(pixel.minL, CompressedSet<int>::fromValues({ c.location })) << "pixel " << i;
        }
    }
    // A: 1 and 3 on L0, 2 on L1, 4 on L3; the value before A's first
    // sample is undefined and counts nowhere.
    EXPECT_EQ(one.histogram, (std::vector<std::uint64_t> { 0, 1, 1, 1, 1 }));

    for (const std::uint32_t workers : { 2u, 4u }) {
        const Answers split = answersOf(workers, expressions());
        EXPECT_EQ(split.histogram, one.histogram) << workers << " workers";
        for (const Case& c : cases()) {
            for (const auto& [row, pixels] : one.rows.at(c.expression)) {
                const Rows& other = split.rows.at(c.expression);
                ASSERT_EQ(other.count(row), 1u) << c.name << ", row " << row << ", " << workers << " workers";
                for (std::size_t i = 0; i < pixels.size(); ++i)
                    EXPECT_EQ(other.at(row).at(i), pixels[i])
                        << c.name << ", row " << row << ", pixel " << i << ", " << workers << " workers";
            }
        }
    }
}

TEST(MetricRpc, ExpressionErrorsAndHostileSizesReachTheBossWithTheirType)
{
    const std::vector<std::pair<std::string, std::int32_t>> rows = {
        { R"("5" "staircase" source-counter)", Ctp::Error::InvalidOperand },
        { R"("5" "stairstep" source-counterz)", Ctp::Error::InvalidExpression },
        { R"("0" source-custom-timeline)", Ctp::Error::InvalidOperand },
        { R"("1" "2" +)", Ctp::Error::InvalidOperand },
    };
    workertreetest::runSessionTree(2, registerTestFunctions, [&](RpcRegistry& boss) {
        const std::uint64_t id = 4;
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(id);
        boss.getCollective<void(std::uint64_t)>(Channel::DOWN, Priority::Low, openTraceFunction)(id);
        workertreetest::loadThroughSession(boss, id);
        for (const auto& [expression, type] : rows) {
            std::int32_t caught = -1;
            try {
                boss.getCollective<Stp::MetricTimeline::WorkerReply(std::uint64_t, Stp::MetricTimeline::BossRequest)>(
                    Channel::DOWN, Priority::Low, Worker::getMetricTimelineFunction,
                    [](Stp::MetricTimeline::WorkerReply all, Stp::MetricTimeline::WorkerReply, unsigned) {
                        return all;
                    })(id, timelineRequest(expression));
            } catch (const Ctp::Error& error) {
                caught = error.type();
            }
            EXPECT_EQ(caught, type) << expression;
        }

        // Sizes and times from outside are checked before anything is
        // allocated or stepped through.
        auto wide = timelineRequest(R"("5" "stairstep" source-counter)");
        wide.request.timeline.timelineWidth = 1u << 30;
        auto endless = timelineRequest(R"("5" "stairstep" source-counter)");
        endless.request.timeline.stopTime = std::numeric_limits<double>::infinity();
        for (const auto& request : { wide, endless }) {
            std::int32_t caught = -1;
            try {
                boss.getCollective<Stp::MetricTimeline::WorkerReply(std::uint64_t, Stp::MetricTimeline::BossRequest)>(
                    Channel::DOWN, Priority::Low, Worker::getMetricTimelineFunction,
                    [](Stp::MetricTimeline::WorkerReply all, Stp::MetricTimeline::WorkerReply, unsigned) {
                        return all;
                    })(id, request);
            } catch (const Ctp::Error& error) {
                caught = error.type();
            }
            EXPECT_EQ(caught, Ctp::Error::InvalidArgument);
        }
        Ctp::MetricHistogram::ClientRequest noBins;
        noBins.metricExpression = R"("5" "stairstep" source-counter)";
        noBins.binCount = 0;
        Ctp::MetricHistogram::ClientRequest endlessHistogram = noBins;
        endlessHistogram.binCount = 4;
        endlessHistogram.minimumValue = 0.0;
        endlessHistogram.maximumValue = 1.0;
        endlessHistogram.startTime = std::numeric_limits<double>::infinity();
        endlessHistogram.stopTime = std::numeric_limits<double>::infinity();
        for (const auto& request : { noBins, endlessHistogram }) {
            std::int32_t caught = -1;
            try {
                boss.getCollective<Stp::MetricHistogram::WorkerReply(
                    std::uint64_t, Ctp::MetricHistogram::ClientRequest)>(Channel::DOWN, Priority::Low,
                    Worker::getMetricHistogramFunction,
                    [](Stp::MetricHistogram::WorkerReply all, Stp::MetricHistogram::WorkerReply, unsigned) {
                        return all;
                    })(id, request);
            } catch (const Ctp::Error& error) {
                caught = error.type();
            }
            EXPECT_EQ(caught, Ctp::Error::InvalidArgument);
        }
    });
}

} // namespace
