// Opening a trace, loading its events and fetching its context through the
// in-process client of an internal server with 1, 2 and 4 workers: real
// threads, the real RPC, OTF2 archives written by the tests and the real
// archives of the test data.

#include "OpenLoadTestSupport.h"
#include "server/boss/service/InternalServerTestSupport.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TempDir.h"
#include "support/TestData.h"

#include "boss/control/LoadQueue.h"
#include "boss/control/OpenTraceRequest.h"

#include "serialization/Command.h"
#include "serialization/CtpError.h"
#include "serialization/Envelope.h"
#include "serialization/LoadEventsRequest.h"
#include "serialization/OpenTraceMessages.h"
#include "serialization/RecordRules.h"
#include "serialization/TraceContext.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace servertest;
using namespace otf2test;

using testsupport::TempDir;
using namespace controltest;

// What a client sees of one trace: the open reply, the load reply and the
// context.
struct Session {
    Ctp::OpenTrace::ServerReply opened;
    Ctp::OpenTrace::ServerReply loaded;
    Stp::TraceContext context;
};

// Opens, fetches the context, loads every location, fetches it again.
Session openAndLoad(Client& client, const std::string& anchor)
{
    Session seen;
    const UniParListC open = ask(client, openRequest(anchor, false, 1));
    EXPECT_FALSE(isError(open)) << textAt(open, Ctp::ReplyKey::ErrorMessage);
    EXPECT_EQ(intAt(open, Ctp::ReplyKey::Command), Ctp::OPEN_TRACE);
    seen.opened = payloadOf<Ctp::OpenTrace::ServerReply>(open);

    const UniParListC before = ask(client, request(Ctp::GET_CONTEXT, 2));
    EXPECT_FALSE(isError(before));
    const Stp::TraceContext opened = payloadOf<Stp::TraceContext>(before);

    const UniParListC load = ask(client, loadRequest(opened, 3));
    EXPECT_FALSE(isError(load)) << textAt(load, Ctp::ReplyKey::ErrorMessage);
    EXPECT_EQ(intAt(load, Ctp::ReplyKey::Command), Ctp::LOAD_EVENTS);
    seen.loaded = payloadOf<Ctp::OpenTrace::ServerReply>(load);

    const UniParListC after = ask(client, request(Ctp::GET_CONTEXT, 4));
    EXPECT_FALSE(isError(after));
    EXPECT_EQ(intAt(after, Ctp::ReplyKey::Status), 0);
    EXPECT_TRUE(valueAt(after, Ctp::ReplyKey::ServerTime));
    seen.context = payloadOf<Stp::TraceContext>(after);
    // The load adds what it read; the trace's identity stays.
    EXPECT_EQ(seen.context.traceId, opened.traceId);
    EXPECT_EQ(seen.context.traceIdLong, opened.traceIdLong);
    EXPECT_EQ(seen.context.creator, opened.creator);
    EXPECT_EQ(seen.context.locations.locations.size(), opened.locations.locations.size());
    EXPECT_GT(seen.context.eventCounts.states, 0u);
    return seen;
}

Session openAndLoadOn(std::uint32_t workers, const std::string& anchor)
{
    InternalServer server(workers);
    Client client;
    EXPECT_TRUE(client.connect());
    Session seen = openAndLoad(client, anchor);
    shutDown(server, client);
    return seen;
}

struct TraceRow {
    const char* name;
    // Empty: the test's own archive.
    const char* realName;
};

void PrintTo(const TraceRow& row, std::ostream* out)
{
    *out << row.name;
}

class OpenLoadContextTest : public testing::TestWithParam<TraceRow> { };

