// The I/O summary, the I/O summary timeline and the I/O state timeline as a
// client sees them: the internal server (a boss and 1, 2
// or 4 workers joined by the in-process RPC) serving the synthetic trace of
// eight locations. Every split of the trace must give the same replies,
// equal to tables worked out by hand, and hostile requests must each get
// exactly one error reply while the session goes on.
//
// The trace's I/O: location l performs five operations k = 0..4 starting at
// 15 + l + 13k and taking 2 + k, on handle 1 + (k + l) % 3, of type k % 2,
// moving 1000 (k + 1) bytes; k = 0, 2, 4 carry flag 50, k = 3 flags 50 and
// 51, k = 1 none. Handles 1 and 2 are POSIX I/O (paradigm 3), handle 3 MPI
// I/O (paradigm 4); no handle has a file, so every operation is filed
// under file -2.

#include "AnalysisTestSupport.h"
#include "HostileRequests.h"
#include "server/worker/GroupTimelinesTestSupport.h"
#include "server/worker/SyntheticTraceReader.h"

#include "serialization/Command.h"
#include "serialization/CtpError.h"
#include "serialization/IoStateTimelineMessages.h"
#include "serialization/IoSummaryMessages.h"
#include "worker/queries/IoStateTimelineQuery.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace grouptimelinestest;
using namespace servertest;
using namespace analysistest;

void registerWorkerFunctions(intercom::RpcRegistry& registry, Worker::SessionManager& manager)
{
    analysistest::registerTestTrace(
        registry, manager, [](Worker::Session* session) { return std::make_unique<SyntheticReader>(session); });
}

struct Served : analysistest::Served {
    explicit Served(std::uint32_t workers)
        : analysistest::Served(workers, registerWorkerFunctions)
    {
    }
};

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

Ctp::IoSummary::ClientRequest summaryRequest(double start = 0.0, double stop = 200.0)
{
    Ctp::IoSummary::ClientRequest request;
    request.startTime = start;
    request.stopTime = stop;
    return request;
}

Ctp::IoSummary::ServerReply askSummary(Served& served, const Ctp::IoSummary::ClientRequest& request)
{
    static std::int32_t queryRef = 10;
    return payloadOf<Ctp::IoSummary::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_IO_SUMMARY, ++queryRef, request)));
}

// Key to count, duration sum and size sum of one grouping.
struct Figures {
    std::uint64_t count;
    double duration;
    double size;
    friend bool operator==(const Figures&, const Figures&) = default;
};

template <typename Key> std::map<Key, Figures> figuresOf(const Ctp::DataTransferSummary<Key>& summary)
{
    std::map<Key, Figures> result;
    for (const auto& [key, statistics] : summary.values)
        result[key] = { statistics.count, statistics.duration.sum, statistics.size.sum };
    return result;
}

template <typename Key> std::uint64_t totalCount(const Ctp::DataTransferSummary<Key>& summary)
{
    std::uint64_t total = 0;
    for (const auto& [key, statistics] : summary.values)
        total += statistics.count;
    return total;
}

class IoSummaryRequests : public testing::TestWithParam<std::uint32_t> { };

TEST_P(IoSummaryRequests, WholeTraceMatchesTheHandTable)
{
    Served served(GetParam());
    served.openTrace();
    const Ctp::IoSummary::ServerReply reply = askSummary(served, summaryRequest());
    EXPECT_EQ(reply.request, summaryRequest());

    // Sizes 1000 (k + 1): eight operations each, durations 2 + k.
    const std::map<std::uint64_t, Figures> bySize { { 1000, { 8, 16.0, 8000.0 } }, { 2000, { 8, 24.0, 16000.0 } },
        { 3000, { 8, 32.0, 24000.0 } }, { 4000, { 8, 40.0, 32000.0 } }, { 5000, { 8, 48.0, 40000.0 } } };
    EXPECT_EQ(figuresOf(reply.groupedBySize), bySize);
    // Type 0: k = 0, 2, 4; type 1: k = 1, 3.
    const std::map<std::int32_t, Figures> byType { { 0, { 24, 96.0, 72000.0 } }, { 1, { 16, 64.0, 48000.0 } } };
    EXPECT_EQ(figuresOf(reply.groupedByType), byType);
    const std::map<std::int32_t, Figures> byFile { { -2, { 40, 160.0, 120000.0 } } };
    EXPECT_EQ(figuresOf(reply.groupedByFile), byFile);
    // Handle 1 + (k + l) % 3 over l = 0..7, k = 0..4.
    std::map<std::int32_t, std::uint64_t> byHandle;
    for (const auto& [handle, figures] : figuresOf(reply.groupedByHandle))
        byHandle[handle] = figures.count;
    EXPECT_EQ(byHandle, (std::map<std::int32_t, std::uint64_t> { { 1, 13 }, { 2, 14 }, { 3, 13 } }));

    // Minima and maxima come through the merge unchanged.
    const Ctp::DataTransferStatistics& type1 = reply.groupedByType.values.at(1);
    EXPECT_EQ(type1.duration.minimum, 3.0);
    EXPECT_EQ(type1.duration.maximum, 5.0);
    EXPECT_EQ(type1.startTime.minimum, 28.0);
    EXPECT_EQ(type1.startTime.maximum, 15.0 + 7 + 39.0);
}

