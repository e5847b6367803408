// The state summary (352), state details (354), call-level timeline (358)
// and call tree (359) as a client sees them: the internal server (a boss and
// 1, 2 or 4 workers joined by the in-process RPC) serving a small trace of
// several processes and threads with recursion. Every split of the trace
// must give the same replies, and they must match tables worked out by
// hand; a call stack 100,000 levels deep must be served; hostile requests
// each get one reply while the session goes on.

#include "AnalysisTestSupport.h"
#include "HostileRequests.h"
#include "ProcessTrace.h"
#include "server/boss/service/InternalServerTestSupport.h"
#include "server/worker/SessionLoadTestSupport.h"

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
#include "worker/queries/StateQueries.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"
#include "worker/statedb/CallTreeRecord.h"
#include "worker/store/OwnerRule.h"
#include "worker/store/UniFmt.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace servertest;
using namespace analysistest;
using namespace processtrace;

constexpr std::uint32_t deepLevels = 100'000;

// Two processes of one thread each, on different workers where there are
// several, each thread a recursion deepLevels calls deep: calls enter at 0, 1, 2, ... and leave in reverse order.
Trace deepTrace()
{
    Trace trace;
    const std::vector<std::int32_t> keys = spreadKeys(2);
    for (std::int32_t p = 0; p < 2; ++p) {
        Thread thread { p, {} };
        thread.steps.reserve(2 * deepLevels);
        for (std::uint32_t level = 0; level < deepLevels; ++level)
            thread.steps.push_back(enter(recurseFunction, level));
        for (std::uint32_t level = 0; level < deepLevels; ++level)
            thread.steps.push_back(leave(deepLevels + level));
        trace.push_back({ keys[static_cast<std::size_t>(p)], { std::move(thread) } });
    }
    return trace;
}

// Every process file goes to the workers round-robin; the threads of a
// process share their owner through its group.

// ------------------------------------------------------------------ client

// A connected client of a running server with the trace's reader.
struct Served : analysistest::Served {
    Served(std::uint32_t workers, Trace trace)
        : analysistest::Served(workers, registrationsFor(std::move(trace)))
    {
    }
};

// --------------------------------------------------------------- requests

Ctp::StateSummary::ClientRequest summaryRequest()
{
    Ctp::StateSummary::ClientRequest request;
    request.startTime = 0;
    request.stopTime = 20;
    return request;
}

Ctp::CallTree::ClientRequest treeRequest()
{
    Ctp::CallTree::ClientRequest request;
    request.startTime = 0;
    request.stopTime = 20;
    return request;
}

// Pixels of one time unit, their edges a quarter after the events' times,
// so that no event lies on an edge.
Ctp::CallLevelTimeline::ClientRequest levelRequest()
{
    Ctp::CallLevelTimeline::ClientRequest request;
    request.timeline.startTime = 0.25;
    request.timeline.stopTime = 20.25;
    request.timeline.timelineWidth = 20;
    request.timeline.locations = CompressedSet<int>::fromValues({ 0, 1, 4, 99 });
    request.stateMode = Ctp::StateMode::Inclusive;
    return request;
}

Ctp::StateDetails::ClientRequest detailsRequest(std::int32_t location, double timestamp, bool inclusive = false)
{
    Ctp::StateDetails::ClientRequest request;
    request.location = location;
    request.timestamp = timestamp;
    request.useInclusiveTime = inclusive;
    return request;
}

const std::vector<Ctp::StateDetails::ClientRequest> detailsRequests {
    detailsRequest(0, 5.0), // the innermost recursion on location 0
    detailsRequest(2, 12.0, true), // the outer recursion on location 2, whole
    detailsRequest(3, 3.5), // the only call on location 3
    detailsRequest(99, 3.0), // a location that no worker holds
};

struct Answers {
    Ctp::StateSummary::ServerReply summary;
    std::vector<Ctp::StateDetails::ServerReply> details;
    Ctp::CallLevelTimeline::ServerReply levels;
    Stp::CallTree::WorkerReply tree;
};