// The same trace opened and loaded by 1, 2 and 4 workers: every reply the
// client sees is the same, whatever the number of workers.
TEST_P(OpenLoadContextTest, RepliesDoNotDependOnTheWorkerCount)
{
    TempDir dir;
    std::string anchor;
    if (*GetParam().realName) {
        anchor = testsupport::realOtf2Archive(GetParam().realName).string();
        if (anchor.empty())
            return;
    } else {
        anchor = writeArchive(dir.path(), "open-load fixture").string();
    }

    const Session reference = openAndLoadOn(1, anchor);
    EXPECT_EQ(reference.opened.request, (Ctp::OpenTrace::ClientRequest { anchor, false }));
    EXPECT_EQ(reference.loaded.request, Ctp::OpenTrace::ClientRequest {});
    EXPECT_FALSE(reference.context.locations.locations.empty());
    EXPECT_FALSE(reference.context.states.states.empty());
    EXPECT_LT(reference.context.startTime, reference.context.stopTime);
    EXPECT_FALSE(reference.context.traceIdLong.empty());
    if (*GetParam().realName) {
        // The fixture's writer leaves its archive id at 0, which mixes to 0.
        EXPECT_NE(reference.context.traceId, 0u) << "long id " << reference.context.traceIdLong;
    } else {
        EXPECT_EQ(reference.context.creator, "open-load fixture");
        EXPECT_EQ(reference.context.locations.locations.size(), 4u);
    }

    for (const std::uint32_t workers : { 2u, 4u }) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        const Session seen = openAndLoadOn(workers, anchor);
        EXPECT_EQ(seen.opened, reference.opened);
        EXPECT_EQ(seen.loaded, reference.loaded);
        EXPECT_EQ(seen.context, reference.context);
        // Narrower checks, so that a difference is easy to find.
        EXPECT_EQ(seen.context.traceId, reference.context.traceId);
        EXPECT_EQ(seen.context.locations, reference.context.locations);
        EXPECT_EQ(seen.context.eventCounts, reference.context.eventCounts);
        EXPECT_EQ(seen.context.startTime, reference.context.startTime);
        EXPECT_EQ(seen.context.stopTime, reference.context.stopTime);
    }
}

INSTANTIATE_TEST_SUITE_P(Traces, OpenLoadContextTest,
    testing::Values(TraceRow { "fixture", "" }, TraceRow { "ping_pong_otf2", "ping-pong-otf2" },
        TraceRow { "ping_pong_otf2_papi", "ping-pong-otf2-papi" }),
    [](const auto& info) { return std::string(info.param.name); });

// Opening with "LoadEvents" reads the events with the definitions: the
// context is there at once and equals the one of open-then-load.
TEST(OpenWithEventsTest, ContextEqualsOpenThenLoad)
{
    TempDir dir;
    const std::string anchor = writeArchive(dir.path(), "with events").string();
    for (const std::uint32_t workers : { 1u, 2u, 4u }) {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        InternalServer server(workers);
        Client client;
        ASSERT_TRUE(client.connect());
        const UniParListC open = ask(client, openRequest(anchor, true, 1));
        ASSERT_FALSE(isError(open)) << textAt(open, Ctp::ReplyKey::ErrorMessage);
        EXPECT_EQ(
            payloadOf<Ctp::OpenTrace::ServerReply>(open).request, (Ctp::OpenTrace::ClientRequest { anchor, true }));
        const UniParListC context = ask(client, request(Ctp::GET_CONTEXT, 2));
        ASSERT_FALSE(isError(context));
        const Stp::TraceContext withEvents = payloadOf<Stp::TraceContext>(context);
        EXPECT_EQ(withEvents.creator, "with events");
        EXPECT_EQ(withEvents.locations.locations.size(), 4u);
        shutDown(server, client);
    }
}

// Requests that fail: each row runs on a fresh session of a two-worker
// server, then the same session opens a good trace and serves its context.
struct FailureRow {
    const char* name;
    // Builds the failing request from the test directory.
    std::function<UniParListC(const fs::path&)> make;
    std::int64_t type;
    // The start of the error text, from the test directory.
    std::function<std::string(const fs::path&)> messageStart;
};

// The text of a failed open names the file in the server's own words; where
// in the server it failed is for the server's log alone.
void expectUserText(const std::string& text)
{
    for (const char* internal : { "Thrown in", "Rank", "Channel", "Ctp::Error" })
        EXPECT_EQ(text.find(internal), std::string::npos) << text;
}

void PrintTo(const FailureRow& row, std::ostream* out)
{
    *out << row.name;
}

class OpenLoadFailureTest : public testing::TestWithParam<FailureRow> { };

TEST_P(OpenLoadFailureTest, FailsWithTheErrorAndLeavesTheSessionUsable)
{
    TempDir dir;
    const std::string good = writeArchive(dir.path() / "good", "good").string();
    InternalServer server(2);
    Client client;
    ASSERT_TRUE(client.connect());

    const UniParListC failed = ask(client, GetParam().make(dir.path()));
    expectError(failed, GetParam().type, GetParam().messageStart(dir.path()));
    expectUserText(textAt(failed, Ctp::ReplyKey::ErrorMessage));

    // No trace is open after the failure.
    expectError(ask(client, request(Ctp::GET_CONTEXT, 20)), 0, "");
    EXPECT_EQ(textAt(ask(client, request(Ctp::GET_CONTEXT, 21)), Ctp::ReplyKey::ErrorMessage), "");

    const UniParListC open = ask(client, openRequest(good, false, 22));
    EXPECT_FALSE(isError(open)) << textAt(open, Ctp::ReplyKey::ErrorMessage);
    const UniParListC context = ask(client, request(Ctp::GET_CONTEXT, 23));
    ASSERT_FALSE(isError(context));
    EXPECT_EQ(payloadOf<Stp::TraceContext>(context).creator, "good");
    shutDown(server, client);
}

