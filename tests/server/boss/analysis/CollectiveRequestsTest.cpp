// The collective operation summary and details as a client sees them: the
// internal server with 1, 2 and 4 workers serving the synthetic trace of
// eight locations with collective operations added, on sub-communicators
// whose participants the workers share out among themselves.
//
// Communicator 20 (every location, type 1) has two barriers s = 0, 1: l
// enters at 30 + 20s + l/2 and leaves at 34 + 20s. Communicator 21
// (locations 0, 2, 4, 6, type 2, root 0) has three broadcasts s = 0..2 over
// [40 + 10s, 42 + 10s]: the root sends 100 bytes, the others receive 100.
// Communicator 22 (locations 1 and 3, type 3) has one reduction: l enters
// at 70 + l and leaves at 75, sending and receiving 8 bytes.

#include "AnalysisTestSupport.h"
#include "HostileRequests.h"
#include "server/worker/GroupTimelinesTestSupport.h"
#include "server/worker/SyntheticTraceReader.h"

#include "serialization/CollectiveMessages.h"
#include "serialization/Command.h"
#include "serialization/CtpError.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace grouptimelinestest;
using namespace servertest;
using namespace analysistest;
using Ctp::CollectiveOperationSummary::StatisticsData;

std::vector<UniFmtTypes::CollectiveOperationEvent> collectivesOf(std::int32_t l)
{
    std::vector<UniFmtTypes::CollectiveOperationEvent> events;
    const auto add = [&](std::int32_t communicator, std::int32_t type, std::int32_t root, std::int64_t s, double start,
                         double end, std::uint64_t sent, std::uint64_t received) {
        UniFmtTypes::CollectiveOperationEvent e;
        e.process = l;
        e.location = l;
        e.communicator = communicator;
        e.type = type;
        e.root = root;
        e.sequence = s;
        e.startTime = start;
        e.endTime = end;
        e.bytesSent = sent;
        e.bytesReceived = received;
        e.sourceCodeLocation = 300 + l;
        events.push_back(e);
    };
    for (std::int64_t s = 0; s < 2; ++s)
        add(20, 1, -1, s, 30.0 + 20.0 * s + l / 2.0, 34.0 + 20.0 * s, 0, 0);
    if (l % 2 == 0) {
        for (std::int64_t s = 0; s < 3; ++s)
            add(21, 2, 0, s, 40.0 + 10.0 * s, 42.0 + 10.0 * s, l == 0 ? 100 : 0, l == 0 ? 0 : 100);
    }
    if (l == 1 || l == 3)
        add(22, 3, -1, 0, 70.0 + l, 75.0, 8, 8);
    return events;
}

// The synthetic reader's events with each location's collective operations.
class CollectiveReader : public SyntheticReader {
public:
    using SyntheticReader::SyntheticReader;

    bool readEvents() override
    {
        const std::uint32_t workers = session().workerCount();
        const std::uint32_t rank = session().workerRank();
        for (std::int32_t l = static_cast<std::int32_t>(rank); l < locationCount;
             l += static_cast<std::int32_t>(workers)) {
            for (const Call& c : m_trace.calls[static_cast<std::size_t>(l)]) {
                UniFmtTypes::StackStateEvent event;
                event.location = l;
                event.time = c.time;
                event.function = c.enter ? c.function : UniFmtTypes::StackStateEvent::leaveFunction;
                addStackStateEvent(std::move(event));
            }
            for (UniFmtTypes::CollectiveOperationEvent& e : collectivesOf(l))
                addCollectiveOperationEvent(e);
            exchangeDuringReading();
        }
        return true;
    }

private:
    SyntheticTrace m_trace;
};

void registerWorkerFunctions(intercom::RpcRegistry& registry, Worker::SessionManager& manager)
{
    analysistest::registerTestTrace(
        registry, manager, [](Worker::Session* session) { return std::make_unique<CollectiveReader>(session); });
}

struct Served : analysistest::Served {
    explicit Served(std::uint32_t workers)
        : analysistest::Served(workers, registerWorkerFunctions)
    {
    }
};

const double nan = std::numeric_limits<double>::quiet_NaN();

Ctp::CollectiveOperationSummary::ClientRequest summaryRequest(double start, double stop)
{
    Ctp::CollectiveOperationSummary::ClientRequest request;
    request.startTime = start;
    request.stopTime = stop;
    return request;
}

Ctp::CollectiveOperationDetails::ClientRequest detailsRequest(
    std::int32_t location, std::int32_t communicator, std::uint64_t sequence)
{
    return { location, communicator, sequence };
}

using Table = std::map<std::int32_t, StatisticsData>;

struct SummaryRow {
    const char* what;
    Ctp::CollectiveOperationSummary::ClientRequest request;
    Table byCommunicator;
    Table byType;
};

