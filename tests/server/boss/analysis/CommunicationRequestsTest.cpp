// The message summary, the communication matrix and the message summary
// timeline as a client sees them: the internal server (a boss and 1, 2 or 4
// workers joined by the in-process RPC) serving the synthetic trace of
// eight locations. Every split of the trace must give the same replies,
// equal to tables worked out by hand, and hostile requests must each get
// exactly one error reply while the session goes on.
//
// The trace: location l sends six messages k = 0..5 to l + 1 at 12 + l + 11k,
// each taking 1.5, communicator k % 2, tag k % 3, 64 (k + 1) bytes, source
// code locations 100 + k and 200 + k; the last one has no receiver. Each
// location also sends one atomic RMA operation at 95 to l + 3 taking 1.0, on
// communicator 9 with tag 0, whose stored size holds 8 bytes in its low half.

#include "AnalysisTestSupport.h"
#include "HostileRequests.h"
#include "server/worker/GroupTimelinesTestSupport.h"
#include "server/worker/SyntheticTraceReader.h"

#include "boss/analysis/CommunicationRequests.h"

#include "serialization/Command.h"
#include "serialization/CommunicationMessages.h"
#include "serialization/CtpError.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/statedb/QueryLimits.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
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
constexpr std::uint32_t maxU32 = std::numeric_limits<std::uint32_t>::max();

// ---------------------------------------------------------------- requests

Ctp::MessageSummary::ClientRequest summaryRequest(double start = 0.0, double stop = 200.0)
{
    Ctp::MessageSummary::ClientRequest request;
    request.startTime = start;
    request.stopTime = stop;
    return request;
}

CompressedSet<int> range(int first, int last)
{
    std::vector<int> values;
    for (int v = first; v <= last; ++v)
        values.push_back(v);
    return CompressedSet<int>::fromValues(values);
}

Ctp::CommunicationMatrix::ClientRequest matrixRequest()
{
    Ctp::CommunicationMatrix::ClientRequest request;
    request.startTime = 0.0;
    request.stopTime = 200.0;
    request.senderLocationGroups = { { 0, range(0, 3) }, { 1, range(4, 7) } };
    request.receiverLocationGroups = { { 0, range(0, 3) }, { 1, range(4, 7) }, { 2, range(0, 7) } };
    return request;
}

Ctp::MessageSummaryTimeline::ClientRequest timelineRequest(std::int32_t metric, std::uint32_t maxKeys)
{
    Ctp::MessageSummaryTimeline::ClientRequest request;
    request.summaryRequest = summaryRequest(0.0, 100.0);
    request.timelineWidth = 4;
    request.metric = metric;
    request.maxNumberOfKeys = maxKeys;
    return request;
}

template <typename Reply, typename Request> Reply askFor(Served& served, std::uint32_t command, const Request& request)
{
    static std::int32_t queryRef = 10;
    return payloadOf<Reply>(ask(served.client, clientRequest(command, ++queryRef, request)));
}

Ctp::MessageSummary::ServerReply summaryOf(Served& served, const Ctp::MessageSummary::ClientRequest& request)
{
    return askFor<Ctp::MessageSummary::ServerReply>(served, Ctp::GET_MESSAGE_SUMMARY, request);
}

std::uint64_t totalCount(const Ctp::DataTransferSummary<std::int32_t>& table)
{
    std::uint64_t count = 0;
    for (const auto& [key, statistics] : table.values)
        count += statistics.count;
    return count;
}

template <typename Key> std::map<Key, std::uint64_t> countsOf(const Ctp::DataTransferSummary<Key>& table)
{
    std::map<Key, std::uint64_t> counts;
    for (const auto& [key, statistics] : table.values)
        counts[key] = statistics.count;
    return counts;
}

Ctp::DataTransferStatistics statistics(std::uint64_t count, Ctp::ValueStatistics duration, Ctp::ValueStatistics size,
    Ctp::ValueRange rate, Ctp::ValueRange start, Ctp::ValueRange stop)
{
    return { count, duration, size, rate, start, stop };
}

// ------------------------------------------------------------- the answers

