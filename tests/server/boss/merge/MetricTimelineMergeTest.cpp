// The workers' metric replies combined on the boss: timeline rows pixel by
// pixel and in run form, the reduced timeline, histogram bins, and the
// records as the client and the workers write them.

#include "boss/merge/MetricTimelineMerge.h"

#include "serialization/MetricMessages.h"
#include "serialization/MsgPack.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Ctp::MetricTimeline::Pixel;
using Ctp::MetricTimeline::Timeline;
using Stp::MetricTimeline::WorkerReply;

const double nan = std::numeric_limits<double>::quiet_NaN();

// A pixel of interval statistics {min, max, sum, count}.
Pixel pixel(double minimum, double maximum, double sum, std::uint64_t count)
{
    Pixel p;
    p.is = { minimum, maximum, sum, count };
    p.ss = p.is;
    p.s0 = minimum;
    p.s1 = maximum;
    return p;
}

Pixel valued(double value)
{
    return pixel(value, value, value, 1);
}

Timeline row(std::vector<Pixel> pixels, std::vector<std::uint32_t> positions = {})
{
    Timeline t;
    t.pixels = std::move(pixels);
    t.positions = std::move(positions);
    return t;
}

WorkerReply replyOf(std::initializer_list<std::pair<const std::int32_t, Timeline>> rows)
{
    WorkerReply reply;
    reply.timelines = rows;
    return reply;
}

template <typename T> T roundTrip(const msgpack::object& object)
{
    T value;
    object.convert(value);
    return value;
}

// Packs write's value and reads it back as T.
template <typename T> T decode(const std::function<void(msgpack::packer<msgpack::sbuffer>&)>& write)
{
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    write(packer);
    const msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
    return roundTrip<T>(handle.get());
}

// ------------------------------------------------------------ run form

TEST(MetricRunForm, EqualNeighboursCollapseAndNanNeverJoinsARun)
{
    const Pixel a = valued(1.0);
    const Pixel b = valued(2.0);
    const Pixel n = valued(nan);
    struct Case {
        std::vector<Pixel> pixels;
        std::vector<Pixel> runs;
        std::vector<std::uint32_t> lengths;
    };
    const std::vector<Case> cases {
        { { a, a, b, b, b, a }, { a, b, a }, { 2, 3, 1 } },
        { { a }, { a }, { 1 } },
        { {}, {}, {} },
        { { n, n, a, a }, { n, n, a }, { 1, 1, 2 } },
        { { b, a, b, a }, { b, a, b, a }, { 1, 1, 1, 1 } },
    };
    for (const Case& c : cases) {
        Timeline t = row(c.pixels);
        const std::vector<std::uint32_t> lengths = Boss::Merge::compressPixels(t);
        EXPECT_EQ(lengths, c.lengths);
        ASSERT_EQ(t.pixels.size(), c.runs.size());
        for (std::size_t i = 0; i < c.runs.size(); ++i) {
            const double got = t.pixels[i].is.sum;
            const double want = c.runs[i].is.sum;
            EXPECT_TRUE(got == want || (std::isnan(got) && std::isnan(want))) << i;
        }
        // Expanding gives the row back.
        t.positions = lengths;
        EXPECT_EQ(Ctp::MetricTimeline::combineValueCounts(t.pixels, t.positions).size(), c.pixels.size());
    }
}

TEST(MetricRunForm, ReducedValuesJoinByFloatingPointEquality)
{
    std::vector<double> values { 0.0, -0.0, nan, nan, 3.0, 3.0, 3.0 };
    const std::vector<std::uint32_t> runs = Ctp::ReducedMetricTimeline::compressValueRuns(values);
    EXPECT_EQ(runs, (std::vector<std::uint32_t> { 2, 1, 1, 3 }));
    ASSERT_EQ(values.size(), 4u);
    EXPECT_FALSE(std::signbit(values[0])); // the run keeps its first value
    EXPECT_TRUE(std::isnan(values[1]) && std::isnan(values[2]));
    EXPECT_EQ(values[3], 3.0);
}