Answers answersWith(std::uint32_t workers)
{
    Served served(workers, smallTrace());
    served.openTrace();
    Answers answers;
    std::int32_t queryRef = 10;
    answers.summary = payloadOf<Ctp::StateSummary::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_STATE_SUMMARY, ++queryRef, summaryRequest())));
    for (const auto& request : detailsRequests) {
        answers.details.push_back(payloadOf<Ctp::StateDetails::ServerReply>(
            ask(served.client, clientRequest(Ctp::GET_STATE_DETAILS, ++queryRef, request))));
    }
    answers.levels = payloadOf<Ctp::CallLevelTimeline::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_CALL_LEVEL_TIMELINE, ++queryRef, levelRequest())));
    answers.tree = payloadOf<Stp::CallTree::WorkerReply>(
        ask(served.client, clientRequest(Ctp::GET_CALL_TREE, ++queryRef, treeRequest())));
    return answers;
}

// ------------------------------------------------------------- hand tables

// Each level as one character per pixel: the function's digit, '.' where
// the level is empty.
std::vector<std::string> picture(const Ctp::CallLevelTimeline::Timeline& timeline, std::uint32_t width)
{
    std::vector<std::string> rows;
    for (const auto& runs : timeline.callLevels) {
        std::string row(width, ' ');
        for (std::size_t k = 0; k < runs.size(); ++k) {
            const std::uint32_t end = k + 1 < runs.size() ? runs[k + 1].startPixel : width;
            for (std::uint32_t x = runs[k].startPixel; x < end && x < width; ++x)
                row[x] = runs[k].stateId < 0 ? '.' : static_cast<char>('0' + runs[k].stateId);
        }
        rows.push_back(row);
    }
    return rows;
}

CallTreeRecord node(std::uint32_t depth, std::int32_t state, std::uint64_t locations, Ctp::ValueRange calls,
    Ctp::ValueRange inclusive, Ctp::ValueRange exclusive)
{
    CallTreeRecord record;
    record.depth = depth;
    record.state = state;
    record.count = locations;
    record.invocations = calls;
    record.sampleHits = { 0, 0 };
    record.inclusiveTime = inclusive;
    record.exclusiveTime = exclusive;
    return record;
}

