// The idle summary, the location state summary and the summary timeline as a
// client sees them: the internal server (a boss and 1, 2 or 4 workers joined
// by the in-process RPC) serving the synthetic trace of eight locations
// through the in-process front end. Every split of the trace must give the
// same replies, equal to tables worked out by hand, and hostile requests
// must each get exactly one reply while the session goes on.

#include "AnalysisTestSupport.h"
#include "HostileRequests.h"
#include "server/boss/service/InternalServerTestSupport.h"
#include "server/worker/GroupTimelinesTestSupport.h"
#include "server/worker/SessionLoadTestSupport.h"
#include "server/worker/SyntheticTraceReader.h"

#include "boss/analysis/StandardRequest.h"
#include "boss/analysis/SummaryRequests.h"
#include "boss/merge/SummaryMerge.h"
#include "boss/requests/RequestHandler.h"
#include "boss/requests/RequestHandlerFactory.h"
#include "boss/requests/SessionInterface.h"

#include "rpc/Channel.h"
#include "rpc/RpcRegistry.h"
#include "serialization/Command.h"
#include "serialization/CompressedSetWire.h"
#include "serialization/CtpError.h"
#include "serialization/Envelope.h"
#include "serialization/OpenTraceMessages.h"
#include "serialization/StateMessages.h"
#include "utils/Intervals.h"
#include "worker/queries/SummaryQueries.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/store/OwnerRule.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace grouptimelinestest;
using namespace servertest;
using namespace analysistest;

constexpr const char* groupedIdleFunction = "test::groupedIdleSummary";
constexpr auto groupedIdleCommand = static_cast<Ctp::Command>(60201);
constexpr std::uint32_t none = 0xffffffffu;

// The idle summary with a stream grouping chosen by the test, since the
// trace store keeps no GPU streams of its own: 0 the fixed grouping below,
// 1 one device per owner among four workers.
struct GroupedIdleRequest {
    Ctp::IdleSummary::ClientRequest request;
    std::int32_t grouping = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Request", self.request)("Grouping", self.grouping);
    }
    ORVANE_MAP_HOOKS

    friend bool operator==(const GroupedIdleRequest&, const GroupedIdleRequest&) = default;
};

// Device of location l when four workers share the trace: locations of one
// device stay on one worker for 1, 2 and 4 workers alike.
std::int32_t ownerAmongFour(std::int32_t location)
{
    return static_cast<std::int32_t>(OwnerRule::scale(OwnerRule::hashId(location), 4));
}

// Locations 0 and 2 form stream (1, 7, 0), 4 stream (1, 7, 3): device
// (1, 7) has two streams. 1 alone is (1, 8, -); 3 and 5 are (1, 9, -) and
// (1, 9, 2), whose union would collide with the first. 6 is outside the
// selection, 7 no GPU location.
Worker::IdleGrouping fixedGrouping()
{
    Worker::IdleGrouping g;
    g.pairs = { { 0, { 7, 1 } }, { 2, { 7, 1 } }, { 4, { 7, 1 } }, { 1, { 8, 1 } }, { 3, { 9, 1 } }, { 5, { 9, 1 } },
        { 6, { 7, 1 } } };
    g.values = { { 0, 0 }, { 2, 0 }, { 4, 3 }, { 5, 2 }, { 6, 0 } };
    return g;
}

Worker::IdleGrouping ownerGrouping()
{
    Worker::IdleGrouping g;
    for (std::int32_t l = 0; l < locationCount; ++l) {
        g.pairs[l] = { ownerAmongFour(l), 1 };
        g.values[l] = l % 2;
    }
    return g;
}

void registerWorkerFunctions(intercom::RpcRegistry& registry, Worker::SessionManager& manager)
{
    analysistest::registerTestTrace(
        registry, manager, [](Worker::Session* session) { return std::make_unique<SyntheticReader>(session); });
    registry.registerFunction(groupedIdleFunction, [&manager](std::uint64_t id, GroupedIdleRequest request) {
        return Worker::getIdleSummary(
            *manager.getSession(id), request.grouping == 0 ? fixedGrouping() : ownerGrouping(), request.request);
    });
}

} // namespace