TEST(MetricRunForm, ExpansionNeedsOneCountPerValueAndStaysWithinItsBound)
{
    EXPECT_EQ(Ctp::ReducedMetricTimeline::expandValueCounts({ 1.0, 2.0 }, { 3, 2 }),
        (std::vector<double> { 1.0, 1.0, 1.0, 2.0, 2.0 }));
    EXPECT_EQ(
        Ctp::ReducedMetricTimeline::expandValueCounts({ 1.0, 2.0 }, { 2, 0 }), (std::vector<double> { 1.0, 1.0 }));
    try {
        Ctp::ReducedMetricTimeline::expandValueCounts({ 1.0, 2.0 }, { 3 });
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Requiring exactly one count per value!");
    }
    // A peer's counts must not decide the allocation.
    EXPECT_THROW(
        ::serialization::expandRuns<double>({ 1.0, 2.0 }, { 0xffffffffu, 0xffffffffu }, 100), std::length_error);
}

// ---------------------------------------------------------- row merge

TEST(MetricTimelineMerge, RowsOfOneSideMoveOverInRunForm)
{
    WorkerReply target = replyOf({ { 1, row({ valued(1), valued(1), valued(2) }) } });
    WorkerReply source = replyOf({ { 2, row({ valued(5), valued(5), valued(5) }) } });
    Boss::Merge::merge(target, std::move(source));
    ASSERT_EQ(target.timelines.size(), 2u);
    EXPECT_EQ(target.timelines[1].positions, (std::vector<std::uint32_t> { 2, 1 }));
    EXPECT_EQ(target.timelines[2].positions, (std::vector<std::uint32_t> { 3 }));
    EXPECT_EQ(target.timelines[2].pixels, (std::vector<Pixel> { valued(5) }));
}

TEST(MetricTimelineMerge, SharedRowsCombinePixelByPixelAcrossRunBoundaries)
{
    Pixel a = pixel(2, 8, 20, 4);
    a.minL = CompressedSet<int>::fromValues({ 1 });
    a.maxL = CompressedSet<int>::fromValues({ 2 });
    Pixel b = pixel(1, 8, 9, 3);
    b.minL = CompressedSet<int>::fromValues({ 5 });
    b.maxL = CompressedSet<int>::fromValues({ 6 });
    // Target: a over three columns; source: b, then an empty pixel, then b.
    WorkerReply target = replyOf({ { 7, row({ a }, { 3 }) } });
    WorkerReply source = replyOf({ { 7, row({ b, Pixel {}, b }) } });
    Boss::Merge::merge(target, std::move(source));

    const Timeline& merged = target.timelines[7];
    EXPECT_EQ(merged.positions, (std::vector<std::uint32_t> { 1, 1, 1 }));
    const std::vector<Pixel> columns = Ctp::MetricTimeline::combineValueCounts(merged.pixels, merged.positions);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[0].is, (Ctp::ValueStatistics { 1, 8, 29, 7 }));
    EXPECT_EQ(columns[0].minL, CompressedSet<int>::fromValues({ 5 }));
    EXPECT_EQ(columns[0].maxL, CompressedSet<int>::fromValues({ 2, 6 }));
    EXPECT_EQ(columns[1].is, a.is);
    EXPECT_EQ(columns[0], columns[2]);
}

TEST(MetricTimelineMerge, RowsOfDifferentLengthsAreRefused)
{
    WorkerReply target = replyOf({ { 1, row(std::vector<Pixel>(100, valued(1))) } });
    WorkerReply source = replyOf({ { 1, row({ valued(1), valued(2) }, { 60, 60 }) } });
    try {
        Boss::Merge::merge(target, std::move(source));
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Can't merge timelines of differing length!");
    }
}