void expectHandWorked(const Answers& answers, std::uint32_t workers)
{
    SCOPED_TRACE(std::to_string(workers) + " workers");

    // Per function over all five locations: calls, hits, inclusive time
    // (recursion counted once, by its outermost call) and exclusive time.
    // main: 20 + 20 + 10 inclusive, 6 + 10 + 6 exclusive.
    // work: 1 + 2 + 1 + 2 calls; 4 + 8 + 2 + 4 inclusive; 4 + 7 + 2 + 4 exclusive.
    // recurse: 3 + 1 + 2 calls; 10 + 1 + 10 inclusive and exclusive.
    const std::unordered_map<std::int32_t, Ctp::StateStatistics> summaries {
        { mainFunction, { 3, 0, 50, 22 } },
        { workFunction, { 6, 0, 18, 17 } },
        { recurseFunction, { 6, 0, 21, 21 } },
    };
    EXPECT_EQ(answers.summary.summaries, summaries);
    EXPECT_EQ(answers.summary.request, summaryRequest());

    struct Details {
        std::int32_t location;
        std::int32_t state;
        std::int32_t callLevel;
        double start;
        double stop;
        std::vector<std::int32_t> path;
    };
    const std::vector<Details> details {
        { 0, recurseFunction, 4, 4, 6, { mainFunction, recurseFunction, recurseFunction, recurseFunction } },
        { 2, recurseFunction, 2, 5, 15, { mainFunction, recurseFunction } },
        { 3, workFunction, 1, 2, 4, { workFunction } },
        { -1, -1, -1, 0, 0, {} },
    };
    ASSERT_EQ(answers.details.size(), details.size());
    for (std::size_t i = 0; i < details.size(); ++i) {
        SCOPED_TRACE("details row " + std::to_string(i));
        const auto& got = answers.details[i];
        EXPECT_EQ(got.request, detailsRequests[i]);
        EXPECT_EQ(got.location, details[i].location);
        EXPECT_EQ(got.state, details[i].state);
        EXPECT_EQ(got.callLevel, details[i].callLevel);
        EXPECT_EQ(got.startTime, details[i].start);
        EXPECT_EQ(got.stopTime, details[i].stop);
        EXPECT_EQ(got.calledStates, details[i].path);
    }

    // Level 0 is the frame outside every call. A pixel shows at each level
    // the first function seen on it; pixel p covers [p + 0.25, p + 1.25).
    using Rows = std::vector<std::string>;
    const std::map<std::int32_t, Rows> levels {
        { 0,
            {
                "....................",
                "11111111111111111111",
                ".33333333333.22222..",
                "..3333333...........",
                "...333..............",
            } },
        { 1,
            {
                "....................",
                "2222222222..........",
                "......33............",
            } },
        { 4,
            {
                "....................",
                "1111111111..........",
                "222222..............",
            } },
    };
    EXPECT_EQ(answers.levels.timelines.size(), levels.size());
    for (const auto& [location, rows] : levels) {
        ASSERT_EQ(answers.levels.timelines.count(location), 1u) << "location " << location;
        EXPECT_EQ(picture(answers.levels.timelines.at(location), 20), rows) << "location " << location;
        EXPECT_TRUE(answers.levels.timelines.at(location).samplePositions.empty());
    }
    EXPECT_EQ(answers.levels.request, levelRequest());

    // Every path misses on some of the five locations, so every minimum
    // number of calls is 0.
    CallTreeRecord root;
    root.count = 5;
    const std::vector<CallTreeRecord> tree {
        root, node(1, mainFunction, 3, { 0, 1 }, { 10, 20 }, { 6, 10 }), // locations 0, 2, 4
        node(2, workFunction, 2, { 0, 2 }, { 4, 4 }, { 4, 4 }), // locations 0, 4
        node(2, recurseFunction, 2, { 0, 1 }, { 10, 10 }, { 4, 6 }), // locations 0, 2
        node(3, recurseFunction, 2, { 0, 1 }, { 4, 6 }, { 4, 4 }),
        node(4, recurseFunction, 1, { 0, 1 }, { 2, 2 }, { 2, 2 }), // location 0
        node(1, workFunction, 2, { 0, 2 }, { 2, 8 }, { 2, 7 }), // locations 1, 3
        node(2, recurseFunction, 1, { 0, 1 }, { 1, 1 }, { 1, 1 }), // location 1
    };
    EXPECT_EQ(answers.tree.callTree, tree);
    EXPECT_EQ(answers.tree.request, treeRequest());
}

TEST(StateQueryRequests, EveryWorkerCountGivesTheHandWorkedReplies)
{
    const Answers one = answersWith(1);
    expectHandWorked(one, 1);
    for (const std::uint32_t workers : { 2u, 4u }) {
        const Answers split = answersWith(workers);
        expectHandWorked(split, workers);
        EXPECT_EQ(split.summary, one.summary) << workers << " workers";
        EXPECT_EQ(split.details, one.details) << workers << " workers";
        EXPECT_EQ(split.levels, one.levels) << workers << " workers";
        EXPECT_EQ(split.tree, one.tree) << workers << " workers";
    }
}

TEST(StateQueryRequests, BeforeATraceIsOpenNoWorkerIsAsked)
{
    Served served(2, smallTrace());
    const UniParListC reply = ask(served.client, clientRequest(Ctp::GET_CALL_TREE, 7, treeRequest()));
    EXPECT_TRUE(isError(reply));
    EXPECT_EQ(intAt(reply, Ctp::ReplyKey::ErrorCode), Ctp::Error::ServerException);
    EXPECT_EQ(textAt(reply, Ctp::ReplyKey::ErrorMessage), "Invalid worker reply future");
}

// ------------------------------------------------------------- deep stack

class StateQueryDeepStack : public testing::TestWithParam<std::uint32_t> { };