struct Answers {
    Ctp::MessageSummary::ServerReply summary;
    Ctp::MessageSummary::ServerReply summaryWithoutFilter;
    Ctp::CommunicationMatrix::ServerReply matrix;
    Ctp::CommunicationMatrix::ServerReply matrixWithoutTagZero;
    Ctp::MessageSummaryTimeline::ServerReply timeline;
    Ctp::MessageSummaryTimeline::ServerReply limitedTimeline;
    std::vector<std::uint64_t> filteredCounts;

    friend bool operator==(const Answers&, const Answers&) = default;
};

// Filters and windows, each with the number of messages it lets pass.
struct FilterRow {
    const char* what;
    std::function<void(Ctp::MessageSummary::ClientRequest&)> change;
    std::uint64_t count;
};

const std::vector<FilterRow>& filterRows()
{
    static const std::vector<FilterRow> rows {
        { "the default filter", [](auto&) {}, 56 },
        { "senders 0 to 3", [](auto& r) { r.messageFilter.senderSelection = range(0, 3); }, 28 },
        // From 0 the messages k = 0..4, from 6 the RMA operation.
        { "receiver 1", [](auto& r) { r.messageFilter.receiverSelection = range(1, 1); }, 6 },
        { "senders 0 to 3 to receiver 1",
            [](auto& r) {
                r.messageFilter.senderSelection = range(0, 3);
                r.messageFilter.receiverSelection = range(1, 1);
            },
            5 },
        { "without tag 0", [](auto& r) { r.messageFilter.tagFilter = range(0, 0); }, 32 },
        { "without communicator 1", [](auto& r) { r.messageFilter.communicatorFilter = range(1, 1); }, 32 },
        { "without the RMA type", [](auto& r) { r.messageFilter.typeFilter = range(atomicType, atomicType); }, 48 },
        // The RMA operation counts with the low half of its size.
        { "without size 8", [](auto& r) { r.messageFilter.sizeFilter = CompressedSet<location_t>::fromValues({ 8 }); },
            48 },
        // Both ends inclusive: k = 0 of every location and k = 1 of location 0.
        { "the window [12, 23]", [](auto& r) { r = summaryRequest(12.0, 23.0); }, 9 },
        { "an empty window", [](auto& r) { r = summaryRequest(23.0, 23.0); }, 0 },
        { "an inverted window", [](auto& r) { r = summaryRequest(100.0, 0.0); }, 0 },
    };
    return rows;
}

Answers answersWith(std::uint32_t workers)
{
    Served served(workers);
    served.openTrace();
    Answers answers;
    answers.summary = summaryOf(served, summaryRequest());
    // Only the window: the filter keeps its defaults, which select all.
    answers.summaryWithoutFilter = payloadOf<Ctp::MessageSummary::ServerReply>(
        ask(served.client, rawRequest(Ctp::GET_MESSAGE_SUMMARY, 5, [](auto& pk) {
            pk.pack_map(2);
            pk.pack(std::string("StartTime"));
            pk.pack(0);
            pk.pack(std::string("StopTime"));
            pk.pack(200.0);
        })));
    answers.matrix
        = askFor<Ctp::CommunicationMatrix::ServerReply>(served, Ctp::GET_COMMUNICATION_MATRIX, matrixRequest());
    auto withoutTagZero = matrixRequest();
    withoutTagZero.tagFilter = range(0, 0);
    answers.matrixWithoutTagZero
        = askFor<Ctp::CommunicationMatrix::ServerReply>(served, Ctp::GET_COMMUNICATION_MATRIX, withoutTagZero);
    answers.timeline = askFor<Ctp::MessageSummaryTimeline::ServerReply>(
        served, Ctp::GET_MESSAGE_SUMMARY_TIMELINE, timelineRequest(0, 100));
    answers.limitedTimeline = askFor<Ctp::MessageSummaryTimeline::ServerReply>(
        served, Ctp::GET_MESSAGE_SUMMARY_TIMELINE, timelineRequest(0, 1));
    for (const FilterRow& row : filterRows()) {
        Ctp::MessageSummary::ClientRequest request = summaryRequest();
        row.change(request);
        const auto reply = summaryOf(served, request);
        EXPECT_EQ(reply.request, request) << row.what;
        answers.filteredCounts.push_back(totalCount(reply.groupedByType));
    }
    return answers;
}

