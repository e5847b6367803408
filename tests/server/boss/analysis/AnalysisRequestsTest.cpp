// The analysis requests as a client sees them: the internal server (a boss
// and 1, 2 or 4 workers joined by the in-process RPC) serving the state,
// message and I/O timelines and the I/O details of a small synthetic trace
// through the in-process front end. Every split of the trace must give the
// same replies, the replies must match cells worked out by hand, and hostile
// requests must each get exactly one reply while the session goes on.

#include "AnalysisTestSupport.h"
#include "HostileRequests.h"
#include "server/boss/EdgeTimelineTrace.h"
#include "server/boss/service/InternalServerTestSupport.h"
#include "server/worker/GroupTimelinesTestSupport.h"
#include "server/worker/SessionLoadTestSupport.h"
#include "server/worker/SyntheticTraceReader.h"

#include "boss/analysis/StandardRequest.h"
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
#include "serialization/TimelineRows.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace grouptimelinestest;
using namespace servertest;
using namespace analysistest;

// A command of the frame alone, so that a test decides what the workers do:
// answer (each counting once), or fail with a protocol error or another
// exception. A negative mode is refused by the boss.
constexpr const char* probeFunction = "test::frameProbe";
constexpr auto probeCommand = static_cast<Ctp::Command>(60101);

struct ProbeRequest {
    std::int32_t mode = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f) { f("Mode", self.mode); }
    ORVANE_MAP_HOOKS

    friend bool operator==(const ProbeRequest&, const ProbeRequest&) = default;
};

struct ProbeReply {
    std::uint32_t answers = 0;
    std::uint32_t merges = 0;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("Answers", self.answers)("Merges", self.merges);
    }
    ORVANE_MAP_HOOKS
};

enum ProbeMode : std::int32_t { Answer = 0, ProtocolError = 1, OtherError = 2 };

std::atomic<int> probeCalls { 0 };

void registerWorkerFunctions(intercom::RpcRegistry& registry, Worker::SessionManager& manager)
{
    registry.registerFunction(probeFunction, [](std::uint64_t, ProbeRequest request) {
        ++probeCalls;
        if (request.mode == ProtocolError)
            throw Ctp::Error(Ctp::Error::InvalidArgument, "refused by a worker");
        if (request.mode == OtherError)
            throw std::out_of_range("worker range");
        return ProbeReply { 1, 0 };
    });
    analysistest::registerTestTrace(registry, manager,
        [](Worker::Session* session) { return std::make_unique<SyntheticReader>(session, EdgeTrace {}); });
}

} // namespace

template <> struct Boss::StandardRequestTraits<ProbeRequest, ProbeReply> {
    static constexpr const char* workerFunction = probeFunction;

    static void check(const ProbeRequest& request)
    {
        if (request.mode < 0)
            throw Ctp::Error(Ctp::Error::InvalidArgument, "negative mode");
    }
    static void merge(ProbeReply& target, ProbeReply&& source)
    {
        target.answers += source.answers;
        ++target.merges;
    }
    static ProbeReply makeServerReply(ProbeReply&& merged, const ProbeRequest&) { return merged; }
};

namespace {

[[maybe_unused]] const bool probeRegistered
    = Boss::RequestHandlerFactory::registerRequest<Boss::StandardRequest<ProbeRequest, ProbeRequest, ProbeReply>>(
        probeCommand);

// ------------------------------------------------------------------ client

// A connected client of a running server with the synthetic trace's reader.
struct Served : analysistest::Served {
    explicit Served(std::uint32_t workers)
        : analysistest::Served(workers, registerWorkerFunctions)
    {
    }
};

// ---------------------------------------------------------------- requests

struct Answers {
    Ctp::StateTimeline::ServerReply state;
    Stp::MessageTimeline::WorkerReply messages;
    Ctp::IoTimeline::ServerReply io;
    Ctp::IoDetails::ServerReply ioDetails;
};

Answers answersWith(std::uint32_t workers)
{
    Served served(workers);
    served.openTrace();
    Answers answers;
    answers.state = payloadOf<Ctp::StateTimeline::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_STATE_TIMELINE, 2, stateRequest())));
    answers.messages = payloadOf<Stp::MessageTimeline::WorkerReply>(
        ask(served.client, clientRequest(Ctp::GET_MESSAGE_TIMELINE, 3, messageRequest())));
    answers.io = payloadOf<Ctp::IoTimeline::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_IO_TIMELINE, 4, ioRequest())));
    answers.ioDetails = payloadOf<Ctp::IoDetails::ServerReply>(
        ask(served.client, clientRequest(Ctp::GET_IO_DETAILS, 5, ioDetailsRequest)));
    return answers;
}