UniParListC loadWithoutOpen(const fs::path&)
{
    UniParListC list = request(Ctp::LOAD_EVENTS, 10);
    list.insert(Ctp::RequestKey::Payload, Ctp::LoadEvents::ClientRequest {});
    return list;
}

UniParListC openMissing(const fs::path& dir)
{
    return openRequest((dir / "missing" / "traces.otf2").string(), false, 10);
}

UniParListC openUnknownFormat(const fs::path& dir)
{
    const fs::path file = dir / "notes.unknownformat";
    std::ofstream(file) << "not a trace";
    return openRequest(file.string(), false, 10);
}

UniParListC openDirectory(const fs::path& dir)
{
    fs::create_directories(dir / "folder.otf2");
    return openRequest((dir / "folder.otf2").string(), true, 10);
}

UniParListC openFifo(const fs::path& dir)
{
    const fs::path fifo = dir / "pipe.otf2";
    ::mkfifo(fifo.c_str(), 0600);
    return openRequest(fifo.string(), false, 10);
}

UniParListC openSystemFile(const fs::path&)
{
    return openRequest("/etc/passwd", false, 10);
}

UniParListC openAddress(const fs::path&)
{
    return openRequest("http://127.0.0.1:9/traces.otf2", false, 10);
}

UniParListC openWithoutPayload(const fs::path&)
{
    return request(Ctp::OPEN_TRACE, 10);
}

// An open request whose "LoadEvents" is the integer 1.
struct NumericFlagOpen {
    std::string fileName;
    int loadEvents = 1;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f("FileName", self.fileName)("LoadEvents", self.loadEvents);
    }
    ORVANE_MAP_HOOKS
};

UniParListC openWithNumericFlag(const fs::path& dir)
{
    UniParListC list = request(Ctp::OPEN_TRACE, 10);
    list.insert(Ctp::RequestKey::Payload, NumericFlagOpen { (dir / "good" / "traces.otf2").string() });
    return list;
}

INSTANTIATE_TEST_SUITE_P(Requests, OpenLoadFailureTest,
    testing::Values(FailureRow { "LoadWithoutOpen", loadWithoutOpen, Ctp::Error::ServerException,
                        [](const fs::path&) { return "Invalid worker reply future"; } },
        FailureRow { "MissingFile", openMissing, Ctp::Error::FileDoesNotExist,
            [](const fs::path& dir) {
                return "Cannot open '" + (dir / "missing" / "traces.otf2").string() + "': the file does not exist.";
            } },
        FailureRow { "UnknownFormat", openUnknownFormat, Ctp::Error::UnknownTraceFormat,
            [](const fs::path& dir) {
                return "'" + (dir / "notes.unknownformat").string() + "' is not a trace file this server can read.";
            } },
        FailureRow { "SystemFile", openSystemFile, Ctp::Error::UnknownTraceFormat,
            [](const fs::path&) { return "'/etc/passwd' is not a trace file this server can read."; } },
        FailureRow { "Directory", openDirectory, Ctp::Error::UnknownTraceFormat,
            [](const fs::path& dir) {
                return "'" + (dir / "folder.otf2").string()
                    + "' is a folder without exactly one trace file this server can read.";
            } },
        FailureRow { "Fifo", openFifo, Ctp::Error::TraceOpenFailed,
            [](const fs::path& dir) {
                return "Cannot open '" + (dir / "pipe.otf2").string() + "': it is not a regular file.";
            } },
        FailureRow { "NetworkAddress", openAddress, Ctp::Error::FileDoesNotExist,
            [](const fs::path&) { return "Cannot open 'http://127.0.0.1:9/traces.otf2': the file does not exist."; } },
        FailureRow { "NoPayload", openWithoutPayload, Ctp::Error::ServerException, [](const fs::path&) { return ""; } },
        FailureRow {
            "NumericFlag", openWithNumericFlag, Ctp::Error::ServerException, [](const fs::path&) { return ""; } }),
    [](const auto& info) { return std::string(info.param.name); });