class CommunicationRequests : public AnswersOnEveryWorkerCount<Answers, answersWith> { };

TEST_F(CommunicationRequests, EverySplitOfTheTraceGivesTheSameAnswers)
{
    ASSERT_EQ(s_answers.size(), 3u);
    EXPECT_TRUE(s_answers.at(1) == s_answers.at(2));
    EXPECT_TRUE(s_answers.at(1) == s_answers.at(4));
}

TEST_F(CommunicationRequests, TheMessageSummaryMatchesTheTrace)
{
    for (const auto& [workers, answers] : s_answers) {
        SCOPED_TRACE(workers);
        const auto& reply = answers.summary;
        EXPECT_EQ(reply.request, summaryRequest());
        EXPECT_EQ(countsOf(reply.groupedBySize),
            (std::map<std::uint64_t, std::uint64_t> {
                { 8, 8 }, { 64, 8 }, { 128, 8 }, { 192, 8 }, { 256, 8 }, { 320, 8 }, { 384, 8 } }));
        EXPECT_EQ(
            countsOf(reply.groupedByTag), (std::map<std::int32_t, std::uint64_t> { { 0, 24 }, { 1, 16 }, { 2, 16 } }));
        EXPECT_EQ(
            countsOf(reply.groupedByType), (std::map<std::int32_t, std::uint64_t> { { -2, 48 }, { atomicType, 8 } }));
        EXPECT_EQ(countsOf(reply.groupedByCommunicator),
            (std::map<std::int32_t, std::uint64_t> { { 0, 24 }, { 1, 24 }, { 9, 8 } }));
        // The RMA operation knows no source code location at either end.
        EXPECT_EQ(countsOf(reply.groupedBySourceCodeLocation),
            (std::map<std::int32_t, std::uint64_t> {
                { -1, 8 }, { 100, 8 }, { 101, 8 }, { 102, 8 }, { 103, 8 }, { 104, 8 }, { 105, 8 } }));
        // Tag 1: k = 1 and 4 of every location.
        EXPECT_EQ(reply.groupedByTag.values.at(1),
            statistics(16, { 1.5, 1.5, 24.0, 16 }, { 128, 320, 3584, 16 }, { 128 / 1.5, 320 / 1.5 }, { 23, 63 },
                { 24.5, 64.5 }));
        EXPECT_EQ(reply.groupedByType.values.at(atomicType),
            statistics(8, { 1, 1, 8, 8 }, { 8, 8, 64, 8 }, { 8, 8 }, { 95, 95 }, { 96, 96 }));
        EXPECT_EQ(answers.summaryWithoutFilter.groupedByType, reply.groupedByType);
        EXPECT_EQ(answers.summaryWithoutFilter.request.messageFilter, Ctp::MessageFilter {});
    }
}

