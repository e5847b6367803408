// The metric histogram, the metric timeline (with and without aggregate
// operations) and the reduced metric timeline as a client sees them: the
// internal server (a boss and 1, 2 or 4 workers joined by the in-process
// RPC) opens and loads an OTF2 archive with a counter through its own
// requests. Every split of the trace must give the same replies; the
// reduced timeline must be the reduction of the full one; every row must
// cover the requested width; hostile requests each get one error reply
// while the session goes on.

#include "AnalysisTestSupport.h"
#include "HostileRequests.h"
#include "server/boss/service/InternalServerTestSupport.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include "boss/analysis/MetricTimelineRequest.h"

#include "serialization/Command.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/CtpError.h"
#include "serialization/Envelope.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/MetricMessages.h"
#include "serialization/OpenTraceMessages.h"
#include "serialization/RecordRules.h"
#include "serialization/TraceContext.h"
#include "worker/signals/MetricExpressionParser.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace {

using namespace servertest;
using namespace analysistest;
namespace fs = std::filesystem;

// Four processes of two threads (OTF2 location 2k + t); every thread
// records the counter "load" at its own times, values 0 to 10.
std::string writeCounterArchive(const fs::path& dir)
{
    using namespace otf2test;
    Otf2ArchiveWriter w;
    for (std::uint32_t k = 0; k < 4; ++k) {
        w.locationGroup({ .id = k, .name = "Process " + std::to_string(k) });
        for (std::uint64_t t = 0; t < 2; ++t)
            w.location({ .id = 2 * k + t, .name = "T" + std::to_string(t), .group = k });
    }
    w.region({ .id = 1, .name = "main" });
    w.metricMember({ .id = 0, .name = "load", .mode = MetricMode::AbsolutePoint, .valueType = ValueType::Double });
    w.metricClass({ .id = 0,
        .members = { 0 },
        .occurrence = MetricOccurrence::SynchronousStrict,
        .recorderKind = RecorderKind::Cpu });
    for (std::uint64_t l = 0; l < 8; ++l) {
        w.enter(l, 5 + l, 1);
        for (std::uint64_t i = 0; i < 20; ++i)
            w.metric(l, 10 + 4 * i + l, 0, { static_cast<double>((3 * l + 7 * i) % 11) });
        w.leave(l, 200, 1);
    }
    return w.write(dir).string();
}

std::string counterExpression(std::int32_t counter)
{
    return "\"" + std::to_string(counter) + "\" \"stairstep\" source-counter";
}

// A connected client of a server that has opened and loaded anchor.
struct OpenSession {
    OpenSession(std::uint32_t workers, const std::string& anchor)
        : server(workers)
    {
        EXPECT_TRUE(client.connect());
        const UniParListC open
            = ask(client, clientRequest(Ctp::OPEN_TRACE, 1, Ctp::OpenTrace::ClientRequest { anchor }), 120s);
        EXPECT_FALSE(isError(open)) << textAt(open, Ctp::ReplyKey::ErrorMessage);
        Ctp::LoadEvents::ClientRequest everything;
        everything.locationSelection = serialization::fullSet<int>();
        const UniParListC load = ask(client, clientRequest(Ctp::LOAD_EVENTS, 2, everything), 120s);
        EXPECT_FALSE(isError(load)) << textAt(load, Ctp::ReplyKey::ErrorMessage);
        context = payloadOf<Stp::TraceContext>(ask(client, request(Ctp::GET_CONTEXT, 3)));
        for (const auto& [id, location] : context.locations.locations)
            locations.push_back(id);
        std::sort(locations.begin(), locations.end());
        for (const auto& [id, counter] : context.counters.counter)
            counters.push_back(id);
        std::sort(counters.begin(), counters.end());
    }
    ~OpenSession()
    {
        client.send(request(Ctp::SHUTDOWN, 999));
        EXPECT_TRUE(server.finishedWithin(30s));
    }