struct FilterRow {
    std::string name;
    Ctp::IoSummary::ClientRequest request;
    std::uint64_t count;
};

TEST_P(IoSummaryRequests, FiltersAndWindowsSelectTheHandCountedOperations)
{
    const std::vector<FilterRow> rows {
        { "MPI I/O only",
            changed(summaryRequest(),
                [](auto& r) { r.filter.paradigmSelection = CompressedSet<int>::fromValues({ mpiIoParadigm }); }),
            13 },
        { "flag 51 left out",
            changed(summaryRequest(), [](auto& r) { r.filter.flagFilter = CompressedSet<int>::fromValues({ 51 }); }),
            32 },
        { "flag 51 selected",
            changed(summaryRequest(), [](auto& r) { r.filter.flagSelection = CompressedSet<int>::fromValues({ 51 }); }),
            8 },
        { "a flag without bit selected",
            changed(summaryRequest(), [](auto& r) { r.filter.flagSelection = CompressedSet<int>::fromValues({ 99 }); }),
            0 },
        { "every flag left out",
            changed(summaryRequest(), [](auto& r) { r.filter.flagFilter = ::serialization::fullSet<int>(); }), 8 },
        { "handle 2 and type 1 left out",
            changed(summaryRequest(),
                [](auto& r) {
                    r.filter.handleFilter = CompressedSet<int>::fromValues({ 2 });
                    r.filter.typeFilter = CompressedSet<int>::fromValues({ 1 });
                }),
            16 },
        { "locations 0 and 7",
            changed(summaryRequest(),
                [](auto& r) {
                    r.filter.locationSelection = CompressedSet<int>::fromValues({ 0, 7 });
                }),
            10 },
        // Starts 15 .. 20 of k = 0, both edges inside.
        { "window [15, 20]", summaryRequest(15.0, 20.0), 6 },
        { "window of one instant", summaryRequest(28.0, 28.0), 1 },
        { "inverted window", summaryRequest(100.0, 0.0), 0 },
    };
    Served served(GetParam());
    served.openTrace();
    for (const FilterRow& row : rows) {
        SCOPED_TRACE(row.name);
        const Ctp::IoSummary::ServerReply reply = askSummary(served, row.request);
        EXPECT_EQ(totalCount(reply.groupedByType), row.count);
        EXPECT_EQ(totalCount(reply.groupedByHandle), row.count);
        EXPECT_EQ(totalCount(reply.groupedBySize), row.count);
        EXPECT_EQ(reply.request, row.request);
    }
}

// ------------------------------------------------------- summary timeline

Ctp::IoSummaryTimeline::ClientRequest timelineRequest(
    double start, double stop, std::uint32_t width, std::int32_t metric = 0, std::uint32_t maxKeys = 100)
{
    Ctp::IoSummaryTimeline::ClientRequest request;
    request.summaryRequest = summaryRequest(start, stop);
    request.timelineWidth = width;
    request.metric = metric;
    request.maxNumberOfKeys = maxKeys;
    return request;
}

Ctp::IoSummaryTimeline::ServerReply askTimeline(Served& served, const Ctp::IoSummaryTimeline::ClientRequest& request)
{
    static std::int32_t queryRef = 5000;
    return payloadOf<Ctp::IoSummaryTimeline::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_IO_SUMMARY_TIMELINE, ++queryRef, request)));
}