TEST_F(CommunicationRequests, FiltersAndWindowsSelectAsTheyShould)
{
    const auto& rows = filterRows();
    for (const auto& [workers, answers] : s_answers) {
        ASSERT_EQ(answers.filteredCounts.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(answers.filteredCounts[i], rows[i].count) << workers << " workers, " << rows[i].what;
    }
}

TEST_F(CommunicationRequests, TheMatrixMatchesTheTrace)
{
    // (sender group, receiver group) to (count, size sum). Senders 0-3 are
    // group 0, 4-7 group 1; receivers 0-3, 4-7 and all of them.
    const std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::uint64_t, double>> expected {
        { { 0, 0 }, { 16, 2888 } },
        { { 0, 1 }, { 8, 984 } },
        { { 0, 2 }, { 24, 3872 } },
        { { 1, 0 }, { 8, 984 } },
        { { 1, 1 }, { 16, 2888 } },
        { { 1, 2 }, { 24, 3872 } },
    };
    // Without tag 0: k = 1, 2 and 4 only.
    const std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::uint64_t, double>> withoutTagZero {
        { { 0, 0 }, { 9, 1920 } },
        { { 0, 1 }, { 3, 640 } },
        { { 0, 2 }, { 12, 2560 } },
        { { 1, 0 }, { 3, 640 } },
        { { 1, 1 }, { 9, 1920 } },
        { { 1, 2 }, { 12, 2560 } },
    };
    const auto cellsOf = [](const Ctp::CommunicationMatrix::ServerReply& reply) {
        std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::uint64_t, double>> cells;
        for (const auto& [key, cell] : reply.matrix)
            cells[key] = { cell.count, cell.size.sum };
        return cells;
    };
    for (const auto& [workers, answers] : s_answers) {
        SCOPED_TRACE(workers);
        EXPECT_EQ(answers.matrix.request, matrixRequest());
        EXPECT_EQ(cellsOf(answers.matrix), expected);
        EXPECT_EQ(cellsOf(answers.matrixWithoutTagZero), withoutTagZero);
        // Location pairs: l to l + 1 five messages of 960 bytes in 7.5, l to
        // l + 3 one of 8 bytes in 1.0.
        const auto& summary = answers.matrix.locationSummary;
        using Metric = Ctp::CommunicationMatrix::CellMetric;
        const auto at = [&summary](Metric m) { return summary.at(static_cast<std::int32_t>(m)); };
        EXPECT_EQ(summary.size(), 12u);
        EXPECT_EQ(at(Metric::Count), (Ctp::ValueRange { 1, 5 }));
        EXPECT_EQ(at(Metric::DurationSum), (Ctp::ValueRange { 1, 7.5 }));
        EXPECT_EQ(at(Metric::DurationMinimum), (Ctp::ValueRange { 1, 1.5 }));
        EXPECT_EQ(at(Metric::SizeSum), (Ctp::ValueRange { 8, 960 }));
        EXPECT_EQ(at(Metric::SizeAverage), (Ctp::ValueRange { 8, 192 }));
        EXPECT_EQ(at(Metric::RateAverage), (Ctp::ValueRange { 8, 128 }));
    }
}

TEST_F(CommunicationRequests, TheSummaryTimelineCountsEveryMessageOnce)
{
    using Bins = std::vector<std::map<std::int32_t, double>>;
    const auto binsOf = [](const Ctp::GroupedValueTimeline<std::int32_t>& timeline) {
        Bins bins;
        for (const auto& position : timeline)
            bins.emplace_back(position.begin(), position.end());
        return bins;
    };
    // Bins of 25 over [0, 100]; location 2 sends k = 1 at 25, on the edge:
    // it counts in the later bin only.
    const Bins byCommunicator { { { 0, 8 }, { 1, 2 } }, { { 0, 8 }, { 1, 11 } }, { { 0, 8 }, { 1, 11 } },
        { { 9, 8 } } };
    // One key allowed: the two tied at 24 stay, communicator 9 is folded.
    const Bins limited { { { 0, 8 }, { 1, 2 }, { -100, 0 } }, { { 0, 8 }, { 1, 11 }, { -100, 0 } },
        { { 0, 8 }, { 1, 11 }, { -100, 0 } }, { { -100, 8 } } };
    for (const auto& [workers, answers] : s_answers) {
        SCOPED_TRACE(workers);
        EXPECT_EQ(answers.timeline.request, timelineRequest(0, 100));
        EXPECT_EQ(binsOf(answers.timeline.timelineGroupedByCommunicator), byCommunicator);
        EXPECT_EQ(binsOf(answers.limitedTimeline.timelineGroupedByCommunicator), limited);
        ASSERT_EQ(answers.timeline.timelineGroupedBySize.size(), 4u);
        EXPECT_EQ(answers.timeline.timelineGroupedBySize[3], (std::unordered_map<std::uint64_t, double> { { 8, 8 } }));
        double total = 0;
        for (const auto& position : answers.timeline.timelineGroupedByTag) {
            for (const auto& [key, value] : position)
                total += value;
        }
        EXPECT_EQ(total, 56);
    }
}

// ------------------------------------------------------------ hostile table

std::unordered_map<std::int32_t, CompressedSet<int>> manyGroups(std::int32_t count)
{
    std::unordered_map<std::int32_t, CompressedSet<int>> groups;
    for (std::int32_t g = 0; g < count; ++g)
        groups.emplace(g, range(0, 7));
    return groups;
}

std::vector<Hostile> hostileRequests()
{
    using Ctp::Error;
    const auto summary = [](auto change) { return with(Ctp::GET_MESSAGE_SUMMARY, changed(summaryRequest(), change)); };
    const auto matrix
        = [](auto change) { return with(Ctp::GET_COMMUNICATION_MATRIX, changed(matrixRequest(), change)); };
    const auto timeline
        = [](auto change) { return with(Ctp::GET_MESSAGE_SUMMARY_TIMELINE, changed(timelineRequest(0, 100), change)); };
    std::vector<Hostile> rows {
        { "summary NaN start", summary([](auto& r) { r.startTime = nan; }), Error::InvalidArgument },
        { "summary infinite stop", summary([](auto& r) { r.stopTime = inf; }), Error::InvalidArgument },
        { "matrix NaN stop", matrix([](auto& r) { r.stopTime = nan; }), Error::InvalidArgument },
        { "matrix of too many sender groups",
            matrix([](auto& r) { r.senderLocationGroups = manyGroups(Boss::Analysis::maxMatrixGroups + 1); }),
            Error::InvalidArgument },
        // 3000 x 3000 groups holding every location: nine million cells.
        { "matrix of too many cells", matrix([](auto& r) {
             r.senderLocationGroups = manyGroups(3'000);
             r.receiverLocationGroups = manyGroups(3'000);
         }),
            Error::InvalidArgument },
        { "timeline width 65537", timeline([](auto& r) { r.timelineWidth = QueryLimits::maxTimelineWidth + 1; }),
            Error::InvalidArgument },
        { "timeline width 2^32-1", timeline([](auto& r) { r.timelineWidth = maxU32; }), Error::InvalidArgument },
        { "timeline NaN window", timeline([](auto& r) { r.summaryRequest.startTime = nan; }), Error::InvalidArgument },
        { "timeline window beyond the double range", timeline([](auto& r) {
             r.summaryRequest.startTime = -1e308;
             r.summaryRequest.stopTime = 1e308;
         }),
            Error::InvalidArgument },
        { "timeline of an unknown metric", timeline([](auto& r) { r.metric = 7; }), Error::InvalidArgument,
            "Unknown sum mode!" },
        { "payload an array", raw(Ctp::GET_COMMUNICATION_MATRIX, [](auto& pk) { pk.pack_array(0); }),
            Error::ServerException },
        { "group key beyond int32",
            oneKey(Ctp::GET_COMMUNICATION_MATRIX, "SenderLocationGroups",
                [](auto& pk) {
                    pk.pack_map(1);
                    pk.pack(std::uint64_t { 1 } << 40);
                    pk.pack_map(0);
                }),
            Error::ServerException },
    };
    addKeysAsText(rows,
        {
            { "summary", Ctp::GET_MESSAGE_SUMMARY, { "StartTime", "StopTime", "MessageFilter" } },
            { "matrix", Ctp::GET_COMMUNICATION_MATRIX,
                { "StartTime", "StopTime", "CommunicatorFilter", "TypeFilter", "SizeFilter", "TagFilter",
                    "SenderLocationGroups", "ReceiverLocationGroups" } },
            { "timeline", Ctp::GET_MESSAGE_SUMMARY_TIMELINE,
                { "SummaryRequest", "TimelineWidth", "Metric", "MaxNumberOfKeys" } },
        });
    return rows;
}

class HostileCommunicationRequests : public testing::TestWithParam<std::uint32_t> { };

TEST_P(HostileCommunicationRequests, EachGetsOneErrorReplyAndTheSessionGoesOn)
{
    Served served(GetParam());
    served.openTrace();
    expectOneReplyEach(served.client, hostileRequests(), [&](std::int32_t queryRef) {
        const auto next = payloadOf<Ctp::MessageSummary::ServerReply>(
            ask(served.client, clientRequest(Ctp::GET_MESSAGE_SUMMARY, queryRef, summaryRequest())));
        EXPECT_EQ(totalCount(next.groupedByType), 56u);
    });
}

INSTANTIATE_TEST_SUITE_P(Workers, HostileCommunicationRequests, testing::Values(1u, 2u, 4u));

} // namespace