void expectHandWorkedCells(const Answers& answers, std::uint32_t workers)
{
    SCOPED_TRACE(std::to_string(workers) + " workers");
    // One pixel per time unit. Group 10 holds locations 0-3, which enter
    // function 1 at 10 + l; function 2 at 15 + l; odd ones function 3 at
    // 18 + l until 22 + 2l.
    struct Pixel {
        std::int32_t group;
        std::uint32_t pixel;
        std::int32_t state;
    };
    const std::vector<Pixel> pixels {
        { 10, 5, -1 }, // all four idle
        { 10, 22, 3 }, // two in 2, two in 3: the larger id
        { 10, 25, 2 }, // three in 2, one in 3
        { 10, 67, 1 }, // three idle, one in 1: idle never wins
        { 10, 75, -1 }, // all idle again
        { 13, 22, 3 },
        { 11, 5, -1 },
    };
    for (const Pixel& p : pixels) {
        ASSERT_EQ(answers.state.timelines.count(p.group), 1u) << "group " << p.group;
        EXPECT_EQ(stateAt(answers.state.timelines.at(p.group), p.pixel), p.state)
            << "group " << p.group << ", pixel " << p.pixel;
    }
    EXPECT_EQ(answers.state.request, stateRequest());

    // Location 6 sends at 18, 29, 40, 51, 62, 62.5, 73, 95 and 100, 6.25
    // per segment: 62.5 opens segment 10, 100 is in the last one.
    ASSERT_EQ(answers.messages.burstTimelines.count(16), 1u);
    const auto& bursts = answers.messages.burstTimelines.at(16);
    ASSERT_EQ(bursts.size(), 16u);
    EXPECT_EQ(bursts[9].count, 1u);
    EXPECT_EQ(bursts[10], (Ctp::MessageTimeline::Burst { edgeCommunicator, edgeTag, 1 }));
    EXPECT_EQ(bursts[15].count, 2u);
    EXPECT_EQ(bursts[15].communicator, -2);
    ASSERT_EQ(answers.messages.timelines.count(16), 1u);
    EXPECT_EQ(answers.messages.timelines.at(16).size(), 9u);
    EXPECT_EQ(answers.messages.request, messageRequest());

    // I/O of location 6 at 21, 34, 47, 50, 60 and 73, 12.5 per segment: 50
    // opens segment 4.
    ASSERT_EQ(answers.io.timelines.count(16), 1u);
    const auto& row = answers.io.timelines.at(16);
    ASSERT_EQ(row.bursts.size(), 8u);
    const std::vector<std::uint64_t> counts { 0, 1, 1, 1, 2, 1, 0, 0 };
    for (std::size_t i = 0; i < counts.size(); ++i)
        EXPECT_EQ(row.bursts[i].count, counts[i]) << "segment " << i;
    EXPECT_EQ(row.bursts[4].startTime, 50.0);
    EXPECT_EQ(answers.io.request, ioRequest());

    EXPECT_EQ(answers.ioDetails.request, ioDetailsRequest);
    EXPECT_EQ(answers.ioDetails.startTime, 50.0);
    EXPECT_EQ(answers.ioDetails.stopTime, 51.0);
    EXPECT_EQ(answers.ioDetails.size, 77u);
}