    template <typename Reply, typename Request> Reply answer(std::uint32_t command, const Request& payload)
    {
        return payloadOf<Reply>(ask(client, clientRequest(command, ++queryRef, payload)));
    }

    // Rows: 0 every location, 1 the first two, 2 the first alone.
    Ctp::MetricTimeline::ClientRequest timelineRequest(const std::string& expression, std::uint32_t width) const
    {
        Ctp::MetricTimeline::ClientRequest r;
        r.timeline.startTime = context.startTime;
        r.timeline.stopTime = context.stopTime;
        r.timeline.timelineWidth = width;
        r.timeline.locationGroups[0] = CompressedSet<int>::fromValues(locations);
        r.timeline.locationGroups[1] = CompressedSet<int>::fromValues({ locations.at(0), locations.at(1) });
        r.timeline.locationGroups[2] = CompressedSet<int>::fromValues({ locations.at(0) });
        r.metricExpression = expression;
        return r;
    }

    InternalServer server;
    Client client;
    Stp::TraceContext context;
    std::vector<std::int32_t> locations;
    std::vector<std::int32_t> counters;
    std::int32_t queryRef = 10;
};

// Sums of doubles depend on the order in which workers and locations are
// added up: equal up to rounding. Everything else must be equal.
bool near(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b)) || std::abs(a - b) <= 1e-9 * std::max(std::abs(a), std::abs(b));
}

bool nearPixel(const Ctp::MetricTimeline::Pixel& a, const Ctp::MetricTimeline::Pixel& b)
{
    const auto statistics = [](const Ctp::ValueStatistics& x, const Ctp::ValueStatistics& y) {
        return near(x.minimum, y.minimum) && near(x.maximum, y.maximum) && near(x.sum, y.sum) && x.count == y.count;
    };
    return near(a.s0, b.s0) && near(a.s1, b.s1) && statistics(a.ss, b.ss) && statistics(a.is, b.is)
        && near(a.maxS, b.maxS) && a.minL == b.minL && a.maxL == b.maxL;
}

// Column by column: runs may split where sums differ in their last bits.
std::string differenceOf(const Ctp::MetricTimeline::Timeline& a, const Ctp::MetricTimeline::Timeline& b)
{
    if (!near(a.previousSample.time, b.previousSample.time) || !near(a.previousSample.value, b.previousSample.value)
        || !near(a.nextSample.time, b.nextSample.time) || !near(a.nextSample.value, b.nextSample.value))
        return "samples";
    if (a.properties != b.properties)
        return "properties";
    const auto x = Ctp::MetricTimeline::combineValueCounts(a.pixels, a.positions);
    const auto y = Ctp::MetricTimeline::combineValueCounts(b.pixels, b.positions);
    if (x.size() != y.size())
        return "width";
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!nearPixel(x[i], y[i]))
            return "column " + std::to_string(i);
    }
    return {};
}

std::string differenceOf(const Ctp::ReducedMetricTimeline::Timeline& a, const Ctp::ReducedMetricTimeline::Timeline& b)
{
    if (a.properties != b.properties)
        return "properties";
    const auto x = Ctp::ReducedMetricTimeline::expandValueCounts(a.values, a.positions);
    const auto y = Ctp::ReducedMetricTimeline::expandValueCounts(b.values, b.positions);
    if (x.size() != y.size())
        return "width";
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!near(x[i], y[i]))
            return "column " + std::to_string(i) + ": " + std::to_string(x[i]) + " against " + std::to_string(y[i]);
    }
    return {};
}

template <typename Reply> void expectSameRows(const Reply& split, const Reply& one, const std::string& what)
{
    ASSERT_EQ(split.timelines.size(), one.timelines.size()) << what;
    for (const auto& [id, row] : one.timelines) {
        ASSERT_TRUE(split.timelines.contains(id)) << what << " row " << id;
        EXPECT_EQ(differenceOf(split.timelines.at(id), row), "") << what << " row " << id;
    }
}