TEST(MetricTimelineMerge, HugeRunsOfAWorkerAreRefusedBeforeExpanding)
{
    WorkerReply target = replyOf({ { 1, row({ valued(1), valued(2) }, { 0xffffffffu, 0xffffffffu }) } });
    WorkerReply source = replyOf({ { 1, row({ valued(3), valued(4) }, { 0xffffffffu, 0xffffffffu }) } });
    EXPECT_THROW(Boss::Merge::merge(target, std::move(source)), std::logic_error);
}

struct SampleCase {
    const char* name;
    double targetPrevious, sourcePrevious, previous;
    double targetNext, sourceNext, next;
};

TEST(MetricTimelineMerge, SamplesAndPropertiesDoNotDependOnTheArrivalOrder)
{
    const std::vector<SampleCase> cases {
        { "later previous, earlier next", 5.0, 7.0, 7.0, 9.0, 8.0, 8.0 },
        { "missing on one side", nan, 7.0, 7.0, 9.0, nan, 9.0 },
        { "missing on both sides", nan, nan, nan, nan, nan, nan },
    };
    for (const SampleCase& c : cases) {
        for (const bool swapped : { false, true }) {
            Timeline t = row({ valued(1) });
            t.previousSample = { c.targetPrevious, 1.0 };
            t.nextSample = { c.targetNext, 1.0 };
            t.properties = 0b1011;
            Timeline s = row({ valued(1) });
            s.previousSample = { c.sourcePrevious, 2.0 };
            s.nextSample = { c.sourceNext, 2.0 };
            s.properties = 0b0110;
            WorkerReply target = replyOf({ { 3, swapped ? s : t } });
            Boss::Merge::merge(target, replyOf({ { 3, swapped ? t : s } }));
            const Timeline& merged = target.timelines[3];
            EXPECT_TRUE(merged.previousSample.time == c.previous
                || (std::isnan(c.previous) && std::isnan(merged.previousSample.time)))
                << c.name << " swapped " << swapped;
            EXPECT_TRUE(merged.nextSample.time == c.next || (std::isnan(c.next) && std::isnan(merged.nextSample.time)))
                << c.name << " swapped " << swapped;
            EXPECT_EQ(merged.properties, 0b0010u);
        }
    }
    // Equal times: the greater value, in either order.
    for (const bool swapped : { false, true }) {
        Timeline t = row({ valued(1) });
        t.previousSample = { 4.0, swapped ? 2.0 : 1.0 };
        Timeline s = row({ valued(1) });
        s.previousSample = { 4.0, swapped ? 1.0 : 2.0 };
        WorkerReply target = replyOf({ { 3, t } });
        Boss::Merge::merge(target, replyOf({ { 3, s } }));
        EXPECT_EQ(target.timelines[3].previousSample.value, 2.0);
    }
}

TEST(MetricTimelineMerge, ServerReplyTakesTheRequestAndRunForm)
{
    Ctp::MetricTimeline::ClientRequest request;
    request.timeline.timelineWidth = 3;
    request.timeline.locationGroups[4] = CompressedSet<int>::fromValues({ 1, 2 });
    request.metricExpression = "\"x\" source-counter";
    const Ctp::MetricTimeline::ClientRequest expected = request;
    WorkerReply merged = replyOf({ { 4, row({ valued(1), valued(1), valued(1) }) } });
    Boss::Merge::checkCoversWidth(merged, 3);
    EXPECT_THROW(Boss::Merge::checkCoversWidth(merged, 4), std::logic_error);

    const Ctp::MetricTimeline::ServerReply reply = Boss::Merge::toServerReply(std::move(merged), std::move(request));
    EXPECT_EQ(reply.request, expected);
    EXPECT_TRUE(request.metricExpression.empty());
    EXPECT_EQ(reply.timelines.at(4).positions, (std::vector<std::uint32_t> { 3 }));
}

// ---------------------------------------------------- reduced timeline