template <> struct Boss::StandardRequestTraits<GroupedIdleRequest, Stp::IdleSummary::WorkerReply> {
    static constexpr const char* workerFunction = groupedIdleFunction;

    static void check(const GroupedIdleRequest& request) { Analysis::checkIdleSummaryRequest(request.request); }
    static void merge(Stp::IdleSummary::WorkerReply& target, Stp::IdleSummary::WorkerReply&& source)
    {
        Merge::mergeIdleSummary(target, source);
    }
    static Ctp::IdleSummary::ServerReply makeServerReply(
        Stp::IdleSummary::WorkerReply&& merged, const GroupedIdleRequest& request)
    {
        return Merge::idleServerReply(std::move(merged), request.request);
    }
};

namespace {

[[maybe_unused]] const bool groupedIdleRegistered = Boss::RequestHandlerFactory::registerRequest<
    Boss::StandardRequest<GroupedIdleRequest, GroupedIdleRequest, Stp::IdleSummary::WorkerReply>>(groupedIdleCommand);

// A connected client of a running server with the synthetic trace's reader.
struct Served : analysistest::Served {
    explicit Served(std::uint32_t workers)
        : analysistest::Served(workers, registerWorkerFunctions)
    {
    }
};

// ---------------------------------------------------------------- requests

Ctp::StateSummary::ClientRequest wholeTrace()
{
    Ctp::StateSummary::ClientRequest request;
    request.startTime = 0.0;
    request.stopTime = 100.0;
    return request;
}

Ctp::IdleSummary::ClientRequest idleRequest()
{
    Ctp::IdleSummary::ClientRequest request;
    request.startTime = 0.0;
    request.stopTime = 100.0;
    request.locationSelection = CompressedSet<int>::fromValues({ 0, 1, 2, 3, 4, 5 });
    return request;
}

Ctp::LocationStateSummary::ClientRequest profileRequest(std::uint32_t maxGroups, std::uint32_t maxStates)
{
    Ctp::LocationStateSummary::ClientRequest request;
    request.stateSummaryRequest = wholeTrace();
    request.sumMode = Ctp::SumMode::AccumulatedExclusiveTime;
    request.maxLocationGroupCount = maxGroups;
    request.maxNumberOfStates = maxStates;
    return request;
}

Ctp::SummaryTimeline::ClientRequest timelineRequest(std::uint32_t maxFunctions)
{
    Ctp::SummaryTimeline::ClientRequest request;
    request.stateSummaryRequest = wholeTrace();
    request.timelineWidth = 2;
    request.sumMode = Ctp::SumMode::AccumulatedExclusiveTime;
    request.maxNumberOfFunctions = maxFunctions;
    return request;
}

struct Answers {
    Ctp::IdleSummary::ServerReply idle;
    Ctp::IdleSummary::ServerReply idleByOwner;
    Ctp::LocationStateSummary::ServerReply profiles;
    Ctp::LocationStateSummary::ServerReply clusters;
    Ctp::SummaryTimeline::ServerReply timeline;
    Ctp::SummaryTimeline::ServerReply limitedTimeline;
};

Answers answersWith(std::uint32_t workers)
{
    Served served(workers);
    served.openTrace();
    Answers answers;
    answers.idle = payloadOf<Ctp::IdleSummary::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_IDLE_SUMMARY, 2, idleRequest())));
    answers.idleByOwner = payloadOf<Ctp::IdleSummary::ServerReply>(
        ask(served.client, clientRequest(groupedIdleCommand, 3, GroupedIdleRequest { idleRequest(), 1 })));
    answers.profiles = payloadOf<Ctp::LocationStateSummary::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_LOCATION_STATE_SUMMARY, 4, profileRequest(10, 3))));
    answers.clusters = payloadOf<Ctp::LocationStateSummary::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_LOCATION_STATE_SUMMARY, 5, profileRequest(2, 1))));
    answers.timeline = payloadOf<Ctp::SummaryTimeline::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_SUMMARY_TIMELINE, 6, timelineRequest(100))));
    answers.limitedTimeline = payloadOf<Ctp::SummaryTimeline::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_SUMMARY_TIMELINE, 7, timelineRequest(1))));
    return answers;
}