struct Answers {
    Ctp::MetricTimeline::ServerReply timeline;
    std::map<std::uint32_t, Ctp::ReducedMetricTimeline::ServerReply> reduced;
    Ctp::MetricHistogram::ServerReply histogram;
    Ctp::MetricTimeline::ServerReply aggregate;
    Ctp::MetricTimeline::ServerReply narrowAggregate;
    Ctp::ReducedMetricTimeline::ServerReply reducedAggregate;
};

constexpr std::uint32_t width = 64;

Answers answersOf(OpenSession& session, const std::string& expression)
{
    Answers answers;
    const Ctp::MetricTimeline::ClientRequest request = session.timelineRequest(expression, width);
    answers.timeline = session.answer<Ctp::MetricTimeline::ServerReply>(Ctp::GET_METRIC_TIMELINE, request);
    EXPECT_EQ(answers.timeline.request, request);
    for (const std::uint32_t reduction : { 1u, 2u, 4u, 8u }) {
        Ctp::ReducedMetricTimeline::ClientRequest reduced;
        reduced.metricTimeline = request;
        reduced.reduction = static_cast<Ctp::ReducedMetricTimeline::Reduction>(reduction);
        answers.reduced[reduction]
            = session.answer<Ctp::ReducedMetricTimeline::ServerReply>(Ctp::GET_REDUCED_METRIC_TIMELINE, reduced);
        EXPECT_EQ(answers.reduced[reduction].request, reduced);
    }

    Ctp::MetricHistogram::ClientRequest histogram;
    histogram.startTime = session.context.startTime;
    histogram.stopTime = session.context.stopTime;
    // The values the timeline saw, one more at the top: every bin is one
    // unit wide for the fixture's counter.
    histogram.minimumValue = std::numeric_limits<double>::max();
    histogram.maximumValue = std::numeric_limits<double>::lowest();
    for (const auto& [id, row] : answers.timeline.timelines) {
        for (const Ctp::MetricTimeline::Pixel& pixel : row.pixels) {
            if (pixel.is.count == 0)
                continue;
            histogram.minimumValue = std::min(histogram.minimumValue, pixel.is.minimum);
            histogram.maximumValue = std::max(histogram.maximumValue, pixel.is.maximum + 1.0);
        }
    }
    histogram.binCount = 11;
    histogram.metricExpression = expression;
    answers.histogram = session.answer<Ctp::MetricHistogram::ServerReply>(Ctp::GET_METRIC_HISTOGRAM, histogram);
    EXPECT_EQ(answers.histogram.request, histogram);

    // The row's value against the greatest of its entity's own.
    const std::string aggregated = expression + " " + expression + " \"maximum\" aggregate -";
    // Row 3 names the processes: more member entities than calls may run
    // at once, and aggregates over everything under a process.
    Ctp::MetricTimeline::ClientRequest aggregate = session.timelineRequest(aggregated, width);
    std::vector<int> processes;
    for (const auto& [id, group] : session.context.locationGroups.groups)
        processes.push_back(id);
    aggregate.timeline.locationGroups[3] = CompressedSet<int>::fromValues(processes);
    answers.aggregate = session.answer<Ctp::MetricTimeline::ServerReply>(Ctp::GET_METRIC_TIMELINE, aggregate);
    EXPECT_EQ(answers.aggregate.request, aggregate);
    Ctp::ReducedMetricTimeline::ClientRequest reducedAggregate;
    reducedAggregate.metricTimeline = aggregate;
    reducedAggregate.reduction = Ctp::ReducedMetricTimeline::SUM;
    answers.reducedAggregate
        = session.answer<Ctp::ReducedMetricTimeline::ServerReply>(Ctp::GET_REDUCED_METRIC_TIMELINE, reducedAggregate);
    // One column: the aggregates are sampled finer, the reply is not.
    answers.narrowAggregate = session.answer<Ctp::MetricTimeline::ServerReply>(
        Ctp::GET_METRIC_TIMELINE, session.timelineRequest(aggregated, 1));
    for (const auto& [id, row] : answers.narrowAggregate.timelines)
        EXPECT_EQ(std::accumulate(row.positions.begin(), row.positions.end(), 0u), 1u) << id;
    return answers;
}