// A second open while a trace is open is refused and closes the first; the
// open after that proceeds. A failed load closes the trace as well.
TEST(OpenTwiceTest, SecondOpenClosesTheTraceAndTheThirdOpens)
{
    TempDir dir;
    const std::string first = writeArchive(dir.path() / "first", "first").string();
    const std::string second = writeArchive(dir.path() / "second", "second", 3).string();
    InternalServer server(2);
    Client client;
    ASSERT_TRUE(client.connect());

    ASSERT_FALSE(isError(ask(client, openRequest(first, false, 1))));
    expectError(ask(client, openRequest(second, false, 2)), 0, "");
    expectError(ask(client, request(Ctp::GET_CONTEXT, 3)), 0, "");

    ASSERT_FALSE(isError(ask(client, openRequest(second, false, 4))));
    const UniParListC context = ask(client, request(Ctp::GET_CONTEXT, 5));
    ASSERT_FALSE(isError(context));
    const Stp::TraceContext opened = payloadOf<Stp::TraceContext>(context);
    EXPECT_EQ(opened.creator, "second");
    EXPECT_EQ(opened.locations.locations.size(), 6u);

    // One load per opened trace on the workers: the second is refused, and
    // the refusal closes the trace.
    ASSERT_FALSE(isError(ask(client, loadRequest(opened, 6))));
    EXPECT_TRUE(isError(ask(client, loadRequest(opened, 7))));
    expectError(ask(client, request(Ctp::GET_CONTEXT, 8)), 0, "");
    shutDown(server, client);
}

// Two clients open and load different traces at the same moment, their
// requests sent back to back without waiting. Loads of different sessions
// must reach the workers one after the other or they wait for each other
// for good; both sessions finish within the limit, each with its own trace.
TEST(ConcurrentSessionsTest, TwoSessionsOpenAndLoadAtOnce)
{
    TempDir dir;
    const std::string traceA = writeArchive(dir.path() / "a", "trace A", 2).string();
    const std::string traceB = writeArchive(dir.path() / "b", "trace B", 4).string();
    for (const std::uint32_t workers : { 2u, 4u }) {
        for (const bool withEvents : { false, true }) {
            SCOPED_TRACE(testing::Message() << workers << " workers, events read at open: " << withEvents);
            InternalServer server(workers);
            Client a;
            Client b;
            ASSERT_TRUE(a.connect());
            ASSERT_TRUE(b.connect());
            // Location tokens count from 0: these cover both traces.
            Stp::TraceContext everything;
            for (int token = 0; token < 8; ++token)
                everything.locations.locations[token] = {};

            auto run = [&](Client& client, const std::string& anchor) {
                std::vector<UniParListC> replies;
                for (int round = 0; round < 3; ++round) {
                    client.send(openRequest(anchor, withEvents, 1));
                    if (!withEvents)
                        client.send(loadRequest(everything, 2));
                    client.send(request(Ctp::GET_CONTEXT, 3));
                    client.send(request(Ctp::CLOSE_TRACE, 4));
                    for (int expected = withEvents ? 3 : 4; expected > 0; --expected) {
                        std::optional<UniParListC> reply = client.receive(replyLimit);
                        if (!reply)
                            return replies;
                        replies.push_back(std::move(*reply));
                    }
                }
                return replies;
            };
            auto repliesA = std::async(std::launch::async, run, std::ref(a), traceA);
            auto repliesB = std::async(std::launch::async, run, std::ref(b), traceB);
            const std::vector<UniParListC> gotA = repliesA.get();
            const std::vector<UniParListC> gotB = repliesB.get();
            const std::size_t perRound = withEvents ? 3 : 4;
            ASSERT_EQ(gotA.size(), 3 * perRound);
            ASSERT_EQ(gotB.size(), 3 * perRound);
            for (const auto& [replies, creator, locations] :
                { std::tuple { &gotA, "trace A", 4u }, std::tuple { &gotB, "trace B", 8u } }) {
                for (const UniParListC& reply : *replies) {
                    const auto ref = intAt(reply, Ctp::ReplyKey::QueryReference);
                    if (ref == 4)
                        continue; // the close's reply belongs to its handler's tests
                    EXPECT_FALSE(isError(reply))
                        << creator << " " << *ref << ": " << textAt(reply, Ctp::ReplyKey::ErrorMessage);
                    if (ref == 3) {
                        const Stp::TraceContext context = payloadOf<Stp::TraceContext>(reply);
                        EXPECT_EQ(context.creator, creator);
                        EXPECT_EQ(context.locations.locations.size(), locations);
                        // Events read by the load are counted in the context.
                        if (!withEvents) {
                            EXPECT_GT(context.eventCounts.states, 0u);
                        }
                    }
                }
            }
            EXPECT_EQ(Boss::LoadQueue::instance().size(), 0u);
            shutDown(server, a);
        }
    }
}