// The named keys of each bin with their figures; remainder entries of 0
// (added to every bin once keys are ranked) left out.
template <typename Key> std::vector<std::map<Key, double>> namedOf(const Ctp::GroupedValueTimeline<Key>& timeline)
{
    std::vector<std::map<Key, double>> bins;
    for (const auto& position : timeline) {
        std::map<Key, double> bin;
        for (const auto& [key, value] : position) {
            if (value != 0.0)
                bin[key] = value;
        }
        bins.push_back(std::move(bin));
    }
    return bins;
}

TEST_P(IoSummaryRequests, SummaryTimelineMatchesTheHandTable)
{
    Served served(GetParam());
    served.openTrace();
    // Bins of 25: k = 0 starts in bin 0, k = 1 and 2 in bin 1, k = 3 and 4
    // in bin 2.
    const auto counts = askTimeline(served, timelineRequest(0.0, 100.0, 4, 0));
    using Bins = std::vector<std::map<std::int32_t, double>>;
    EXPECT_EQ(namedOf(counts.timelineGroupedByType),
        (Bins { { { 0, 8.0 } }, { { 0, 8.0 }, { 1, 8.0 } }, { { 0, 8.0 }, { 1, 8.0 } }, {} }));
    EXPECT_EQ(
        namedOf(counts.timelineGroupedByFile), (Bins { { { -2, 8.0 } }, { { -2, 16.0 } }, { { -2, 16.0 } }, {} }));
    EXPECT_EQ(counts.request, timelineRequest(0.0, 100.0, 4, 0));
    ASSERT_EQ(counts.timelineGroupedBySize.size(), 4u);
    EXPECT_EQ(counts.timelineGroupedByHandle.size(), 4u);

    // Duration sums: each operation with its whole duration in its bin.
    const auto durations = askTimeline(served, timelineRequest(0.0, 100.0, 4, 2));
    EXPECT_EQ(namedOf(durations.timelineGroupedByType),
        (Bins { { { 0, 16.0 } }, { { 0, 32.0 }, { 1, 24.0 } }, { { 0, 48.0 }, { 1, 40.0 } }, {} }));
}

TEST_P(IoSummaryRequests, EveryOperationCountsInExactlyOneBin)
{
    Served served(GetParam());
    served.openTrace();
    // [0, 56] cut into 4: inner edges 14, 28 and 42; the operation at 28
    // lies on one and the window ends on the start of another (56).
    for (const std::uint32_t width : { 1u, 2u, 4u, 13u }) {
        SCOPED_TRACE(width);
        const auto timeline = askTimeline(served, timelineRequest(0.0, 56.0, width, 0));
        double total = 0.0;
        for (const auto& bin : timeline.timelineGroupedByType) {
            for (const auto& [key, value] : bin)
                total += value;
        }
        const auto summary = askSummary(served, summaryRequest(0.0, 56.0));
        EXPECT_EQ(total, static_cast<double>(totalCount(summary.groupedByType)));
        EXPECT_EQ(total, 27.0);
    }
}

// ---------------------------------------------------------- state timeline

// What one pixel of a row shows, with the flag set spelled out.
struct Pixel {
    std::int32_t location = -1;
    std::int32_t paradigm = -1;
    std::uint64_t index = 0;
    std::int32_t handle = -1;
    std::int32_t type = -1;
    std::vector<std::int32_t> flags;
    friend bool operator==(const Pixel&, const Pixel&) = default;
};

std::ostream& operator<<(std::ostream& out, const Pixel& p)
{
    out << "{L" << p.location << " P" << p.paradigm << " I" << static_cast<std::int64_t>(p.index) << " H" << p.handle
        << " T" << p.type << " F";
    for (const std::int32_t f : p.flags)
        out << f << ",";
    return out << "}";
}