// Whether some column of some row holds a value.
bool hasValues(const Ctp::MetricTimeline::ServerReply& reply)
{
    for (const auto& [id, row] : reply.timelines) {
        for (const Ctp::MetricTimeline::Pixel& pixel : row.pixels) {
            if (pixel.is.count > 0)
                return true;
        }
    }
    return false;
}

std::uint64_t columnsOf(const std::vector<std::uint32_t>& positions)
{
    return std::accumulate(positions.begin(), positions.end(), std::uint64_t { 0 });
}

// Every row in run form over exactly the width; the reduced rows are the
// reductions of the full ones, column by column.
void expectConsistent(const Answers& answers)
{
    for (const auto* reply : { &answers.timeline, &answers.aggregate }) {
        for (const auto& [id, row] : reply->timelines) {
            EXPECT_EQ(row.positions.size(), row.pixels.size()) << id;
            EXPECT_EQ(columnsOf(row.positions), width) << id;
        }
    }
    for (const auto& [reduction, reply] : answers.reduced) {
        ASSERT_EQ(reply.timelines.size(), answers.timeline.timelines.size());
        for (const auto& [id, row] : reply.timelines) {
            EXPECT_EQ(columnsOf(row.positions), width) << id;
            const Ctp::MetricTimeline::Timeline& full = answers.timeline.timelines.at(id);
            std::vector<double> expected;
            for (const Ctp::MetricTimeline::Pixel& pixel :
                Ctp::MetricTimeline::combineValueCounts(full.pixels, full.positions))
                expected.push_back(Ctp::ReducedMetricTimeline::reduce(pixel.is, reduction));
            Ctp::ReducedMetricTimeline::Timeline rebuilt;
            rebuilt.positions = Ctp::ReducedMetricTimeline::compressValueRuns(expected);
            rebuilt.values = expected;
            rebuilt.properties = full.properties;
            EXPECT_EQ(differenceOf(row, rebuilt), "") << "row " << id << " reduction " << reduction;
        }
    }
    for (const auto& [id, row] : answers.reducedAggregate.timelines)
        EXPECT_EQ(columnsOf(row.positions), width) << id;
}

void expectSame(const Answers& split, const Answers& one)
{
    expectSameRows(split.timeline, one.timeline, "timeline");
    for (const auto& [reduction, reply] : one.reduced)
        expectSameRows(split.reduced.at(reduction), reply, "reduction " + std::to_string(reduction));
    EXPECT_EQ(split.histogram, one.histogram);
    expectSameRows(split.aggregate, one.aggregate, "aggregate");
    expectSameRows(split.narrowAggregate, one.narrowAggregate, "one-column aggregate");
    expectSameRows(split.reducedAggregate, one.reducedAggregate, "reduced aggregate");
}

TEST(MetricRequests, CounterArchiveAnswersAlikeOnOneTwoAndFourWorkers)
{
    testsupport::TempDir dir;
    const std::string anchor = writeCounterArchive(dir.path());
    std::optional<Answers> one;
    for (const std::uint32_t workers : { 1u, 2u, 4u }) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        OpenSession session(workers, anchor);
        ASSERT_EQ(session.locations.size(), 8u);
        ASSERT_FALSE(session.counters.empty());
        const Answers answers = answersOf(session, counterExpression(session.counters.front()));
        expectConsistent(answers);
        if (!one) {
            one = answers;
            ASSERT_EQ(one->timeline.timelines.size(), 3u);
            // Every location's samples fall into the window: 8 x 20 values.
            EXPECT_EQ(std::accumulate(
                          one->histogram.frequencies.begin(), one->histogram.frequencies.end(), std::uint64_t { 0 }),
                160u);
            EXPECT_GE(one->aggregate.timelines.size(), 3u);
            EXPECT_TRUE(hasValues(one->timeline));
            EXPECT_TRUE(hasValues(one->aggregate));
            EXPECT_TRUE(hasValues(one->narrowAggregate));
            EXPECT_EQ(one->narrowAggregate.timelines.size(), 3u);
        } else {
            expectSame(answers, *one);
        }
    }
}