TEST(LoadQueueTest, TurnsComeInOrderAndPassOnWhenReleasedOrDropped)
{
    Boss::LoadQueue queue;
    Boss::LoadQueue::Turn first = queue.enqueue();
    Boss::LoadQueue::Turn second = queue.enqueue();
    std::optional<Boss::LoadQueue::Turn> third = queue.enqueue();
    EXPECT_TRUE(first.isCurrent());
    EXPECT_FALSE(second.isCurrent());
    // A waiting turn that leaves does not disturb the order.
    second.release();
    EXPECT_FALSE(second.holds());
    EXPECT_FALSE(third->isCurrent());
    // A moved turn keeps its place; the moved-from one holds nothing.
    Boss::LoadQueue::Turn moved = std::move(first);
    EXPECT_TRUE(moved.isCurrent());
    EXPECT_FALSE(first.holds());
    moved = Boss::LoadQueue::Turn();
    EXPECT_TRUE(third->isCurrent());
    third.reset();
    EXPECT_EQ(queue.size(), 0u);
}

struct TraceIdRow {
    std::uint32_t traceId;
    const char* traceIdLong;
    std::map<std::int32_t, std::int32_t> locationValues;
    std::uint32_t expected;
};

void PrintTo(const TraceIdRow& row, std::ostream* out)
{
    *out << row.traceId << " \"" << row.traceIdLong << "\" " << row.locationValues.size() << " values";
}

class TraceIdTest : public testing::TestWithParam<TraceIdRow> { };

// Known answers of the id's mixing function.
TEST_P(TraceIdTest, DerivesTheSessionsTraceId)
{
    Stp::TraceContext context;
    context.traceId = GetParam().traceId;
    context.traceIdLong = GetParam().traceIdLong;
    EXPECT_EQ(Boss::OpenTraceRequest::deriveTraceId(context, GetParam().locationValues), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Ids, TraceIdTest,
    testing::Values(
        // Halves "1234" and "5678"; the location values are not used.
        TraceIdRow { 0, "12345678", { { 1, 3 } }, 3607710459u },
        // An empty first half reads as 0.
        TraceIdRow { 0, "7", {}, 1814290542u },
        // A sign is read; the second half stops at the blank.
        TraceIdRow { 0,
            "-12"
            "34 x",
            {}, 2900450862u },
        // Without a long id the values go in ascending order of location.
        TraceIdRow { 5, "", { { 2, 10 }, { 1, 20 } }, 2062658719u }, TraceIdRow { 99, "", {}, 99u }));

} // namespace

namespace {

// An abort that comes while the session's load waits for another load (here
// the test holds the turn) ends that load before it reaches the workers, as a
// load aborted while running ends; the session can open and load again.
TEST(LoadQueueTest, AnAbortReachesALoadWaitingForItsTurn)
{
    TempDir dir;
    const std::string anchor = writeArchive(dir.path(), "abort while waiting").string();
    InternalServer server(2);
    Client client;
    ASSERT_TRUE(client.connect());
    ASSERT_FALSE(isError(ask(client, openRequest(anchor, false, 1))));
    const auto context = payloadOf<Stp::TraceContext>(ask(client, request(Ctp::GET_CONTEXT, 2)));

    std::optional<Boss::LoadQueue::Turn> otherLoad = Boss::LoadQueue::instance().enqueue();
    ASSERT_EQ(client.send(loadRequest(context, 3)), ServiceApiC::Success);
    // The abort is answered on the receive thread, the load's error on the
    // session thread: either may come first.
    ASSERT_EQ(client.send(request(Ctp::ABORT_LOAD, 4)), ServiceApiC::Success);
    std::map<std::int64_t, UniParListC> replies;
    for (int i = 0; i < 2; ++i) {
        const std::optional<UniParListC> reply = client.receive(replyLimit);
        ASSERT_TRUE(reply);
        replies.emplace(*intAt(*reply, Ctp::ReplyKey::QueryReference), *reply);
    }
    ASSERT_EQ(replies.count(3), 1u);
    ASSERT_EQ(replies.count(4), 1u);
    EXPECT_FALSE(isError(replies.at(4)));
    expectError(replies.at(3), Ctp::Error::Unspecified, "The load was aborted.");
    otherLoad.reset();
    EXPECT_EQ(Boss::LoadQueue::instance().size(), 0u);

    ASSERT_FALSE(isError(ask(client, openRequest(anchor, false, 5))));
    const UniParListC reload = ask(client, loadRequest(context, 6));
    EXPECT_FALSE(isError(reload)) << textAt(reload, Ctp::ReplyKey::ErrorMessage);
    shutDown(server, client);
}

} // namespace