std::vector<SummaryRow> summaryRows()
{
    const StatisticsData barriers { 2, 36, 0, 0 };
    const StatisticsData broadcasts { 3, 24, 300, 900 };
    const StatisticsData reduction { 1, 6, 16, 16 };
    auto withoutBroadcasts = summaryRequest(0, 200);
    withoutBroadcasts.filter.communicatorFilter = CompressedSet<int>::fromValues({ 21 });
    auto withoutBarriers = summaryRequest(0, 200);
    withoutBarriers.filter.typeFilter = CompressedSet<int>::fromValues({ 1 });
    return {
        { "the whole trace", summaryRequest(0, 200), { { 20, barriers }, { 21, broadcasts }, { 22, reduction } },
            { { 1, barriers }, { 2, broadcasts }, { 3, reduction } } },
        { "without communicator 21", withoutBroadcasts, { { 20, barriers }, { 22, reduction } },
            { { 1, barriers }, { 3, reduction } } },
        { "without type 1", withoutBarriers, { { 21, broadcasts }, { 22, reduction } },
            { { 2, broadcasts }, { 3, reduction } } },
        // Locations 0 to 2 enter the first barrier by 31: the barrier counts
        // once with every participant, also those that enter later and
        // those on other workers.
        { "the window [0, 31]", summaryRequest(0, 31), { { 20, { 1, 18, 0, 0 } } }, { { 1, { 1, 18, 0, 0 } } } },
        // A barrier that ends at the window's start is out.
        { "the window [34, 39]", summaryRequest(34, 39), {}, {} },
        // The reduction starts at 71 and 73: a window of one instant inside it.
        { "the instant 74", summaryRequest(74, 74), { { 22, reduction } }, { { 3, reduction } } },
        { "an inverted window", summaryRequest(200, 0), {}, {} },
    };
}

Ctp::CollectiveOperationTimeline::ClientRequest timelineRequest()
{
    Ctp::CollectiveOperationTimeline::ClientRequest request;
    request.timeline.startTime = 0;
    request.timeline.stopTime = 100;
    request.timeline.timelineWidth = 100;
    request.timeline.locationGroups = { { 0, CompressedSet<int>::fromValues({ 0, 1, 2, 3, 4, 5, 6, 7 }) },
        { 1, CompressedSet<int>::fromValues({ 0, 2, 4, 6 }) }, { 2, CompressedSet<int>::fromValues({ 1, 3 }) } };
    request.segmentCount = 10;
    request.maxOperationsPerSegment = 2;
    return request;
}

struct Answers {
    std::vector<Ctp::CollectiveOperationSummary::ServerReply> summaries;
    std::vector<Ctp::CollectiveOperationDetails::ServerReply> details;
    Ctp::CollectiveOperationTimeline::ServerReply timeline;

    friend bool operator==(const Answers&, const Answers&) = default;
};

const std::vector<Ctp::CollectiveOperationDetails::ClientRequest>& detailRequests()
{
    static const std::vector<Ctp::CollectiveOperationDetails::ClientRequest> requests {
        detailsRequest(2, 21, 1),
        detailsRequest(7, 20, 0),
        // Location 1 takes no part in the broadcasts.
        detailsRequest(1, 21, 2),
        // No such operation.
        detailsRequest(0, 99, 0),
        detailsRequest(0, 20, 7),
    };
    return requests;
}

Answers answersWith(std::uint32_t workers)
{
    Served served(workers);
    served.openTrace();
    Answers answers;
    std::int32_t queryRef = 10;
    for (const SummaryRow& row : summaryRows()) {
        answers.summaries.push_back(payloadOf<Ctp::CollectiveOperationSummary::ServerReply>(
            ask(served.client, clientRequest(Ctp::GET_COLLECTIVE_OPERATION_SUMMARY, ++queryRef, row.request))));
    }
    for (const auto& request : detailRequests()) {
        answers.details.push_back(payloadOf<Ctp::CollectiveOperationDetails::ServerReply>(
            ask(served.client, clientRequest(Ctp::GET_COLLECTIVE_OPERATION_DETAILS, ++queryRef, request))));
    }
    answers.timeline = payloadOf<Ctp::CollectiveOperationTimeline::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_COLLECTIVE_OPERATION_TIMELINE, ++queryRef, timelineRequest())));
    return answers;
}

class CollectiveRequests : public AnswersOnEveryWorkerCount<Answers, answersWith> { };

TEST_F(CollectiveRequests, EverySplitOfTheTraceGivesTheSameAnswers)
{
    ASSERT_EQ(s_answers.size(), 3u);
    EXPECT_TRUE(s_answers.at(1) == s_answers.at(2));
    EXPECT_TRUE(s_answers.at(1) == s_answers.at(4));
}