TEST(AnalysisRequests, EveryWorkerCountGivesTheSameHandWorkedReplies)
{
    const Answers one = answersWith(1);
    expectHandWorkedCells(one, 1);
    for (const std::uint32_t workers : { 2u, 4u }) {
        const Answers split = answersWith(workers);
        expectHandWorkedCells(split, workers);
        EXPECT_EQ(split.state, one.state) << workers << " workers";
        EXPECT_EQ(split.messages, one.messages) << workers << " workers";
        EXPECT_EQ(split.io, one.io) << workers << " workers";
        EXPECT_EQ(split.ioDetails, one.ioDetails) << workers << " workers";
    }
}

TEST(AnalysisRequests, BeforeATraceIsOpenNoWorkerIsAsked)
{
    Served served(2);
    const UniParListC reply = ask(served.client, clientRequest(Ctp::GET_STATE_TIMELINE, 7, stateRequest()));
    EXPECT_TRUE(isError(reply));
    EXPECT_EQ(intAt(reply, Ctp::ReplyKey::ErrorCode), Ctp::Error::ServerException);
    EXPECT_EQ(textAt(reply, Ctp::ReplyKey::ErrorMessage), "Invalid worker reply future");
}

// A request list of format 2.0.0 is answered in 2.0.0 (a plain value), one
// of 3.0.0 in 3.0.0 (a compressed one); both carry the same reply.
TEST(AnalysisRequests, ReplyFollowsTheRequestListsFormat)
{
    Served served(2);
    served.openTrace();
    UniParListC plain;
    plain.insert(Ctp::RequestKey::Command, static_cast<std::uint32_t>(Ctp::GET_IO_DETAILS));
    plain.insert(Ctp::RequestKey::QueryReference, 8);
    plain.insert(Ctp::RequestKey::Payload, ioDetailsRequest);
    const UniParListC plainReply = ask(served.client, plain);
    const UniParListC compressedReply = ask(served.client, clientRequest(Ctp::GET_IO_DETAILS, 9, ioDetailsRequest));
    EXPECT_EQ(plainReply.version(), UniParListC::plainVersion);
    EXPECT_EQ(compressedReply.version(), UniParListC::compressedVersion);
    EXPECT_EQ(
        payloadOf<Ctp::IoDetails::ServerReply>(plainReply), payloadOf<Ctp::IoDetails::ServerReply>(compressedReply));
}

// ------------------------------------------------------------ hostile table

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();
constexpr std::uint32_t maxU32 = std::numeric_limits<std::uint32_t>::max();

std::unordered_map<std::int32_t, CompressedSet<int>> manyGroups(std::int32_t count)
{
    std::unordered_map<std::int32_t, CompressedSet<int>> groups;
    for (std::int32_t g = 0; g < count; ++g)
        groups.emplace(g, CompressedSet<int>::fromValues({ g % locationCount }));
    return groups;
}

