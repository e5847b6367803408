// The worker's metric timeline records on the wire: the boss request with
// its subexpression timelines, and the run-length rows, which a reader
// takes only with one run length per pixel and a merge only when the runs
// cover the requested width.

#include "serialization/MetricTimelineMessages.h"
#include "serialization/RecordRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

namespace {

using Ctp::MetricTimeline::Pixel;
using Ctp::MetricTimeline::Timeline;

Pixel valued(double average)
{
    Pixel pixel;
    pixel.is = { average, average, average, 1 };
    pixel.maxS = average;
    return pixel;
}

TEST(MetricTimelineMessages, BossRequestRoundTrip)
{
    Stp::MetricTimeline::BossRequest request;
    request.request.timeline.startTime = 1.0;
    request.request.timeline.stopTime = 9.0;
    request.request.timeline.timelineWidth = 4;
    request.request.timeline.locationGroups[3] = CompressedSet<int>::fromValues({ 1, 2 });
    request.request.metricExpression = R"("0" source-custom-timeline)";
    request.withSampleDetails = false;
    request.subexpressionTimelines[0] = { { 1.0, 2.0 }, { 3.0, 4.0 } };
    Stp::MetricTimeline::BossRequest back;
    serialization::decode(serialization::encode(request), back);
    EXPECT_EQ(back, request);
}

TEST(MetricTimelineMessages, RunLengthRows)
{
    Timeline timeline;
    timeline.pixels = { valued(1), valued(1), Pixel {}, valued(2), valued(2), valued(2) };
    timeline.compressRuns();
    EXPECT_EQ(timeline.pixels.size(), 3u);
    EXPECT_EQ(timeline.positions, (std::vector<std::uint32_t> { 2, 1, 3 }));
    EXPECT_TRUE(timeline.coversWidth(6));
    EXPECT_FALSE(timeline.coversWidth(5));

    Timeline back;
    serialization::decode(serialization::encode(timeline), back);
    EXPECT_EQ(back, timeline);

    // One run length too few, or a run of no pixels: refused.
    Timeline short_ = timeline;
    short_.positions.pop_back();
    EXPECT_THROW(serialization::decode(serialization::encode(short_), back), std::invalid_argument);
    Timeline empty = timeline;
    empty.positions = { 0, 3, 3 };
    EXPECT_FALSE(empty.coversWidth(6));
}

TEST(MetricTimelineMessages, MergeKeepsExtremesAndTheirLocations)
{
    Timeline a;
    a.pixels = { valued(1), Pixel {} };
    a.pixels[0].minL = a.pixels[0].maxL = CompressedSet<int>::fromValues({ 1 });
    Timeline b;
    b.pixels = { valued(1), valued(5) };
    b.pixels[0].minL = b.pixels[0].maxL = CompressedSet<int>::fromValues({ 2 });
    b.pixels[1].minL = b.pixels[1].maxL = CompressedSet<int>::fromValues({ 2 });
    a.merge(b);
    EXPECT_EQ(a.pixels[0].is.count, 2u);
    EXPECT_EQ(a.pixels[0].minL, CompressedSet<int>::fromValues({ 1, 2 }));
    EXPECT_EQ(a.pixels[1].is.maximum, 5.0);
    EXPECT_EQ(a.pixels[1].maxL, CompressedSet<int>::fromValues({ 2 }));
    Timeline longer;
    longer.pixels.resize(3);
    EXPECT_THROW(a.merge(longer), std::logic_error);
}

} // namespace