// By hand: location l is busy in [10 + l, 60 + 3l) (function 1 and what it
// calls) and, when l is a multiple of 3, in [80 + l, 90) (function 3).
std::vector<utils::Interval> busyOf(std::int32_t l)
{
    std::vector<utils::Interval> busy { { 10.0 + l, 60.0 + 3 * l } };
    if (l % 3 == 0)
        busy.emplace_back(80.0 + l, 90.0);
    return busy;
}

double idleOf(const std::set<std::int32_t>& locations)
{
    std::vector<utils::Interval> busy;
    for (const std::int32_t l : locations)
        busy = utils::uniteIntervals(busy, busyOf(l));
    double idle = 100.0;
    for (const auto& [begin, end] : busy)
        idle -= end - begin;
    return idle;
}

struct IdleRow {
    std::set<std::int32_t> locations;
    Ctp::IdleSummaryKey key;
    double idle;
};

void expectIdleRows(const Ctp::IdleSummary::ServerReply& reply, const std::vector<IdleRow>& rows, std::size_t summaries)
{
    EXPECT_EQ(reply.idleSummaries.size(), summaries);
    EXPECT_EQ(reply.locationGroupGpuStreamIds.size(), rows.size());
    for (const IdleRow& row : rows) {
        const auto found = reply.locationGroupGpuStreamIds.find(row.locations);
        ASSERT_NE(found, reply.locationGroupGpuStreamIds.end())
            << row.locations.size() << " from " << *row.locations.begin();
        EXPECT_EQ(found->second, row.key);
        ASSERT_EQ(reply.idleSummaries.count(row.key), 1u);
        EXPECT_EQ(reply.idleSummaries.at(row.key), (Ctp::IdleTimes { row.idle, 100.0 })) << *row.locations.begin();
    }
}

// Exclusive time of functions 1, 2 and 3 on location l over [0, 100]:
// function 2 runs [15 + l, 30 + l), odd locations call 3 inside it for
// 4 + l; multiples of 3 run 3 in [80 + l, 90).
const std::map<std::int32_t, std::map<std::int32_t, double>> exclusiveByHand {
    { 0, { { 1, 35 }, { 2, 15 }, { 3, 10 } } },
    { 1, { { 1, 37 }, { 2, 10 }, { 3, 5 } } },
    { 2, { { 1, 39 }, { 2, 15 } } },
    { 3, { { 1, 41 }, { 2, 8 }, { 3, 14 } } },
    { 4, { { 1, 43 }, { 2, 15 } } },
    { 5, { { 1, 45 }, { 2, 6 }, { 3, 9 } } },
    { 6, { { 1, 47 }, { 2, 15 }, { 3, 4 } } },
    { 7, { { 1, 49 }, { 2, 4 }, { 3, 11 } } },
};

Ctp::ValueStatistics stats(double minimum, double maximum, double sum, std::uint64_t count)
{
    return Ctp::ValueStatistics { minimum, maximum, sum, count };
}