TEST(MetricRequests, RealPapiArchiveAnswersAlikeOnOneTwoAndFourWorkers)
{
    const fs::path anchor = testsupport::realOtf2Archive("ping-pong-otf2-papi");
    if (anchor.empty())
        return;
    std::optional<Answers> one;
    for (const std::uint32_t workers : { 1u, 2u, 4u }) {
        SCOPED_TRACE(std::to_string(workers) + " workers");
        OpenSession session(workers, anchor.string());
        ASSERT_GE(session.locations.size(), 2u);
        ASSERT_FALSE(session.counters.empty());
        const Answers answers = answersOf(session, counterExpression(session.counters.front()));
        expectConsistent(answers);
        if (!one) {
            one = answers;
            EXPECT_TRUE(hasValues(one->timeline));
            EXPECT_TRUE(hasValues(one->aggregate));
            EXPECT_GT(std::accumulate(
                          one->histogram.frequencies.begin(), one->histogram.frequencies.end(), std::uint64_t { 0 }),
                0u);
        } else {
            expectSame(answers, *one);
        }
    }
}

// ---------------------------------------------------------- hostile

template <typename Record> PackValue packed(const Record& record)
{
    return [record](msgpack::packer<msgpack::sbuffer>& pk) { serialization::write(pk, record); };
}