std::vector<Pixel> pixelsOf(const Ctp::IoStateTimeline::ServerReply& reply, std::int32_t row, std::uint32_t width)
{
    std::vector<Pixel> pixels(width);
    const auto found = reply.timelines.find(row);
    if (found == reply.timelines.end())
        return pixels;
    const auto& states = found->second.states;
    EXPECT_FALSE(states.empty());
    if (!states.empty()) {
        EXPECT_EQ(states.front().start, 0u);
        EXPECT_EQ(states.back().start, width);
    }
    for (std::size_t k = 0; k + 1 < states.size(); ++k) {
        const auto& state = states[k];
        EXPECT_LE(state.start, states[k + 1].start);
        if (state.isEmpty())
            continue;
        Pixel pixel { state.location, state.paradigm, state.index, state.handle, state.type, {} };
        EXPECT_LT(state.flags, reply.flags.size());
        if (state.flags < reply.flags.size())
            pixel.flags = reply.flags[state.flags];
        for (std::uint32_t p = state.start; p < states[k + 1].start && p < width; ++p)
            pixels[p] = pixel;
    }
    return pixels;
}

struct Span {
    std::uint32_t from;
    std::uint32_t to;
    Pixel pixel;
};

std::vector<Pixel> expectedPixels(std::uint32_t width, const std::vector<Span>& spans)
{
    std::vector<Pixel> pixels(width);
    for (const Span& span : spans) {
        for (std::uint32_t p = span.from; p < span.to; ++p)
            pixels[p] = span.pixel;
    }
    return pixels;
}

Ctp::IoStateTimeline::ClientRequest stateRequest(double start, double stop, std::uint32_t width)
{
    Ctp::IoStateTimeline::ClientRequest request;
    request.timeline.startTime = start;
    request.timeline.stopTime = stop;
    request.timeline.timelineWidth = width;
    return request;
}

Ctp::IoStateTimeline::ServerReply askStates(Served& served, const Ctp::IoStateTimeline::ClientRequest& request)
{
    static std::int32_t queryRef = 9000;
    return payloadOf<Ctp::IoStateTimeline::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_IO_STATE_TIMELINE, ++queryRef, request)));
}

TEST_P(IoSummaryRequests, StateTimelineOfHandleGroupsMatchesTheHandTable)
{
    Served served(GetParam());
    served.openTrace();
    // One pixel per time unit; locations 0 and 1 only. Their POSIX lists
    // (handles 1, 2) are k = 0, 1, 3, 4 of location 0 and k = 0, 2, 3 of
    // location 1; their MPI I/O lists (handle 3) k = 2 and k = 1, 4.
    Ctp::IoStateTimeline::ClientRequest request = stateRequest(0.0, 100.0, 100);
    request.filter.locationSelection = CompressedSet<int>::fromValues({ 0, 1 });
    request.handleGroups
        = { { 10, CompressedSet<int>::fromValues({ 1 }) }, { 11, CompressedSet<int>::fromValues({ 3 }) },
              { 12, CompressedSet<int>::fromValues({ 1, 2 }) }, { 13, CompressedSet<int>::fromValues({ 9 }) } };
    const auto reply = askStates(served, request);
    EXPECT_EQ(reply.request, request);

    const int P = posixParadigm;
    const int M = mpiIoParadigm;
    const std::vector<std::int32_t> f50 { 50 };
    const std::vector<std::int32_t> f5051 { 50, 51 };
    const std::vector<std::int32_t> none;
    EXPECT_EQ(pixelsOf(reply, 10, 100),
        expectedPixels(100,
            { { 15, 18, { 0, P, 0, 1, 0, f50 } }, { 42, 47, { 1, P, 1, 1, 0, f50 } },
                { 54, 60, { 0, P, 2, 1, 1, f5051 } } }));
    EXPECT_EQ(pixelsOf(reply, 11, 100),
        expectedPixels(100,
            { { 29, 33, { 1, M, 0, 3, 1, none } }, { 41, 46, { 0, M, 0, 3, 0, f50 } },
                { 68, 75, { 1, M, 1, 3, 0, f50 } } }));
    // Where operations of both locations overlap, what differs is mixed;
    // both overlaps pair operations of equal position in their lists.
    EXPECT_EQ(pixelsOf(reply, 12, 100),
        expectedPixels(100,
            { { 15, 16, { 0, P, 0, 1, 0, f50 } }, { 16, 18, { -2, P, 0, -2, 0, f50 } },
                { 18, 19, { 1, P, 0, 2, 0, f50 } }, { 28, 32, { 0, P, 1, 2, 1, none } },
                { 42, 47, { 1, P, 1, 1, 0, f50 } }, { 54, 55, { 0, P, 2, 1, 1, f5051 } },
                { 55, 60, { -2, P, 2, -2, 1, f5051 } }, { 60, 61, { 1, P, 2, 2, 1, f5051 } },
                { 67, 74, { 0, P, 3, 2, 0, f50 } } }));
    // A group of an unknown handle shows nothing.
    EXPECT_EQ(reply.timelines.count(13), 0u);
}