void expectHandWorkedAnswers(const Answers& answers, std::uint32_t workers)
{
    SCOPED_TRACE(std::to_string(workers) + " workers");
    // No GPU streams in the trace store: both maps empty, the request echoed.
    EXPECT_EQ(answers.idle.request, idleRequest());
    EXPECT_TRUE(answers.idle.idleSummaries.empty());
    EXPECT_TRUE(answers.idle.locationGroupGpuStreamIds.empty());

    // One device per owner, streams by parity: the per-location rows by
    // hand, the unions from the busy intervals above.
    const std::vector<double> idleByHand { 40, 48, 46, 37, 42, 40 };
    std::vector<IdleRow> rows;
    std::map<std::int32_t, std::map<std::int32_t, std::set<std::int32_t>>> devices;
    for (std::int32_t l = 0; l < 6; ++l) {
        rows.push_back({ { l }, { l, none, none }, idleByHand[static_cast<std::size_t>(l)] });
        EXPECT_EQ(idleOf({ l }), idleByHand[static_cast<std::size_t>(l)]);
        devices[ownerAmongFour(l)][l % 2].insert(l);
    }
    std::size_t summaries = rows.size();
    for (const auto& [device, streams] : devices) {
        std::set<std::int32_t> all;
        for (const auto& [parity, members] : streams) {
            ++summaries;
            if (members.size() > 1)
                rows.push_back({ members, { 1, static_cast<std::uint32_t>(device), static_cast<std::uint32_t>(parity) },
                    idleOf(members) });
            all.insert(members.begin(), members.end());
        }
        if (streams.size() > 1) {
            ++summaries;
            rows.push_back({ all, { 1, static_cast<std::uint32_t>(device), none }, idleOf(all) });
        }
    }
    expectIdleRows(answers.idleByOwner, rows, summaries);

    // Every location its own cluster, in location order.
    ASSERT_EQ(answers.profiles.clusters.size(), 8u);
    EXPECT_EQ(answers.profiles.request, profileRequest(10, 3));
    for (std::int32_t l = 0; l < 8; ++l) {
        const auto& cluster = answers.profiles.clusters[static_cast<std::size_t>(l)];
        EXPECT_EQ(cluster.locations.expand(), std::vector<int> { l });
        const auto& expected = exclusiveByHand.at(l);
        EXPECT_EQ(cluster.stateSummary.size(), expected.size()) << "location " << l;
        for (const auto& [state, value] : expected) {
            ASSERT_EQ(cluster.stateSummary.count(state), 1u) << "location " << l << ", state " << state;
            EXPECT_EQ(cluster.stateSummary.at(state), stats(value, value, value, 1)) << "location " << l;
        }
    }

    // Function 1 (total 336) is kept, 2 and 3 fold into -3. k-means over
    // function 1 from centres 35 and 37 settles on {0-3} and {4-7}.
    ASSERT_EQ(answers.clusters.clusters.size(), 2u);
    const auto& low = answers.clusters.clusters[0];
    const auto& high = answers.clusters.clusters[1];
    EXPECT_EQ(low.locations.expand(), (std::vector<int> { 0, 1, 2, 3 }));
    EXPECT_EQ(high.locations.expand(), (std::vector<int> { 4, 5, 6, 7 }));
    EXPECT_EQ(low.stateSummary.at(1), stats(35, 41, 152, 4));
    EXPECT_EQ(low.stateSummary.at(-3), stats(15, 25, 77, 4));
    EXPECT_EQ(high.stateSummary.at(1), stats(43, 49, 184, 4));
    EXPECT_EQ(high.stateSummary.at(-3), stats(15, 19, 64, 4));
    EXPECT_EQ(low.stateSummary.size(), 2u);

    // Bins [0, 50] and [50, 100], exclusive time summed over the locations.
    struct Cell {
        std::size_t bin;
        std::int32_t key;
        double exclusive;
    };
    const auto exclusiveAt = [](const Ctp::SummaryTimeline::ServerReply& reply, std::size_t bin, std::int32_t key) {
        const auto found = reply.timeline.at(bin).find(key);
        return found == reply.timeline.at(bin).end() ? 0.0 : found->second.exclusiveTime;
    };
    ASSERT_EQ(answers.timeline.timeline.size(), 2u);
    EXPECT_EQ(answers.timeline.request, timelineRequest(100));
    for (const Cell& c :
        std::vector<Cell> { { 0, 1, 172 }, { 0, 2, 88 }, { 0, 3, 32 }, { 1, 1, 164 }, { 1, 2, 0 }, { 1, 3, 21 } })
        EXPECT_EQ(exclusiveAt(answers.timeline, c.bin, c.key), c.exclusive) << "bin " << c.bin << ", key " << c.key;
    EXPECT_EQ(answers.timeline.timeline[0].count(-2), 0u);
    // One function by name and the next rank: function 3 (53) is folded.
    ASSERT_EQ(answers.limitedTimeline.timeline.size(), 2u);
    for (const Cell& c : std::vector<Cell> { { 0, 1, 172 }, { 0, 2, 88 }, { 0, -2, 32 }, { 1, 1, 164 }, { 1, -2, 21 } })
        EXPECT_EQ(exclusiveAt(answers.limitedTimeline, c.bin, c.key), c.exclusive)
            << "bin " << c.bin << ", key " << c.key;
    EXPECT_EQ(answers.limitedTimeline.timeline[0].count(3), 0u);
}