// Two locations, on two workers when there are several, each a recursion
// of deepLevels calls: one path of deepLevels nodes, each from both.
TEST_P(StateQueryDeepStack, CallTreeIsBuiltAndMergedWithoutOverflow)
{
    Served served(GetParam(), deepTrace());
    served.openTrace();
    Ctp::CallTree::ClientRequest request;
    request.startTime = 0;
    request.stopTime = 2.0 * deepLevels;
    const auto reply = payloadOf<Stp::CallTree::WorkerReply>(
        ask(served.client, clientRequest(Ctp::GET_CALL_TREE, 2, request), 120s));
    ASSERT_EQ(reply.callTree.size(), deepLevels + 1);
    EXPECT_EQ(reply.callTree.front().count, 2u);
    for (std::uint32_t depth = 1; depth <= deepLevels; ++depth) {
        const CallTreeRecord& record = reply.callTree[depth];
        // A call entered at d - 1 and left at 2 * deepLevels - d.
        const double inclusive = 2.0 * deepLevels - 2.0 * depth + 1.0;
        const double exclusive = depth == deepLevels ? 1.0 : 2.0;
        const CallTreeRecord expected
            = node(depth, recurseFunction, 2, { 1, 1 }, { inclusive, inclusive }, { exclusive, exclusive });
        if (record != expected) {
            ADD_FAILURE() << "depth " << depth << ": state " << record.state << ", count " << record.count
                          << ", inclusive " << record.inclusiveTime.minimum << ", exclusive "
                          << record.exclusiveTime.minimum;
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, StateQueryDeepStack, testing::Values(1u, 2u, 4u));

// ------------------------------------------------------------ hostile table

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
constexpr std::uint32_t maxU32 = std::numeric_limits<std::uint32_t>::max();

// A payload of one key whose value has a type the key does not take.
Hostile wrongType(std::uint32_t command, const std::string& key, const PackValue& write)
{
    return { "command " + std::to_string(command) + ": " + key + " of a wrong type", oneKey(command, key, write),
        Ctp::Error::ServerException };
}

std::vector<Hostile> hostileRequests()
{
    using Ctp::Error;
    const auto summary = [](auto change) { return with(Ctp::GET_STATE_SUMMARY, changed(summaryRequest(), change)); };
    const auto levels = [](auto change) { return with(Ctp::GET_CALL_LEVEL_TIMELINE, changed(levelRequest(), change)); };
    const auto tree = [](auto change) { return with(Ctp::GET_CALL_TREE, changed(treeRequest(), change)); };
    const auto details
        = [](auto change) { return with(Ctp::GET_STATE_DETAILS, changed(detailsRequest(0, 5.0), change)); };
    const auto text = [](auto& pk) { pk.pack(std::string("ten")); };
    const auto negative = [](auto& pk) { pk.pack(-1); };
    const auto tooLarge = [](auto& pk) { pk.pack(std::uint64_t { 1 } << 32); };
    const auto array = [](auto& pk) { pk.pack_array(0); };
    const auto number = [](auto& pk) { pk.pack(1); };
    std::vector<Hostile> rows {
        { "levels width 2^32-1", levels([](auto& r) { r.timeline.timelineWidth = maxU32; }), Error::InvalidArgument },
        { "levels width 65537", levels([](auto& r) { r.timeline.timelineWidth = 65'537; }), Error::InvalidArgument },
        { "levels NaN start", levels([](auto& r) { r.timeline.startTime = nan; }), Error::InvalidArgument },
        { "levels infinite stop", levels([](auto& r) { r.timeline.stopTime = inf; }), Error::InvalidArgument },
        { "levels reversed window", levels([](auto& r) { std::swap(r.timeline.startTime, r.timeline.stopTime); }),
            Error::InvalidArgument },
        { "levels window beyond the double range", levels([](auto& r) {
             r.timeline.startTime = -1e308;
             r.timeline.stopTime = 1e308;
         }),
            Error::InvalidArgument },
        { "summary NaN stop", summary([](auto& r) { r.stopTime = nan; }), Error::InvalidArgument },
        { "summary -inf start", summary([](auto& r) { r.startTime = -inf; }), Error::InvalidArgument },
        { "summary reversed window", summary([](auto& r) { r.startTime = 30; }), Error::InvalidArgument },
        { "tree NaN start", tree([](auto& r) { r.startTime = nan; }), Error::InvalidArgument },
        { "tree reversed window", tree([](auto& r) { r.stopTime = -1; }), Error::InvalidArgument },
        { "details NaN time stamp", details([](auto& r) { r.timestamp = nan; }), Error::InvalidArgument },
        { "details infinite time stamp", details([](auto& r) { r.timestamp = -inf; }), Error::InvalidArgument },
        // Sound requests that select nothing known: a normal reply.
        { "summary of unknown locations", summary([](auto& r) {
             r.locations = CompressedSet<int>::fromValues({ 1000, 2000 });
         }),
            std::nullopt },
        { "levels of unknown locations",
            levels([](auto& r) { r.timeline.locations = CompressedSet<int>::fromValues({ 1000 }); }), std::nullopt },
        { "tree of unknown locations", tree([](auto& r) { r.locations = CompressedSet<int>::fromValues({ -5 }); }),
            std::nullopt },
        { "details of an unknown location", details([](auto& r) { r.location = 1000; }), std::nullopt },
        { "details before the trace", details([](auto& r) { r.timestamp = -100; }), std::nullopt },
        { "levels of width 0", levels([](auto& r) { r.timeline.timelineWidth = 0; }), std::nullopt },
        { "summary of one point", summary([](auto& r) { r.startTime = r.stopTime = 5; }), std::nullopt },
        // A state id the trace does not define is refused by its worker.
        { "details of an unknown state", details([](auto& r) { r.state = 77; }), Error::ServerException },
        // A grouping that the workers' state databases do not know.
        { "summary grouped by 9", summary([](auto& r) { r.groupBy = static_cast<Ctp::StateSummary::GroupBy>(9); }),
            Error::ServerException },
        // Malformed: one error reply, the session stays.
        { "payload missing", withoutPayload(Ctp::GET_CALL_TREE), Error::ServerException },
    };
    // Every key of the four requests given a value of a type it refuses.
    const std::vector<std::tuple<std::uint32_t, std::string, PackValue>> keys {
        { Ctp::GET_STATE_SUMMARY, "StartTime", text },
        { Ctp::GET_STATE_SUMMARY, "StopTime", array },
        { Ctp::GET_STATE_SUMMARY, "Locations", number },
        { Ctp::GET_STATE_SUMMARY, "GroupBy", text },
        { Ctp::GET_STATE_SUMMARY, "Attribute", tooLarge },
        { Ctp::GET_STATE_SUMMARY, "FunctionFilterId", negative },
        { Ctp::GET_STATE_SUMMARY, "StateFilter", text },
        { Ctp::GET_STATE_SUMMARY, "GroupFilter", array },
        { Ctp::GET_STATE_SUMMARY, "Grouping",
            [](auto& pk) {
                pk.pack_map(1);
                pk.pack(std::string("group"));
                pk.pack_map(0);
            } },
        { Ctp::GET_STATE_SUMMARY, "EventMode", text },
        { Ctp::GET_STATE_DETAILS, "Location", tooLarge },
        { Ctp::GET_STATE_DETAILS, "State", text },
        { Ctp::GET_STATE_DETAILS, "Timestamp", text },
        { Ctp::GET_STATE_DETAILS, "CallLevel", array },
        { Ctp::GET_STATE_DETAILS, "UseInclusiveTime", number },
        { Ctp::GET_STATE_DETAILS, "FunctionFilterID", negative },
        { Ctp::GET_STATE_DETAILS, "EventMode", text },
        { Ctp::GET_CALL_LEVEL_TIMELINE, "Timeline", text },
        { Ctp::GET_CALL_LEVEL_TIMELINE, "StateMode", tooLarge },
        { Ctp::GET_CALL_LEVEL_TIMELINE, "EventMode", text },
        { Ctp::GET_CALL_LEVEL_TIMELINE, "FunctionFilterID", negative },
        { Ctp::GET_CALL_TREE, "StartTime", text },
        { Ctp::GET_CALL_TREE, "StopTime", array },
        { Ctp::GET_CALL_TREE, "Locations", text },
        { Ctp::GET_CALL_TREE, "FunctionFilterId", negative },
        { Ctp::GET_CALL_TREE, "EventMode", tooLarge },
    };
    for (const auto& [command, key, write] : keys)
        rows.push_back(wrongType(command, key, write));
    // The keys inside the call-level timeline's window.
    for (const auto& [key, write] : std::vector<std::pair<std::string, PackValue>> {
             { "StartTime", text }, { "StopTime", array }, { "TimelineWidth", negative }, { "Locations", number } }) {
        rows.push_back({ "call-level window: " + key + " of a wrong type",
            oneKey(Ctp::GET_CALL_LEVEL_TIMELINE, "Timeline",
                [key, write](auto& pk) {
                    pk.pack_map(1);
                    pk.pack(key);
                    write(pk);
                }),
            Error::ServerException });
    }
    return rows;
}

class StateQueryHostile : public testing::TestWithParam<std::uint32_t> { };

TEST_P(StateQueryHostile, EachGetsOneReplyAndTheSessionGoesOn)
{
    Served served(GetParam(), smallTrace());
    served.openTrace();
    expectOneReplyEach(served.client, hostileRequests(), [&](std::int32_t queryRef) {
        const UniParListC next = ask(served.client, clientRequest(Ctp::GET_STATE_SUMMARY, queryRef, summaryRequest()));
        EXPECT_EQ(payloadOf<Ctp::StateSummary::ServerReply>(next).summaries.size(), 3u);
    });
}

INSTANTIATE_TEST_SUITE_P(Workers, StateQueryHostile, testing::Values(1u, 2u, 4u));

// Without an open trace no worker is asked, so a refusal of the table can
// only come from the boss: its checks run before any worker call.
TEST(StateQueryRequests, RefusalsComeBeforeAnyWorkerIsAsked)
{
    Served served(2, smallTrace());
    std::int32_t queryRef = 100;
    for (const Hostile& row : hostileRequests()) {
        if (row.error != Ctp::Error::InvalidArgument)
            continue;
        SCOPED_TRACE(row.name);
        const UniParListC reply = ask(served.client, row.make(++queryRef));
        EXPECT_TRUE(isError(reply));
        EXPECT_EQ(intAt(reply, Ctp::ReplyKey::ErrorCode), Ctp::Error::InvalidArgument)
            << textAt(reply, Ctp::ReplyKey::ErrorMessage);
    }
}

// What the sound requests of the table answer: nothing for what no worker
// holds, and the request as the boss read it.
TEST(StateQueryRequests, UnknownLocationsAnswerEmpty)
{
    Served served(2, smallTrace());
    served.openTrace();
    Ctp::StateSummary::ClientRequest summary = summaryRequest();
    summary.locations = CompressedSet<int>::fromValues({ 1000 });
    const auto summaryReply = payloadOf<Ctp::StateSummary::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_STATE_SUMMARY, 2, summary)));
    EXPECT_TRUE(summaryReply.summaries.empty());
    EXPECT_EQ(summaryReply.request, summary);

    Ctp::CallTree::ClientRequest tree = treeRequest();
    tree.locations = CompressedSet<int>::fromValues({ -5 });
    const auto treeReply
        = payloadOf<Stp::CallTree::WorkerReply>(ask(served.client, clientRequest(Ctp::GET_CALL_TREE, 3, tree)));
    EXPECT_EQ(treeReply.callTree, std::vector<CallTreeRecord>(1)); // the boss's root alone

    const auto detailsReply = payloadOf<Ctp::StateDetails::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_STATE_DETAILS, 4, detailsRequest(1000, 3.0))));
    Ctp::StateDetails::ServerReply empty;
    empty.request = detailsRequest(1000, 3.0);
    EXPECT_EQ(detailsReply, empty);
}

} // namespace