TEST(ReducedMetricTimeline, EveryReductionOfAPixel)
{
    const Ctp::ValueStatistics statistics { -1.0, 5.0, 6.0, 4 };
    EXPECT_EQ(Ctp::ReducedMetricTimeline::reduce(statistics, 1), -1.0);
    EXPECT_EQ(Ctp::ReducedMetricTimeline::reduce(statistics, 2), 5.0);
    EXPECT_EQ(Ctp::ReducedMetricTimeline::reduce(statistics, 4), 1.5);
    EXPECT_EQ(Ctp::ReducedMetricTimeline::reduce(statistics, 8), 6.0);
    for (const std::uint32_t reduction : { 1u, 2u, 3u, 4u, 8u, 16u })
        EXPECT_TRUE(std::isnan(Ctp::ReducedMetricTimeline::reduce(Ctp::ValueStatistics {}, reduction)));
    try {
        Ctp::ReducedMetricTimeline::reduce(statistics, 3);
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "Unknown reduction operation specified!");
    }
}

TEST(ReducedMetricTimeline, RunsJoinAcrossPixelRecordsAndSumToTheWidth)
{
    // Maxima 5, 5, 7 in runs of 2, 3, 1; empty pixels reduce to NaN.
    Timeline t = row({ pixel(1, 5, 6, 2), pixel(2, 5, 9, 3), pixel(0, 7, 7, 1), Pixel {} }, { 2, 3, 1, 2 });
    t.properties = 9;
    Ctp::ReducedMetricTimeline::ClientRequest request;
    request.reduction = Ctp::ReducedMetricTimeline::MAXIMUM;
    const Ctp::ReducedMetricTimeline::ServerReply reply = Boss::Merge::reduceTimelines(replyOf({ { 0, t } }), request);
    const Ctp::ReducedMetricTimeline::Timeline& reduced = reply.timelines.at(0);
    EXPECT_EQ(reduced.positions, (std::vector<std::uint32_t> { 5, 1, 1, 1 }));
    ASSERT_EQ(reduced.values.size(), 4u);
    EXPECT_EQ(reduced.values[0], 5.0);
    EXPECT_EQ(reduced.values[1], 7.0);
    EXPECT_TRUE(std::isnan(reduced.values[2]) && std::isnan(reduced.values[3]));
    EXPECT_EQ(reduced.properties, 9u);
    EXPECT_EQ(reply.request, request);
}

// -------------------------------------------------------- histograms

TEST(MetricHistogramMerge, BinsAddUpAndEmptyRepliesAddNothing)
{
    struct Case {
        std::vector<std::uint64_t> first, second, merged;
    };
    const std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    const std::vector<Case> cases {
        { { 1, 2, 3 }, { 4, 5, 6 }, { 5, 7, 9 } },
        { {}, { 1, 2, 3 }, { 1, 2, 3 } },
        { { 1, 2, 3 }, {}, { 1, 2, 3 } },
        { {}, {}, {} },
        { { top, 1 }, { 2, 1 }, { 1, 2 } },
    };
    for (const Case& c : cases) {
        Stp::MetricHistogram::WorkerReply first;
        first.frequencies = c.first;
        Stp::MetricHistogram::WorkerReply second;
        second.frequencies = c.second;
        Boss::Merge::mergeHistograms(first, std::move(second));
        EXPECT_EQ(first.frequencies, c.merged);
    }
    Stp::MetricHistogram::WorkerReply four;
    four.frequencies.assign(4, 1);
    Stp::MetricHistogram::WorkerReply five;
    five.frequencies.assign(5, 1);
    try {
        Boss::Merge::mergeHistograms(four, std::move(five));
        ADD_FAILURE() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "All histograms to merge must have the same number of bins!");
    }
}

// ------------------------------------------------------------ records