TEST(SummaryRequests, EveryWorkerCountGivesTheSameHandWorkedReplies)
{
    const Answers one = answersWith(1);
    expectHandWorkedAnswers(one, 1);
    for (const std::uint32_t workers : { 2u, 4u }) {
        const Answers split = answersWith(workers);
        expectHandWorkedAnswers(split, workers);
        EXPECT_EQ(split.idle, one.idle) << workers << " workers";
        EXPECT_EQ(split.idleByOwner, one.idleByOwner) << workers << " workers";
        EXPECT_EQ(split.profiles, one.profiles) << workers << " workers";
        EXPECT_EQ(split.clusters, one.clusters) << workers << " workers";
        EXPECT_EQ(split.timeline, one.timeline) << workers << " workers";
        EXPECT_EQ(split.limitedTimeline, one.limitedTimeline) << workers << " workers";
    }
}

// All three levels of one worker's idle summary: locations, streams and a
// device of two streams; a device union whose key a stream holds already is
// left out rather than shown with that stream's figures.
TEST(SummaryRequests, IdleSummaryOfOneWorkerByLocationStreamAndDevice)
{
    Served served(1);
    served.openTrace();
    const auto reply = payloadOf<Ctp::IdleSummary::ServerReply>(
        ask(served.client, clientRequest(groupedIdleCommand, 2, GroupedIdleRequest { idleRequest(), 0 })));
    const std::vector<IdleRow> rows {
        { { 0 }, { 0, none, none }, 40 },
        { { 1 }, { 1, none, none }, 48 },
        { { 2 }, { 2, none, none }, 46 },
        { { 3 }, { 3, none, none }, 37 },
        { { 4 }, { 4, none, none }, 42 },
        { { 5 }, { 5, none, none }, 40 },
        // [10, 66) busy.
        { { 0, 2 }, { 1, 7, 0 }, 34 },
        // [10, 72) and [80, 90) busy.
        { { 0, 2, 4 }, { 1, 7, none }, 28 },
    };
    expectIdleRows(reply, rows, 12);
    EXPECT_EQ(reply.idleSummaries.at({ 1, 7, 3 }), (Ctp::IdleTimes { 42, 100 }));
    EXPECT_EQ(reply.idleSummaries.at({ 1, 8, none }), (Ctp::IdleTimes { 48, 100 }));
    EXPECT_EQ(reply.idleSummaries.at({ 1, 9, 2 }), (Ctp::IdleTimes { 40, 100 }));
    EXPECT_EQ(reply.idleSummaries.at({ 1, 9, none }), (Ctp::IdleTimes { 37, 100 }));
    EXPECT_EQ(reply.locationGroupGpuStreamIds.count({ 3, 5 }), 0u);
}