TEST(MetricRequests, HostileRequestsGetOneErrorReplyAndTheSessionLives)
{
    testsupport::TempDir dir;
    OpenSession session(2, writeCounterArchive(dir.path()));
    ASSERT_FALSE(session.counters.empty());
    const std::string expression = counterExpression(session.counters.front());
    const Ctp::MetricTimeline::ClientRequest timeline = session.timelineRequest(expression, width);
    Ctp::ReducedMetricTimeline::ClientRequest reduced;
    reduced.metricTimeline = timeline;
    Ctp::MetricHistogram::ClientRequest histogram;
    histogram.startTime = session.context.startTime;
    histogram.stopTime = session.context.stopTime;
    histogram.minimumValue = 0.0;
    histogram.maximumValue = 10.0;
    histogram.binCount = 10;
    histogram.metricExpression = expression;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Ctp::Error::Type invalid = Ctp::Error::InvalidArgument;
    using MT = Ctp::MetricTimeline::ClientRequest;
    using RT = Ctp::ReducedMetricTimeline::ClientRequest;
    using MH = Ctp::MetricHistogram::ClientRequest;
    const std::string aggregated = expression + " \"sum\" aggregate";
    // Parses on the boss, fails in the workers' aggregate stage.
    const std::string refusedAggregate = "\"x\" \"stairstep\" source-counter \"sum\" aggregate";
    EXPECT_NO_THROW(MetricExpressionParser::parseWithAggregates(refusedAggregate));

    const auto timelineWith = [&](auto change) { return with(Ctp::GET_METRIC_TIMELINE, changed(timeline, change)); };
    const auto reducedWith
        = [&](auto change) { return with(Ctp::GET_REDUCED_METRIC_TIMELINE, changed(reduced, change)); };
    const auto histogramWith = [&](auto change) { return with(Ctp::GET_METRIC_HISTOGRAM, changed(histogram, change)); };
    const std::vector<Hostile> rows {
        { "width 2^32 - 1", timelineWith([](MT& r) { r.timeline.timelineWidth = 0xffffffffu; }), invalid },
        { "reduced width 2^32 - 1", reducedWith([](RT& r) { r.metricTimeline.timeline.timelineWidth = 0xffffffffu; }),
            invalid },
        { "rows times width", timelineWith([](MT& r) {
             r.timeline.timelineWidth = 65536;
             for (int row = 0; row < 1000; ++row)
                 r.timeline.locationGroups[row] = CompressedSet<int>::fromValues({ 0 });
         }),
            invalid },
        { "unknown reduction 3",
            reducedWith([](RT& r) { r.reduction = static_cast<Ctp::ReducedMetricTimeline::Reduction>(3); }), invalid },
        { "unknown reduction 3 with an aggregate", reducedWith([&](RT& r) {
             r.reduction = static_cast<Ctp::ReducedMetricTimeline::Reduction>(3);
             r.metricTimeline.metricExpression = aggregated;
         }),
            invalid },
        { "unknown reduction 0",
            reducedWith([](RT& r) { r.reduction = static_cast<Ctp::ReducedMetricTimeline::Reduction>(0); }), invalid },
        { "bins beyond the cap", histogramWith([](MH& r) { r.binCount = 0xffffffffu; }), invalid },
        { "NaN start", timelineWith([&](MT& r) { r.timeline.startTime = nan; }), invalid },
        { "infinite stop",
            reducedWith([](RT& r) { r.metricTimeline.timeline.stopTime = std::numeric_limits<double>::infinity(); }),
            invalid },
        { "reversed window", timelineWith([](MT& r) { std::swap(r.timeline.startTime, r.timeline.stopTime); }),
            invalid },
        { "reversed histogram window", histogramWith([](MH& r) { std::swap(r.startTime, r.stopTime); }), invalid },
        { "NaN histogram window", histogramWith([&](MH& r) { r.stopTime = nan; }), invalid },
        { "NaN value range", histogramWith([&](MH& r) { r.maximumValue = nan; }), invalid },
        { "reversed value range", histogramWith([](MH& r) { std::swap(r.minimumValue, r.maximumValue); }), invalid },
        { "overlong expression", timelineWith([](MT& r) { r.metricExpression = std::string(70000, ' '); }), invalid },
        { "overlong histogram expression", histogramWith([](MH& r) { r.metricExpression = std::string(70000, ' '); }),
            invalid },
        { "expression that does not parse", timelineWith([](MT& r) { r.metricExpression = "\"1\" +"; }), anyError },
        { "aggregate with an unknown reduction",
            timelineWith([&](MT& r) { r.metricExpression = expression + " \"median\" aggregate"; }), invalid },
        { "aggregate of an operator missing its operand",
            reducedWith([&](RT& r) { r.metricTimeline.metricExpression = "\"1\" + \"sum\" aggregate"; }), anyError },
        { "more aggregates than may run at once", timelineWith([&](MT& r) {
             r.metricExpression = aggregated;
             for (int i = 0; i < 16; ++i)
                 r.metricExpression += " " + aggregated + " +";
         }),
            invalid },
        { "aggregate the workers refuse", timelineWith([&](MT& r) { r.metricExpression = refusedAggregate; }),
            anyError },
        { "aggregate without its reduction",
            timelineWith([&](MT& r) { r.metricExpression = expression + " aggregate"; }), anyError },
        { "timeline as text",
            oneKey(Ctp::GET_METRIC_TIMELINE, "Timeline", [](auto& pk) { pk.pack(std::string("wide")); }), anyError },
        { "width as a negative number",
            oneKey(Ctp::GET_METRIC_TIMELINE, "Timeline",
                [](auto& pk) {
                    pk.pack_map(1);
                    pk.pack(std::string("TimelineWidth"));
                    pk.pack(-5);
                }),
            anyError },
        { "reduction as text",
            oneKey(Ctp::GET_REDUCED_METRIC_TIMELINE, "Reduction", [](auto& pk) { pk.pack(std::string("4")); }),
            anyError },
        { "negative bin count", oneKey(Ctp::GET_METRIC_HISTOGRAM, "BinCount", [](auto& pk) { pk.pack(-1); }),
            anyError },
        { "expression as a number", oneKey(Ctp::GET_METRIC_HISTOGRAM, "MetricExpression", [](auto& pk) { pk.pack(7); }),
            anyError },
        { "payload not a map", raw(Ctp::GET_REDUCED_METRIC_TIMELINE, [](auto& pk) { pk.pack_array(0); }), anyError },
    };
    // One reply each, and the session still answers.
    expectOneReplyEach(session.client, rows, [&](std::int32_t queryRef) {
        const auto fine = payloadOf<Ctp::MetricTimeline::ServerReply>(
            ask(session.client, clientRequest(Ctp::GET_METRIC_TIMELINE, queryRef, timeline)));
        EXPECT_EQ(fine.timelines.size(), 3u);
    });
}