TEST_F(CollectiveRequests, TheSummaryCountsEachOperationOnceWithAllItsParticipants)
{
    const auto rows = summaryRows();
    for (const auto& [workers, answers] : s_answers) {
        ASSERT_EQ(answers.summaries.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            SCOPED_TRACE(std::to_string(workers) + " workers, " + rows[i].what);
            EXPECT_EQ(answers.summaries[i].request, rows[i].request);
            EXPECT_EQ(answers.summaries[i].groupedByCommunicator.values, rows[i].byCommunicator);
            EXPECT_EQ(answers.summaries[i].groupedByType.values, rows[i].byType);
        }
    }
}

TEST_F(CollectiveRequests, TheDetailsGatherEveryParticipant)
{
    Ctp::CollectiveOperationDetails::ServerReply broadcast;
    broadcast.request = detailRequests()[0];
    broadcast.collectiveType = 2;
    broadcast.root = 0;
    broadcast.participantCount = 4;
    broadcast.duration = { 2, 2, 8, 4 };
    broadcast.startTime = { 50, 50 };
    broadcast.stopTime = { 52, 52 };
    broadcast.accumulatedSendSize = 100;
    broadcast.accumulatedReceiveSize = 300;
    broadcast.selectedParticipant = { 2, { 0, 50, 302 }, { 100, 52, 302 } };

    Ctp::CollectiveOperationDetails::ServerReply barrier;
    barrier.request = detailRequests()[1];
    barrier.collectiveType = 1;
    barrier.participantCount = 8;
    barrier.duration = { 0.5, 4, 18, 8 };
    barrier.startTime = { 30, 33.5 };
    barrier.stopTime = { 34, 34 };
    barrier.selectedParticipant = { 7, { 0, 33.5, 307 }, { 0, 34, 307 } };

    // Without the asked location among the participants: no selected one.
    Ctp::CollectiveOperationDetails::ServerReply notTakingPart = broadcast;
    notTakingPart.request = detailRequests()[2];
    notTakingPart.startTime = { 60, 60 };
    notTakingPart.stopTime = { 62, 62 };
    notTakingPart.selectedParticipant = {};

    Ctp::CollectiveOperationDetails::ServerReply unknown;
    unknown.request = detailRequests()[3];
    Ctp::CollectiveOperationDetails::ServerReply unknownIndex;
    unknownIndex.request = detailRequests()[4];

    const std::vector<Ctp::CollectiveOperationDetails::ServerReply> expected { broadcast, barrier, notTakingPart,
        unknown, unknownIndex };
    for (const auto& [workers, answers] : s_answers) {
        SCOPED_TRACE(workers);
        EXPECT_EQ(answers.details, expected);
    }
}

// Segments of 10. An even location has four ends in segment 5 (the second
// barrier and the second broadcast), more than two: it draws neither by
// itself. The odd locations draw the second barrier, so every participant
// of it is drawn; the second broadcast stays in the bursts (start and end).
TEST_F(CollectiveRequests, TheTimelineDrawsEveryParticipantOfAnOperationDrawnAnywhere)
{
    using Key = std::pair<std::int32_t, std::uint64_t>;
    const auto drawn = [](const std::vector<Ctp::CollectiveOperationTimeline::Operation>& operations) {
        std::map<Key, int> counts;
        for (const auto& operation : operations)
            ++counts[{ operation.communicator, operation.sequenceIndex }];
        return counts;
    };
    std::vector<Ctp::CollectiveOperationTimeline::Burst> noBursts(10);
    std::vector<Ctp::CollectiveOperationTimeline::Burst> broadcastBursts(10);
    broadcastBursts[5] = { 21, 2, 0, 8 };
    const std::map<std::int32_t, std::map<Key, int>> expected {
        { 0, { { { 20, 0 }, 8 }, { { 20, 1 }, 8 }, { { 21, 0 }, 4 }, { { 21, 2 }, 4 }, { { 22, 0 }, 2 } } },
        { 1, { { { 20, 0 }, 4 }, { { 20, 1 }, 4 }, { { 21, 0 }, 4 }, { { 21, 2 }, 4 } } },
        { 2, { { { 20, 0 }, 2 }, { { 20, 1 }, 2 }, { { 22, 0 }, 2 } } },
    };
    for (const auto& [workers, answers] : s_answers) {
        SCOPED_TRACE(workers);
        const auto& reply = answers.timeline;
        EXPECT_EQ(reply.request, timelineRequest());
        ASSERT_EQ(reply.timelines.size(), 3u);
        for (const auto& [group, counts] : expected)
            EXPECT_EQ(drawn(reply.timelines.at(group)), counts) << "group " << group;
        EXPECT_EQ(reply.burstTimelines.at(0), broadcastBursts);
        EXPECT_EQ(reply.burstTimelines.at(1), broadcastBursts);
        EXPECT_EQ(reply.burstTimelines.at(2), noBursts);
        // Ordered by time: the first barrier of location 0 first.
        EXPECT_EQ(reply.timelines.at(0).front(), (Ctp::CollectiveOperationTimeline::Operation { 20, 0, 1, 30, 34 }));
    }
}