std::vector<Hostile> hostileRequests()
{
    using Ctp::Error;
    const auto state = [](auto change) { return with(Ctp::GET_STATE_TIMELINE, changed(stateRequest(), change)); };
    const auto messages
        = [](auto change) { return with(Ctp::GET_MESSAGE_TIMELINE, changed(messageRequest(), change)); };
    const auto io = [](auto change) { return with(Ctp::GET_IO_TIMELINE, changed(ioRequest(), change)); };
    return {
        { "state width 2^32-1", state([](auto& r) { r.timeline.timelineWidth = maxU32; }), Error::InvalidArgument },
        { "message width 2^32-1", messages([](auto& r) { r.timeline.timelineWidth = maxU32; }),
            Error::InvalidArgument },
        { "message segments 2^32-1", messages([](auto& r) { r.segmentCount = maxU32; }), Error::InvalidArgument },
        { "I/O segments 2^32-1", io([](auto& r) { r.segmentCount = maxU32; }), Error::InvalidArgument },
        { "state NaN start", state([](auto& r) { r.timeline.startTime = nan; }), Error::InvalidArgument },
        { "message infinite stop", messages([](auto& r) { r.timeline.stopTime = inf; }), Error::InvalidArgument },
        { "I/O window of -inf to +inf", io([](auto& r) {
             r.timeline.startTime = -inf;
             r.timeline.stopTime = inf;
         }),
            Error::InvalidArgument },
        { "state window beyond the double range", state([](auto& r) {
             r.timeline.startTime = -1e308;
             r.timeline.stopTime = 1e308;
         }),
            Error::InvalidArgument },
        { "state reversed window", state([](auto& r) { std::swap(r.timeline.startTime, r.timeline.stopTime); }),
            Error::InvalidArgument },
        { "message reversed window", messages([](auto& r) { r.timeline.stopTime = -1.0; }), Error::InvalidArgument },
        { "I/O reversed window", io([](auto& r) { r.timeline.startTime = 200.0; }), Error::InvalidArgument },
        { "state 300 groups of 65536 pixels", state([](auto& r) {
             r.timeline.timelineWidth = 65'536;
             r.timeline.locationGroups = manyGroups(300);
         }),
            Error::InvalidArgument },
        { "message 1024 groups of 65536 segments", messages([](auto& r) {
             r.segmentCount = 65'536;
             r.timeline.locationGroups = manyGroups(1024);
         }),
            Error::InvalidArgument },
        { "I/O 1024 groups of 65536 segments", io([](auto& r) {
             r.segmentCount = 65'536;
             r.timeline.locationGroups = manyGroups(1024);
         }),
            Error::InvalidArgument },
        // Sound requests that select nothing known: a normal reply.
        { "state group of unknown locations", state([](auto& r) {
             r.timeline.locationGroups = { { 5, CompressedSet<int>::fromValues({ 1000, 2000 }) } };
         }),
            std::nullopt },
        { "I/O details of an unknown location", with(Ctp::GET_IO_DETAILS, Ctp::IoDetails::ClientRequest { 1000, 3, 0 }),
            std::nullopt },
        { "I/O details of a negative index", with(Ctp::GET_IO_DETAILS, Ctp::IoDetails::ClientRequest { 6, 3, -7 }),
            std::nullopt },
        { "message timeline without a message filter",
            raw(Ctp::GET_MESSAGE_TIMELINE,
                [](auto& pk) {
                    pk.pack_map(2);
                    pk.pack(std::string("Timeline"));
                    pk.pack(window(200));
                    pk.pack(std::string("SegmentCount"));
                    pk.pack(16u);
                }),
            std::nullopt },
        // Malformed: one error reply, the session stays.
        { "payload missing", withoutPayload(Ctp::GET_STATE_TIMELINE), Error::ServerException },
        { "payload an integer", raw(Ctp::GET_IO_TIMELINE, [](auto& pk) { pk.pack(5); }), Error::ServerException },
        { "payload an array", raw(Ctp::GET_MESSAGE_TIMELINE, [](auto& pk) { pk.pack_array(0); }),
            Error::ServerException },
        { "window given as text",
            oneKey(Ctp::GET_STATE_TIMELINE, "Timeline", [](auto& pk) { pk.pack(std::string("0 to 100")); }),
            Error::ServerException },
        { "negative function filter",
            oneKey(Ctp::GET_STATE_TIMELINE, "FunctionFilterID", [](auto& pk) { pk.pack(-1); }),
            Error::ServerException },
        { "I/O details index as a float", oneKey(Ctp::GET_IO_DETAILS, "EventIndex", [](auto& pk) { pk.pack(2.5); }),
            Error::ServerException },
        { "list of an unknown format version",
            [](std::int32_t) {
                return UniParListC(UniParListC::FormatVersion { 4, 0, 0 });
            },
            Error::ServerException },
    };
}

class HostileRequests : public testing::TestWithParam<std::uint32_t> { };

TEST_P(HostileRequests, EachGetsOneReplyAndTheSessionGoesOn)
{
    Served served(GetParam());
    served.openTrace();
    expectOneReplyEach(served.client, hostileRequests(), [&](std::int32_t queryRef) {
        const UniParListC next = ask(served.client, clientRequest(Ctp::GET_IO_DETAILS, queryRef, ioDetailsRequest));
        EXPECT_EQ(payloadOf<Ctp::IoDetails::ServerReply>(next).size, 77u);
    });
}

INSTANTIATE_TEST_SUITE_P(Workers, HostileRequests, testing::Values(1u, 2u, 4u));