// ------------------------------------------------------------ hostile table

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
constexpr std::uint32_t maxU32 = std::numeric_limits<std::uint32_t>::max();

std::vector<Hostile> hostileRequests()
{
    using Ctp::Error;
    const auto idle = [](auto change) { return with(Ctp::GET_IDLE_SUMMARY, changed(idleRequest(), change)); };
    const auto profiles
        = [](auto change) { return with(Ctp::GET_LOCATION_STATE_SUMMARY, changed(profileRequest(10, 3), change)); };
    const auto timeline
        = [](auto change) { return with(Ctp::GET_SUMMARY_TIMELINE, changed(timelineRequest(100), change)); };
    std::vector<Hostile> rows {
        { "clusters beyond the cap",
            profiles([](auto& r) { r.maxLocationGroupCount = Boss::Analysis::maxLocationGroupCount + 1; }),
            Error::InvalidArgument },
        { "clusters 2^32-1", profiles([](auto& r) { r.maxLocationGroupCount = maxU32; }), Error::InvalidArgument },
        { "minimum clusters 2^32-1", profiles([](auto& r) { r.minLocationGroupCount = maxU32; }),
            Error::InvalidArgument },
        { "dimensions beyond the cap",
            profiles([](auto& r) { r.maxNumberOfStates = Boss::Analysis::maxNumberOfStates + 1; }),
            Error::InvalidArgument },
        { "dimensions 2^32-1", profiles([](auto& r) { r.maxNumberOfStates = maxU32; }), Error::InvalidArgument },
        { "profiles NaN start", profiles([](auto& r) { r.stateSummaryRequest.startTime = nan; }),
            Error::InvalidArgument },
        { "profiles reversed window", profiles([](auto& r) { r.stateSummaryRequest.stopTime = -5.0; }),
            Error::InvalidArgument },
        { "profiles of an unknown sum mode", profiles([](auto& r) { r.sumMode = static_cast<Ctp::SumMode>(7); }),
            Error::ServerException, "Unknown sum mode!" },
        { "timeline width 2^32-1", timeline([](auto& r) { r.timelineWidth = maxU32; }), Error::InvalidArgument },
        { "timeline width 65537", timeline([](auto& r) { r.timelineWidth = 65'537; }), Error::InvalidArgument },
        { "timeline NaN stop", timeline([](auto& r) { r.stateSummaryRequest.stopTime = nan; }),
            Error::InvalidArgument },
        { "timeline infinite window", timeline([](auto& r) {
             r.stateSummaryRequest.startTime = -inf;
             r.stateSummaryRequest.stopTime = inf;
         }),
            Error::InvalidArgument },
        { "timeline window beyond the double range", timeline([](auto& r) {
             r.stateSummaryRequest.startTime = -1e308;
             r.stateSummaryRequest.stopTime = 1e308;
         }),
            Error::InvalidArgument },
        { "timeline reversed window", timeline([](auto& r) { r.stateSummaryRequest.startTime = 200.0; }),
            Error::InvalidArgument },
        { "timeline of wide bins and a large grouping", timeline([](auto& r) {
             r.timelineWidth = 65'536;
             for (std::int32_t g = 0; g < 2'000; ++g)
                 r.stateSummaryRequest.grouping.emplace(g, CompressedSet<int>::fromValues({ g }));
         }),
            Error::InvalidArgument },
        { "idle NaN start", idle([](auto& r) { r.startTime = nan; }), Error::InvalidArgument },
        { "idle infinite stop", idle([](auto& r) { r.stopTime = inf; }), Error::InvalidArgument },
        { "idle reversed window", idle([](auto& r) { std::swap(r.startTime, r.stopTime); }), Error::InvalidArgument },
        { "idle negative function filter",
            oneKey(Ctp::GET_IDLE_SUMMARY, "FunctionFilterId", [](auto& pk) { pk.pack(-1); }), Error::ServerException },
        { "payload an array", raw(Ctp::GET_SUMMARY_TIMELINE, [](auto& pk) { pk.pack_array(0); }),
            Error::ServerException },
    };
    addKeysAsText(rows,
        {
            { "idle", Ctp::GET_IDLE_SUMMARY,
                { "StartTime", "StopTime", "FunctionFilterId", "EventMode", "LocationSelection" } },
            { "profiles", Ctp::GET_LOCATION_STATE_SUMMARY,
                { "StateSummaryRequest", "SumMode", "MinLocationGroupCount", "MaxLocationGroupCount",
                    "MaxNumberOfStates" } },
            { "timeline", Ctp::GET_SUMMARY_TIMELINE,
                { "StateSummaryRequest", "TimelineWidth", "SumMode", "MaxNumberOfFunctions", "FunctionGrouping" } },
        });
    return rows;
}

class HostileSummaryRequests : public testing::TestWithParam<std::uint32_t> { };

TEST_P(HostileSummaryRequests, EachGetsOneErrorReplyAndTheSessionGoesOn)
{
    Served served(GetParam());
    served.openTrace();
    expectOneReplyEach(served.client, hostileRequests(), [&](std::int32_t queryRef) {
        const auto next = payloadOf<Ctp::SummaryTimeline::ServerReply>(
            ask(served.client, clientRequest(Ctp::GET_SUMMARY_TIMELINE, queryRef, timelineRequest(100))));
        EXPECT_EQ(next.timeline.size(), 2u);
    });
}

INSTANTIATE_TEST_SUITE_P(Workers, HostileSummaryRequests, testing::Values(1u, 2u, 4u));

// What the boss passes on: an unknown sum mode reaches the workers only
// when something is ranked; with nothing selected, no clusters.
TEST(SummaryRequests, SoundEdgesOfTheRequests)
{
    Served served(2);
    served.openTrace();
    auto noLocations = profileRequest(10, 3);
    noLocations.stateSummaryRequest.locations = CompressedSet<int>::fromValues({ 1000, 2000 });
    EXPECT_TRUE(payloadOf<Ctp::LocationStateSummary::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_LOCATION_STATE_SUMMARY, 10, noLocations)))
                    .clusters.empty());
    EXPECT_TRUE(payloadOf<Ctp::LocationStateSummary::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_LOCATION_STATE_SUMMARY, 11, profileRequest(0, 3))))
                    .clusters.empty());
    // An unknown sum mode fails only where a location has a state.
    noLocations.sumMode = static_cast<Ctp::SumMode>(7);
    EXPECT_TRUE(payloadOf<Ctp::LocationStateSummary::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_LOCATION_STATE_SUMMARY, 14, noLocations)))
                    .clusters.empty());
    // Invocations as values: location 3 calls function 3 twice.
    auto invocations = profileRequest(10, 3);
    invocations.sumMode = Ctp::SumMode::NumberOfInvocations;
    const auto counted = payloadOf<Ctp::LocationStateSummary::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_LOCATION_STATE_SUMMARY, 15, invocations)));
    ASSERT_EQ(counted.clusters.size(), 8u);
    EXPECT_EQ(counted.clusters[3].stateSummary.at(3), stats(2, 2, 2, 1));
    EXPECT_EQ(counted.clusters[3].stateSummary.at(1), stats(1, 1, 1, 1));

    auto oddMode = timelineRequest(100);
    oddMode.sumMode = static_cast<Ctp::SumMode>(7);
    EXPECT_EQ(payloadOf<Ctp::SummaryTimeline::ServerReply>(
                  ask(served.client, clientRequest(Ctp::GET_SUMMARY_TIMELINE, 12, oddMode)))
                  .timeline.size(),
        2u);
    auto empty = timelineRequest(100);
    empty.timelineWidth = 0;
    EXPECT_TRUE(payloadOf<Ctp::SummaryTimeline::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_SUMMARY_TIMELINE, 13, empty)))
                    .timeline.empty());
}

} // namespace