// ------------------------------------------------------------ hostile table

std::vector<Hostile> hostileRequests()
{
    using Ctp::Error;
    const auto timeline
        = [](auto change) { return with(Ctp::GET_COLLECTIVE_OPERATION_TIMELINE, changed(timelineRequest(), change)); };
    std::vector<Hostile> rows {
        { "summary NaN start", with(Ctp::GET_COLLECTIVE_OPERATION_SUMMARY, summaryRequest(nan, 10)),
            Error::InvalidArgument },
        { "summary infinite stop",
            with(Ctp::GET_COLLECTIVE_OPERATION_SUMMARY, summaryRequest(0, std::numeric_limits<double>::infinity())),
            Error::InvalidArgument },
        { "summary payload an array", raw(Ctp::GET_COLLECTIVE_OPERATION_SUMMARY, [](auto& pk) { pk.pack_array(0); }),
            Error::ServerException },
        { "timeline segments beyond the cap", timeline([](auto& r) { r.segmentCount = 65'537; }),
            Error::InvalidArgument },
        { "timeline segments 2^32-1",
            timeline([](auto& r) { r.segmentCount = std::numeric_limits<std::uint32_t>::max(); }),
            Error::InvalidArgument },
        { "timeline rows times segments beyond the cap", timeline([](auto& r) {
             r.segmentCount = 65'536;
             for (std::int32_t g = 0; g < 1'000; ++g)
                 r.timeline.locationGroups.emplace(g, CompressedSet<int>::fromValues({ 0 }));
         }),
            Error::InvalidArgument },
        { "timeline NaN window", timeline([](auto& r) { r.timeline.stopTime = nan; }), Error::InvalidArgument },
        { "timeline payload a number", raw(Ctp::GET_COLLECTIVE_OPERATION_TIMELINE, [](auto& pk) { pk.pack(5); }),
            Error::ServerException },
        { "details negative sequence index",
            oneKey(Ctp::GET_COLLECTIVE_OPERATION_DETAILS, "SequenceIndex", [](auto& pk) { pk.pack(-1); }),
            Error::ServerException },
        { "details location beyond int32",
            oneKey(Ctp::GET_COLLECTIVE_OPERATION_DETAILS, "Location",
                [](auto& pk) { pk.pack(std::uint64_t { 1 } << 33); }),
            Error::ServerException },
    };
    addKeysAsText(rows,
        {
            { "summary", Ctp::GET_COLLECTIVE_OPERATION_SUMMARY, { "StartTime", "StopTime", "Filter" } },
            { "timeline", Ctp::GET_COLLECTIVE_OPERATION_TIMELINE,
                { "Timeline", "SegmentCount", "MaxOperationsPerSegment", "Filter" } },
            { "details", Ctp::GET_COLLECTIVE_OPERATION_DETAILS, { "Location", "Communicator", "SequenceIndex" } },
        });
    return rows;
}

class HostileCollectiveRequests : public testing::TestWithParam<std::uint32_t> { };

TEST_P(HostileCollectiveRequests, EachGetsOneErrorReplyAndTheSessionGoesOn)
{
    Served served(GetParam());
    served.openTrace();
    expectOneReplyEach(served.client, hostileRequests(), [&](std::int32_t queryRef) {
        const auto next = payloadOf<Ctp::CollectiveOperationSummary::ServerReply>(
            ask(served.client, clientRequest(Ctp::GET_COLLECTIVE_OPERATION_SUMMARY, queryRef, summaryRequest(0, 200))));
        EXPECT_EQ(next.groupedByCommunicator.values.size(), 3u);
    });
}

INSTANTIATE_TEST_SUITE_P(Workers, HostileCollectiveRequests, testing::Values(1u, 2u, 4u));

// Without an open trace nothing is sent to the workers: one error reply.
TEST(CollectiveRequestsWithoutTrace, AnswerWithOneError)
{
    Served served(2);
    const UniParListC reply
        = ask(served.client, clientRequest(Ctp::GET_COLLECTIVE_OPERATION_SUMMARY, 7, summaryRequest(0, 200)));
    EXPECT_TRUE(isError(reply));
    EXPECT_EQ(textAt(reply, Ctp::ReplyKey::ErrorMessage), "Invalid worker reply future");
}

} // namespace