TEST_P(IoSummaryRequests, StateTimelineOfLocationGroupsMatchesTheHandTable)
{
    Served served(GetParam());
    served.openTrace();
    // Pixels of 10: location 0's operations start at 15, 28, 41, 54, 67 and
    // end at 17, 31, 45, 59, 73.
    Ctp::IoStateTimeline::ClientRequest request = stateRequest(0.0, 100.0, 10);
    request.timeline.locationGroups = { { 20, CompressedSet<int>::fromValues({ 0 }) } };
    const auto reply = askStates(served, request);
    const int P = posixParadigm;
    EXPECT_EQ(pixelsOf(reply, 20, 10),
        expectedPixels(10,
            { { 1, 2, { 0, P, 0, 1, 0, { 50 } } }, { 2, 4, { 0, P, 1, 2, 1, {} } },
                { 4, 5, { 0, mpiIoParadigm, 0, 3, 0, { 50 } } }, { 5, 6, { 0, P, 2, 1, 1, { 50, 51 } } },
                { 6, 8, { 0, P, 3, 2, 0, { 50 } } } }));

    // Neither handle nor location groups: nothing to show.
    EXPECT_TRUE(askStates(served, stateRequest(0.0, 100.0, 10)).timelines.empty());
}

TEST_P(IoSummaryRequests, StatesAtTheWindowEdgesAreClampedToItsPixels)
{
    struct Row {
        std::string name;
        double start;
        double stop;
        std::uint32_t width;
        std::vector<Span> spans;
    };
    const int P = posixParadigm;
    const std::vector<std::int32_t> f50 { 50 };
    // Location 0's first operation lasts [15, 17] on handle 1, location 1's
    // [16, 18] on handle 2; the next ones start at 28 and 29.
    const std::vector<Row> rows {
        { "begun before the window", 16.0, 20.0, 4,
            { { 0, 2, { -2, P, 0, -2, 0, f50 } }, { 2, 3, { 1, P, 0, 2, 0, f50 } } } },
        { "ending after the window", 16.0, 17.0, 2, { { 0, 2, { -2, P, 0, -2, 0, f50 } } } },
        { "shorter than a pixel", 0.0, 100.0, 2, { { 0, 1, { -2, P, 0, -2, 0, f50 } } } },
        { "a window of no length", 16.5, 16.5, 3, { { 0, 3, { -2, P, 0, -2, 0, f50 } } } },
    };
    Served served(GetParam());
    served.openTrace();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ctp::IoStateTimeline::ClientRequest request = stateRequest(row.start, row.stop, row.width);
        request.filter.locationSelection = CompressedSet<int>::fromValues({ 0, 1 });
        request.filter.typeFilter = CompressedSet<int>::fromValues({ 1 });
        request.handleGroups = { { 5, CompressedSet<int>::fromValues({ 1, 2 }) } };
        if (row.name == "shorter than a pixel") {
            // Only the first operations, both inside pixel 0 (50 wide).
            request.filter.sizeFilter = CompressedSet<location_t>::fromRanges({ { 2000, 10000 } });
        }
        EXPECT_EQ(pixelsOf(askStates(served, request), 5, row.width), expectedPixels(row.width, row.spans));
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, IoSummaryRequests, testing::Values(1u, 2u, 4u));

// ------------------------------------------------------------ I/O timeline

// Per segment: the operations its burst stands for, and how many of them
// the reply lists singly.
std::vector<std::pair<std::uint64_t, std::uint64_t>> segmentCounts(
    const Ctp::IoTimeline::Timeline& row, const Ctp::IoTimeline::ClientRequest& request)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> counts(row.bursts.size());
    for (std::size_t i = 0; i < row.bursts.size(); ++i)
        counts[i].first = row.bursts[i].count;
    for (const auto& event : row.events)
        ++counts.at(Ctp::IoTimeline::segmentIndex(request, event.startTime)).second;
    return counts;
}