TEST(MetricRequests, WithoutAnOpenTraceEveryMetricRequestGetsOneErrorReply)
{
    InternalServer server(2);
    Client client;
    ASSERT_TRUE(client.connect());
    Ctp::MetricTimeline::ClientRequest timeline;
    timeline.timeline.stopTime = 1.0;
    timeline.timeline.timelineWidth = 4;
    timeline.metricExpression = "\"0\" \"stairstep\" source-counter";
    Ctp::ReducedMetricTimeline::ClientRequest reduced;
    reduced.metricTimeline = timeline;
    Ctp::MetricHistogram::ClientRequest histogram;
    histogram.stopTime = 1.0;
    const std::vector<std::pair<std::uint32_t, PackValue>> requests {
        { Ctp::GET_METRIC_TIMELINE, packed(timeline) },
        { Ctp::GET_REDUCED_METRIC_TIMELINE, packed(reduced) },
        { Ctp::GET_METRIC_HISTOGRAM, packed(histogram) },
    };
    std::int32_t queryRef = 20;
    for (const auto& [command, payload] : requests) {
        const UniParListC reply = ask(client, rawRequest(command, ++queryRef, payload));
        EXPECT_TRUE(isError(reply)) << command;
    }
    client.send(request(Ctp::SHUTDOWN, 999));
    EXPECT_TRUE(server.finishedWithin(30s));
}

TEST(MetricRequests, MemberIdsOfACyclicGroupTreeEndAndGroupTimelinesNeverOverwrite)
{
    Stp::TraceContext context;
    context.locationGroups.groups[100].members = { 1, 2 };
    context.locationGroups.groups[100].subGroups = { 101 };
    context.locationGroups.groups[101].members = { 3 };
    // A trace whose definitions loop back.
    context.locationGroups.groups[101].subGroups = { 100, 101 };
    std::vector<std::int32_t> ids = Boss::Analysis::collectMemberIds(context, 100);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::int32_t> { 1, 2, 3, 100, 101 }));
    EXPECT_EQ(Boss::Analysis::collectMemberIds(context, 7), std::vector<std::int32_t> { 7 });

    Stp::MetricTimeline::WorkerReply reply;
    Ctp::MetricTimeline::Timeline row;
    row.properties = 5;
    Boss::Analysis::insertGroupTimelines(reply, { 4, 6 }, Ctp::MetricTimeline::Timeline(row));
    EXPECT_EQ(reply.timelines.size(), 2u);
    EXPECT_EQ(reply.timelines.at(6).properties, 5u);
    Boss::Analysis::insertGroupTimelines(reply, {}, Ctp::MetricTimeline::Timeline(row));
    EXPECT_EQ(reply.timelines.size(), 2u);
    try {
        Boss::Analysis::insertGroupTimelines(reply, { 8, 6 }, std::move(row));
        ADD_FAILURE() << "no error";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "A timeline for one of the groups already exists!");
    }
    EXPECT_FALSE(reply.timelines.contains(8));
}

} // namespace