TEST(MetricRecords, DefaultsOfAnEmptyReducedRequest)
{
    const auto request = decode<Ctp::ReducedMetricTimeline::ClientRequest>([](auto& pk) { pk.pack_map(0); });
    EXPECT_EQ(request, Ctp::ReducedMetricTimeline::ClientRequest {});
    EXPECT_EQ(request.reduction, Ctp::ReducedMetricTimeline::AVERAGE);
    EXPECT_EQ(request.metricTimeline.timeline.timelineWidth, 0u);
    EXPECT_TRUE(request.metricTimeline.locationSelection.contains(std::numeric_limits<int>::min()));
    EXPECT_TRUE(request.metricTimeline.locationSelection.contains(std::numeric_limits<int>::max()));
}

TEST(MetricRecords, WrongKindsAndRangesAreTypeErrors)
{
    using Write = std::function<void(msgpack::packer<msgpack::sbuffer>&)>;
    const auto reduction = [](auto value) -> Write {
        return [value](auto& pk) {
            pk.pack_map(1);
            pk.pack(std::string("Reduction"));
            pk.pack(value);
        };
    };
    const std::vector<std::pair<const char*, Write>> reducedCases {
        { "negative reduction", reduction(std::int64_t { -1 }) },
        { "reduction above 32 bits", reduction(std::uint64_t { 0x100000000 }) },
        { "reduction as text", reduction(std::string("4")) },
        { "not a map", [](auto& pk) { pk.pack_array(0); } },
        { "integer key",
            [](auto& pk) {
                pk.pack_map(1);
                pk.pack(1);
                pk.pack(1);
            } },
    };
    for (const auto& [name, write] : reducedCases)
        EXPECT_THROW(decode<Ctp::ReducedMetricTimeline::ClientRequest>(write), msgpack::type_error) << name;

    const auto frequencies = [](auto value) -> Write {
        return [value](auto& pk) {
            pk.pack_map(1);
            pk.pack(std::string("Frequencies"));
            pk.pack_array(1);
            pk.pack(value);
        };
    };
    EXPECT_THROW(decode<Ctp::MetricHistogram::ServerReply>(frequencies(1.5)), msgpack::type_error);
    EXPECT_THROW(decode<Ctp::MetricHistogram::ServerReply>(frequencies(-1)), msgpack::type_error);
    EXPECT_EQ(decode<Ctp::MetricHistogram::ServerReply>(frequencies(5)).frequencies, std::vector<std::uint64_t> { 5 });

    // A selection bound beyond 32 bits.
    const Write wideSelection = [](auto& pk) {
        pk.pack_map(1);
        pk.pack(std::string("LocationSelection"));
        pk.pack_map(1);
        pk.pack(std::string("Ranges"));
        pk.pack_array(1);
        pk.pack_array(2);
        pk.pack(0);
        pk.pack(std::uint64_t { 0x80000000 });
    };
    EXPECT_THROW(decode<Ctp::MetricTimeline::ClientRequest>(wideSelection), msgpack::type_error);
}

TEST(MetricRecords, ServerRepliesRoundTrip)
{
    Ctp::ReducedMetricTimeline::ServerReply reduced;
    reduced.request.reduction = Ctp::ReducedMetricTimeline::SUM;
    reduced.request.metricTimeline.metricExpression = "\"a\" source-counter";
    reduced.timelines[-3] = { { 1.0, nan }, { 4, 1 }, 2 };
    MsgPack packed;
    packed.store(reduced);
    EXPECT_EQ(packed.as<Ctp::ReducedMetricTimeline::ServerReply>(), reduced);

    Ctp::MetricTimeline::ServerReply full;
    full.request.timeline.timelineWidth = 2;
    Pixel p = pixel(1, 2, 3, 2);
    p.minL = CompressedSet<int>::fromValues({ 4 });
    full.timelines[5] = row({ p }, { 2 });
    full.timelines[5].previousSample = { 1.0, 2.0 };
    MsgPack packedFull;
    packedFull.store(full);
    EXPECT_EQ(packedFull.as<Ctp::MetricTimeline::ServerReply>(), full);
}

} // namespace