TEST(IoTimelineRequests, DenseSegmentsKeepEveryCountAndEveryWorkerSplitAgrees)
{
    struct Row {
        std::string name;
        double maxPerSegment;
        // Per segment of 25: bursts of 8, 16, 16 and 0 operations.
        std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
    };
    const std::vector<Row> rows {
        { "bursts only", 1.0, { { 8, 0 }, { 16, 0 }, { 16, 0 }, { 0, 0 } } },
        { "the edge: as many as allowed", 8.0, { { 8, 8 }, { 16, 0 }, { 16, 0 }, { 0, 0 } } },
        { "sparse enough for singles", 100.0, { { 8, 8 }, { 16, 16 }, { 16, 16 }, { 0, 0 } } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Ctp::IoTimeline::ClientRequest request;
        request.timeline.startTime = 0.0;
        request.timeline.stopTime = 100.0;
        request.timeline.timelineWidth = 1000;
        request.timeline.locationGroups = { { 1, CompressedSet<int>::fromRanges({ { 0, 7 } }) } };
        request.segmentCount = 4;
        request.maxIoEventsPerSegment = row.maxPerSegment;
        // Generous: only the per-segment bound decides here.
        request.maxIoEventsPerPixel = 1e9;
        std::optional<Ctp::IoTimeline::ServerReply> first;
        for (const std::uint32_t workers : { 1u, 2u, 4u }) {
            SCOPED_TRACE(workers);
            Served served(workers);
            served.openTrace();
            const auto reply = payloadOf<Ctp::IoTimeline::ServerReply>(
                ask(served.client, clientRequest(Ctp::GET_IO_TIMELINE, 77, request)));
            ASSERT_EQ(reply.timelines.count(1), 1u);
            EXPECT_EQ(segmentCounts(reply.timelines.at(1), request), row.expected);
            if (!first)
                first = reply;
            else
                EXPECT_EQ(reply, *first);
        }
    }
}

// ------------------------------------------------------------ hostile table

MakeRequest summaryWith(std::function<void(Ctp::IoSummary::ClientRequest&)> change)
{
    return with(Ctp::GET_IO_SUMMARY, changed(summaryRequest(), change));
}

std::vector<Hostile> hostileRequests()
{
    using Ctp::Error;
    std::vector<Hostile> rows {
        { "NaN start", summaryWith([](auto& r) { r.startTime = nan; }), Error::InvalidArgument },
        { "NaN stop", summaryWith([](auto& r) { r.stopTime = nan; }), Error::InvalidArgument },
        { "infinite stop", summaryWith([](auto& r) { r.stopTime = inf; }), Error::InvalidArgument },
        { "payload an array", raw(Ctp::GET_IO_SUMMARY, [](auto& pk) { pk.pack_array(0); }), Error::ServerException },
        { "filter an integer", oneKey(Ctp::GET_IO_SUMMARY, "Filter", [](auto& pk) { pk.pack(7); }),
            Error::ServerException },
        { "negative size bound",
            oneKey(Ctp::GET_IO_SUMMARY, "Filter",
                [](auto& pk) {
                    pk.pack_map(1);
                    pk.pack(std::string("SizeFilter"));
                    pk.pack_map(1);
                    pk.pack(std::string("Ranges"));
                    pk.pack_array(1);
                    pk.pack_array(2);
                    pk.pack(-5);
                    pk.pack(3);
                }),
            Error::ServerException },
    };
    const auto timeline = [](auto change) {
        return with(Ctp::GET_IO_SUMMARY_TIMELINE, changed(timelineRequest(0.0, 100.0, 4), change));
    };
    rows.push_back(
        { "timeline width 65537", timeline([](auto& r) { r.timelineWidth = 65'537; }), Error::InvalidArgument });
    rows.push_back(
        { "timeline width 2^32-1", timeline([](auto& r) { r.timelineWidth = ~0u; }), Error::InvalidArgument });
    rows.push_back(
        { "timeline NaN window", timeline([](auto& r) { r.summaryRequest.stopTime = nan; }), Error::InvalidArgument });
    rows.push_back({ "timeline window beyond the double range", timeline([](auto& r) {
                        r.summaryRequest.startTime = -1e308;
                        r.summaryRequest.stopTime = 1e308;
                    }),
        Error::InvalidArgument });
    rows.push_back(
        { "timeline of an unknown metric", timeline([](auto& r) { r.metric = 7; }), Error::InvalidArgument });
    rows.push_back({ "timeline payload a string",
        raw(Ctp::GET_IO_SUMMARY_TIMELINE, [](auto& pk) { pk.pack(std::string("x")); }), Error::ServerException });
    const auto states = [](auto change) {
        return [change](std::int32_t queryRef) {
            Ctp::IoStateTimeline::ClientRequest request = stateRequest(0.0, 100.0, 100);
            request.handleGroups = { { 1, CompressedSet<int>::fromValues({ 1 }) } };
            change(request);
            return clientRequest(Ctp::GET_IO_STATE_TIMELINE, queryRef, request);
        };
    };
    rows.push_back(
        { "states width 65537", states([](auto& r) { r.timeline.timelineWidth = 65'537; }), Error::InvalidArgument });
    rows.push_back(
        { "states NaN window", states([](auto& r) { r.timeline.startTime = nan; }), Error::InvalidArgument });
    rows.push_back(
        { "states infinite window", states([](auto& r) { r.timeline.stopTime = inf; }), Error::InvalidArgument });
    rows.push_back({ "states of 65537 handle groups", states([](auto& r) {
                        for (std::int32_t g = 0; g < 65'537; ++g)
                            r.handleGroups.emplace(g, CompressedSet<int>::fromValues({ 1 }));
                    }),
        Error::InvalidArgument });
    rows.push_back({ "states of too many cells", states([](auto& r) {
                        r.timeline.timelineWidth = 65'536;
                        for (std::int32_t g = 0; g < 2'000; ++g)
                            r.handleGroups.emplace(g, CompressedSet<int>::fromValues({ 1 }));
                    }),
        Error::InvalidArgument });
    const auto ioTimeline = [](auto change) {
        return [change](std::int32_t queryRef) {
            Ctp::IoTimeline::ClientRequest request;
            request.timeline.stopTime = 100.0;
            request.timeline.timelineWidth = 100;
            request.timeline.locationGroups = { { 1, CompressedSet<int>::fromValues({ 0, 1 }) } };
            request.segmentCount = 4;
            change(request);
            return clientRequest(Ctp::GET_IO_TIMELINE, queryRef, request);
        };
    };
    rows.push_back(
        { "timeline of 65537 segments", ioTimeline([](auto& r) { r.segmentCount = 65'537; }), Error::InvalidArgument });
    rows.push_back(
        { "timeline of 2^32-1 segments", ioTimeline([](auto& r) { r.segmentCount = ~0u; }), Error::InvalidArgument });
    rows.push_back({ "timeline rows times segments beyond the cap", ioTimeline([](auto& r) {
                        r.segmentCount = 65'536;
                        for (std::int32_t g = 0; g < 300; ++g)
                            r.timeline.locationGroups.emplace(g, CompressedSet<int>::fromValues({ 0 }));
                    }),
        Error::InvalidArgument });
    rows.push_back(
        { "timeline NaN start", ioTimeline([](auto& r) { r.timeline.startTime = nan; }), Error::InvalidArgument });
    rows.push_back({ "timeline Segments as text",
        oneKey(Ctp::GET_IO_TIMELINE, "SegmentCount", [](auto& pk) { pk.pack(std::string("many")); }),
        Error::ServerException });
    addKeysAsText(rows,
        {
            { "states", Ctp::GET_IO_STATE_TIMELINE, { "Timeline", "HandleGroups", "Filter" } },
            { "timeline", Ctp::GET_IO_SUMMARY_TIMELINE,
                { "SummaryRequest", "TimelineWidth", "Metric", "MaxNumberOfKeys" } },
            { "", Ctp::GET_IO_SUMMARY, { "StartTime", "StopTime", "Filter" } },
        });
    return rows;
}

class HostileIoRequests : public testing::TestWithParam<std::uint32_t> { };

TEST_P(HostileIoRequests, EachGetsOneErrorReplyAndTheSessionGoesOn)
{
    Served served(GetParam());
    served.openTrace();
    expectOneReplyEach(served.client, hostileRequests(), [&](std::int32_t queryRef) {
        const auto next = payloadOf<Ctp::IoSummary::ServerReply>(
            ask(served.client, clientRequest(Ctp::GET_IO_SUMMARY, queryRef, summaryRequest())));
        EXPECT_EQ(totalCount(next.groupedByType), 40u);
    });
}

INSTANTIATE_TEST_SUITE_P(Workers, HostileIoRequests, testing::Values(1u, 2u, 4u));

} // namespace