// What the sound requests of the table select: all messages when no filter
// is given, and nothing for locations no worker has.
TEST(AnalysisRequests, DefaultsSelectEverythingAndUnknownLocationsNothing)
{
    Served served(2);
    served.openTrace();
    const auto rows = hostileRequests();
    const auto find = [&](const std::string& name) {
        for (const Hostile& row : rows) {
            if (row.name == name)
                return row.make;
        }
        ADD_FAILURE() << name;
        return rows.front().make;
    };
    const auto unfiltered = payloadOf<Stp::MessageTimeline::WorkerReply>(
        ask(served.client, find("message timeline without a message filter")(20)));
    const auto filtered = payloadOf<Stp::MessageTimeline::WorkerReply>(
        ask(served.client, clientRequest(Ctp::GET_MESSAGE_TIMELINE, 23, messageRequest())));
    // The request's own defaults select every sender and receiver.
    EXPECT_EQ(unfiltered.request, messageRequest());
    EXPECT_EQ(unfiltered.burstTimelines, filtered.burstTimelines);
    ASSERT_EQ(unfiltered.burstTimelines.count(15), 1u);
    std::uint64_t all = 0;
    for (const auto& burst : unfiltered.burstTimelines.at(15))
        all += burst.count;
    EXPECT_GT(all, 8u * 5u);

    const auto unknown
        = payloadOf<Ctp::StateTimeline::ServerReply>(ask(served.client, find("state group of unknown locations")(21)));
    EXPECT_EQ(unknown.timelines.count(5), 0u);

    const auto noOperation
        = payloadOf<Ctp::IoDetails::ServerReply>(ask(served.client, find("I/O details of an unknown location")(22)));
    EXPECT_EQ(noOperation, Ctp::IoDetails::ServerReply {});
}

// The frame itself: every worker answers once and the fold starts from an
// empty reply; a refused request reaches no worker; a worker's protocol
// error keeps its type and text, any other failure becomes type 18.
class FrameProbe : public testing::TestWithParam<std::uint32_t> { };

TEST_P(FrameProbe, FoldsEveryWorkerAndPassesTheirFailuresOn)
{
    const std::uint32_t workers = GetParam();
    Served served(workers);
    served.openTrace();

    const ProbeReply merged
        = payloadOf<ProbeReply>(ask(served.client, clientRequest(probeCommand, 30, ProbeRequest { Answer })));
    EXPECT_EQ(merged.answers, workers);
    EXPECT_EQ(merged.merges, workers);

    const int callsBefore = probeCalls;
    const UniParListC refused = ask(served.client, clientRequest(probeCommand, 31, ProbeRequest { -1 }));
    EXPECT_EQ(intAt(refused, Ctp::ReplyKey::ErrorCode), Ctp::Error::InvalidArgument);
    EXPECT_EQ(textAt(refused, Ctp::ReplyKey::ErrorMessage), "negative mode");
    EXPECT_EQ(probeCalls, callsBefore);

    const UniParListC protocol = ask(served.client, clientRequest(probeCommand, 32, ProbeRequest { ProtocolError }));
    EXPECT_EQ(intAt(protocol, Ctp::ReplyKey::ErrorCode), Ctp::Error::InvalidArgument);
    // The RPC layer adds where it was thrown.
    EXPECT_EQ(textAt(protocol, Ctp::ReplyKey::ErrorMessage).rfind("refused by a worker", 0), 0u);

    const UniParListC other = ask(served.client, clientRequest(probeCommand, 33, ProbeRequest { OtherError }));
    EXPECT_EQ(intAt(other, Ctp::ReplyKey::ErrorCode), Ctp::Error::ServerException);
    EXPECT_NE(textAt(other, Ctp::ReplyKey::ErrorMessage).find("worker range"), std::string::npos);

    // Still serving.
    EXPECT_EQ(
        payloadOf<ProbeReply>(ask(served.client, clientRequest(probeCommand, 34, ProbeRequest { Answer }))).answers,
        workers);
}

INSTANTIATE_TEST_SUITE_P(Workers, FrameProbe, testing::Values(1u, 2u, 4u));

} // namespace
