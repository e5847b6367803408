// MPI point-to-point messages, non-blocking requests and collective
// operations of OTF2 archives: loaded by a boss and N workers in one
// process the way the server loads a trace, and read directly for the
// warnings of malformed archives.

#include "formats/Otf2Format.h"
#include "server/formats/Otf2StoreLines.h"

#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"
#include "serialization/RecordRules.h"
#include "worker/session/SessionManager.h"
#include "worker/session/WorkerSession.h"

#include "server/formats/Otf2LoadTestSupport.h"
#include "server/formats/Otf2RealArchives.h"
#include "server/formats/Otf2TreeLoad.h"
#include "server/worker/SessionLoadTestSupport.h"
#include "server/worker/WorkerTreeTestSupport.h"
#include "support/Otf2ArchiveWriter.h"
#include "support/TestData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using otf2test::CollectiveOp;
using otf2test::GroupType;
using otf2test::kUndefined;

// What the stores of one worker hold, one line per message or collective
// operation, with location numbers (the same on every worker).
struct StoreReport {
    std::vector<std::string> messages;
    std::vector<std::string> collectives;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.messages)(self.collectives);
    }
    ORVANE_ARRAY_HOOKS

    void append(StoreReport other)
    {
        messages.insert(messages.end(), other.messages.begin(), other.messages.end());
        collectives.insert(collectives.end(), other.collectives.begin(), other.collectives.end());
    }
    void sort()
    {
        std::sort(messages.begin(), messages.end());
        std::sort(collectives.begin(), collectives.end());
    }
};

StoreReport report(const Worker::Session& session)
{
    StoreReport result;
    // Every digit: a real trace's times are large tick counts.
    result.messages = otf2storelines::messageLines(session, std::numeric_limits<double>::max_digits10);
    for (const auto& [location, stored] : session.collectiveOperations().locations()) {
        for (const CollectiveOperationStore::Operation& operation : stored.operations) {
            const auto& d = stored.descriptors.at(operation.descriptor);
            std::ostringstream line;
            line << "at " << location << " comm " << d.communicator << " seq " << operation.sequence << " "
                 << operation.startTime << "-" << operation.endTime << " type " << d.type << " root " << d.root
                 << " sent " << d.bytesSent << " received " << d.bytesReceived << " flags " << d.flags;
            result.collectives.push_back(line.str());
        }
    }
    return result;
}

// Everything every worker stored, sorted, so that worker counts compare.
StoreReport loadInTree(std::uint32_t workers, const std::string& anchor,
    const Ctp::LoadEvents::ClientRequest& request = workertreetest::loadEverything())
{
    return otf2treeload::loadInTree(workers, anchor, &report, request);
}

// Four MPI processes of two threads each; location 2k+t is thread t of
// process k, and rank k of MPI_COMM_WORLD (comm 0) is thread 0 of process
// k. Comm 1 is a sub-communicator of world ranks 1 and 3.
otf2test::Otf2ArchiveWriter mpiArchive()
{
    otf2test::Otf2ArchiveWriter w;
    for (std::uint32_t k = 0; k < 4; ++k) {
        w.locationGroup({ .id = k, .name = "MPI Rank " + std::to_string(k) });
        for (std::uint64_t t = 0; t < 2; ++t)
            w.location({ .id = 2 * k + t, .name = "P" + std::to_string(k) + "T" + std::to_string(t), .group = k });
    }
    w.group({ .id = 0, .type = GroupType::CommLocations, .members = { 0, 2, 4, 6 } });
    w.group({ .id = 1, .type = GroupType::CommGroup, .globalMembers = true, .members = { 0, 1, 2, 3 } });
    w.group({ .id = 2, .type = GroupType::CommGroup, .members = { 1, 3 } });
    w.comm({ .id = 0, .name = "MPI_COMM_WORLD", .group = 1 });
    w.comm({ .id = 1, .name = "SUB", .group = 2, .parent = 0 });
    return w;
}

constexpr std::size_t fixtureMessages = 11;
constexpr std::size_t fixtureCollectives = 10;

// The fixture's messages and collectives; the counts above are what it
// writes.
otf2test::Otf2ArchiveWriter messageArchive()
{
    otf2test::Otf2ArchiveWriter w = mpiArchive();
    // Blocking: P0 -> P1.
    w.mpiSend(0, 10, 1, 0, 5, 100).mpiRecv(2, 20, 0, 0, 5, 100);
    // Non-blocking, both requests completed on the other thread.
    w.mpiIsend(0, 30, 2, 0, 6, 200, 1).mpiIsendComplete(1, 40, 1);
    w.mpiIrecvRequest(4, 25, 7).mpiIrecv(5, 45, 0, 0, 6, 200, 7);
    // A send issued while an isend on its channel is open waits behind it.
    w.mpiIsend(0, 50, 3, 0, 1, 10, 2).mpiSend(0, 55, 3, 0, 1, 20).mpiIsendComplete(1, 60, 2);
    w.mpiRecv(6, 70, 0, 0, 1, 10).mpiRecv(6, 80, 0, 0, 1, 20);
    // A receive issued while an irecv is open waits behind it.
    w.mpiSend(4, 85, 1, 0, 2, 5).mpiSend(6, 86, 1, 0, 2, 6);
    w.mpiIrecvRequest(2, 90, 3).mpiRecv(2, 100, 3, 0, 2, 6).mpiIrecv(3, 110, 2, 0, 2, 5, 3);
    // On the sub-communicator: its rank 0 is P1, rank 1 is P3.
    w.mpiSend(2, 120, 1, 1, 9, 7).mpiRecv(6, 130, 0, 1, 9, 7);
    // Collectives: an allreduce on the sub-communicator, a barrier on world.
    for (const std::uint64_t location : { 2u, 6u })
        w.mpiCollectiveBegin(location, 140)
            .mpiCollectiveEnd(location, 150, CollectiveOp::Allreduce, 1, kUndefined, 8, 8);
    for (const std::uint64_t location : { 0u, 2u, 4u, 6u })
        w.mpiCollectiveBegin(location, 160).mpiCollectiveEnd(location, 170, CollectiveOp::Barrier, 0, kUndefined, 0, 0);
    // A non-blocking barrier on the sub-communicator, completed on thread 1,
    // with a broadcast finished while it is open.
    for (const std::uint64_t location : { 2u, 6u }) {
        w.nonBlockingCollectiveRequest(location, 175, 11);
        w.mpiCollectiveBegin(location, 176).mpiCollectiveEnd(location, 178, CollectiveOp::Bcast, 1, 0, 4, 4);
        w.nonBlockingCollectiveComplete(location + 1, 180, CollectiveOp::Barrier, 1, kUndefined, 0, 0, 11);
    }
    // Completions out of issue order. Two isends on one channel, the later
    // completed first: the matcher still gets them in issue order.
    w.mpiIsend(6, 190, 0, 0, 3, 30, 21).mpiIsend(6, 191, 0, 0, 3, 40, 22);
    w.mpiIsendComplete(7, 192, 22).mpiIsendComplete(7, 193, 21);
    w.mpiSend(0, 185, 3, 0, 4, 50).mpiSend(0, 186, 3, 0, 4, 60);
    w.mpiRecv(0, 200, 3, 0, 3, 30).mpiRecv(0, 201, 3, 0, 3, 40);
    // Two irecvs, the later completed first: each keeps its own completion,
    // in issue order.
    w.mpiIrecvRequest(6, 194, 41).mpiIrecvRequest(6, 195, 42);
    w.mpiIrecv(7, 196, 0, 0, 4, 60, 42).mpiIrecv(7, 197, 0, 0, 4, 50, 41);
    return w;
}

bool contains(const std::vector<std::string>& lines, const std::string& part)
{
    return std::any_of(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

std::vector<std::string> linesWith(const std::vector<std::string>& lines, const std::string& part)
{
    std::vector<std::string> result;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(result),
        [&](const std::string& line) { return line.find(part) != std::string::npos; });
    return result;
}

TEST(Otf2MessagesTest, StoresAreTheSameOnOneTwoAndFourWorkers)
{
    otf2loadtest::TempDir dir;
    const std::string anchor = messageArchive().write(dir.path()).string();

    const StoreReport expected = loadInTree(1, anchor);
    ASSERT_EQ(expected.messages.size(), fixtureMessages) << testing::PrintToString(expected.messages);
    ASSERT_EQ(expected.collectives.size(), fixtureCollectives) << testing::PrintToString(expected.collectives);
    for (const std::uint32_t workers : { 2u, 4u }) {
        const StoreReport stored = loadInTree(workers, anchor);
        EXPECT_EQ(stored.messages, expected.messages) << workers << " workers";
        EXPECT_EQ(stored.collectives, expected.collectives) << workers << " workers";
    }

    // Times are relative to the first timestamp (10).
    const auto& m = expected.messages;
    EXPECT_TRUE(contains(m, "from 0@0 to 2@10 comm")) << testing::PrintToString(m);
    // The isend keeps its own location and time; the irecv takes those of its
    // completion on thread 1 of process 2.
    EXPECT_TRUE(contains(m, "from 0@20 to 5@35 ")) << testing::PrintToString(m);
    // Issue order: the isend (10 bytes) before the blocking send (20 bytes).
    EXPECT_TRUE(contains(m, "from 0@40 to 6@60 ")) << testing::PrintToString(m);
    EXPECT_TRUE(contains(m, "from 0@45 to 6@70 ")) << testing::PrintToString(m);
    EXPECT_TRUE(contains(m, "from 4@75 to 3@100 ")) << testing::PrintToString(m);
    EXPECT_TRUE(contains(m, "from 6@76 to 2@90 ")) << testing::PrintToString(m);
    EXPECT_TRUE(contains(m, "from 6@180 to 0@190 ")) << testing::PrintToString(m);
    EXPECT_TRUE(contains(m, "from 6@181 to 0@191 ")) << testing::PrintToString(m);
    EXPECT_TRUE(contains(m, "from 0@175 to 7@187 ")) << testing::PrintToString(m);
    EXPECT_TRUE(contains(m, "from 0@176 to 7@186 ")) << testing::PrintToString(m);
    for (const std::string& line : m)
        EXPECT_NE(line.find("type -2"), std::string::npos) << line;
    const auto sub = linesWith(m, "from 2@110 to 6@120 ");
    ASSERT_EQ(sub.size(), 1u) << testing::PrintToString(m);
    const auto world = linesWith(m, "from 0@0 to 2@10 ");
    ASSERT_EQ(world.size(), 1u);
    const auto commOf = [](const std::string& line) {
        const auto at = line.find(" comm ");
        return line.substr(at, line.find(" tag ") - at);
    };
    EXPECT_NE(commOf(sub[0]), commOf(world[0]));
    EXPECT_TRUE(contains(m, "tag 1 size 10")) << testing::PrintToString(m);

    // Collectives per location: process 1 numbers its sub-communicator
    // operations allreduce, non-blocking barrier, broadcast.
    const auto& c = expected.collectives;
    EXPECT_EQ(linesWith(c, "at 2 ").size(), 3u) << testing::PrintToString(c);
    EXPECT_EQ(linesWith(c, "at 3 ").size(), 1u) << testing::PrintToString(c);
    EXPECT_EQ(linesWith(c, "at 0 ").size(), 1u) << testing::PrintToString(c);
    EXPECT_TRUE(contains(c, "at 3 comm " + commOf(sub[0]).substr(6) + " seq 1 165-170 ")) << testing::PrintToString(c);
    EXPECT_TRUE(contains(c, "at 2 comm " + commOf(sub[0]).substr(6) + " seq 2 166-168 ")) << testing::PrintToString(c);
    EXPECT_TRUE(contains(c, "at 7 comm " + commOf(sub[0]).substr(6) + " seq 1 165-170 ")) << testing::PrintToString(c);
    EXPECT_TRUE(contains(c, "at 6 comm " + commOf(sub[0]).substr(6) + " seq 0 130-140 ")) << testing::PrintToString(c);
    EXPECT_EQ(linesWith(c, "flags 0").size(), 2u) << testing::PrintToString(c);
}

TEST(Otf2MessagesTest, SwitchedOffClassesAreNotStored)
{
    otf2loadtest::TempDir dir;
    const std::string anchor = messageArchive().write(dir.path()).string();
    for (const std::uint32_t workers : { 1u, 2u }) {
        Ctp::LoadEvents::ClientRequest request = workertreetest::loadEverything();
        request.loadMessages = false;
        StoreReport stored = loadInTree(workers, anchor, request);
        EXPECT_TRUE(stored.messages.empty()) << testing::PrintToString(stored.messages);
        EXPECT_EQ(stored.collectives.size(), fixtureCollectives);

        request = workertreetest::loadEverything();
        request.loadCollectiveOperations = false;
        stored = loadInTree(workers, anchor, request);
        EXPECT_EQ(stored.messages.size(), fixtureMessages);
        EXPECT_TRUE(stored.collectives.empty()) << testing::PrintToString(stored.collectives);
    }
}

// MPI_COMM_SELF addresses the sending process itself, also from a thread
// that is not one of the paradigm's locations (it speaks for its process).
TEST(Otf2MessagesTest, SelfCommunicatorAddressesTheProcessItself)
{
    otf2loadtest::TempDir dir;
    otf2test::Otf2ArchiveWriter w = mpiArchive();
    w.group({ .id = 3, .type = GroupType::CommSelf });
    w.comm({ .id = 2, .name = "MPI_COMM_SELF", .group = 3 });
    w.mpiSend(0, 10, 0, 2, 1, 8).mpiRecv(0, 20, 0, 2, 1, 8);
    w.mpiSend(1, 30, 0, 2, 1, 16).mpiRecv(1, 40, 0, 2, 1, 16);
    const fs::path anchor = w.write(dir.path());

    auto worker = otf2loadtest::loadDefinitions(anchor);
    worker->format->readEvents();
    std::vector<std::string> messages = report(*worker->session).messages;
    std::sort(messages.begin(), messages.end());
    ASSERT_EQ(messages.size(), 2u) << testing::PrintToString(messages);
    EXPECT_TRUE(contains(messages, "from 0@0 to 0@10 ")) << testing::PrintToString(messages);
    EXPECT_TRUE(contains(messages, "from 1@20 to 1@30 ")) << testing::PrintToString(messages);
    EXPECT_TRUE(worker->format->warnings().empty());
}

// A switched-off class is skipped by the library: its records are not even
// checked, so a malformed one gives no warning either.
TEST(Otf2MessagesTest, SwitchesRemoveTheRecordsOfTheirClass)
{
    otf2loadtest::TempDir dir;
    otf2test::Otf2ArchiveWriter w = mpiArchive();
    w.mpiSend(0, 10, 4, 0, 0, 4).mpiSend(0, 11, 1, 0, 0, 4).mpiRecv(2, 20, 0, 0, 0, 4);
    w.mpiCollectiveEnd(0, 30, CollectiveOp::Barrier, 0, kUndefined, 0, 0);
    w.mpiCollectiveBegin(0, 31).mpiCollectiveEnd(0, 32, CollectiveOp::Barrier, 0, kUndefined, 0, 0);
    const fs::path anchor = w.write(dir.path());

    auto withoutMessages = otf2loadtest::loadDefinitions(anchor);
    withoutMessages->format->disableMessageEvents();
    withoutMessages->format->readEvents();
    EXPECT_FALSE(withoutMessages->format->loadsMessageEvents());
    EXPECT_FALSE(otf2loadtest::hasWarning(withoutMessages->format->warnings(), 10, "Invalid rank"));
    EXPECT_TRUE(otf2loadtest::hasWarning(withoutMessages->format->warnings(), 7, "without begin"));
    EXPECT_TRUE(report(*withoutMessages->session).messages.empty());
    EXPECT_EQ(report(*withoutMessages->session).collectives.size(), 1u);

    auto withoutCollectives = otf2loadtest::loadDefinitions(anchor);
    withoutCollectives->format->disableCollectiveEvents();
    withoutCollectives->format->readEvents();
    EXPECT_FALSE(withoutCollectives->format->loadsCollectiveEvents());
    EXPECT_TRUE(otf2loadtest::hasWarning(withoutCollectives->format->warnings(), 10, "Invalid rank"));
    EXPECT_FALSE(otf2loadtest::hasWarning(withoutCollectives->format->warnings(), 7, "without begin"));
    EXPECT_EQ(report(*withoutCollectives->session).messages.size(), 1u);
    EXPECT_TRUE(report(*withoutCollectives->session).collectives.empty());
}

// One malformed archive: what it adds to the MPI archive, the warning it
// gives and what is stored all the same.
struct MalformedCase {
    std::string name;
    std::function<void(otf2test::Otf2ArchiveWriter&)> events;
    std::int32_t warningType = 0;
    std::string warning;
    std::size_t messages = 0;
    std::size_t collectives = 0;
};

// Keeps the listing of the cases readable.
void PrintTo(const MalformedCase& row, std::ostream* out)
{
    *out << row.name;
}

class Otf2MalformedMessagesTest : public testing::TestWithParam<MalformedCase> { };

TEST_P(Otf2MalformedMessagesTest, WarnsAndKeepsReading)
{
    const MalformedCase& row = GetParam();
    otf2loadtest::TempDir dir;
    otf2test::Otf2ArchiveWriter w = mpiArchive();
    w.allowUndefinedReferences();
    row.events(w);
    const fs::path anchor = w.write(dir.path());

    auto worker = otf2loadtest::loadDefinitions(anchor);
    ASSERT_NO_THROW(worker->format->readEvents());
    EXPECT_TRUE(otf2loadtest::hasWarning(worker->format->warnings(), row.warningType, row.warning))
        << "no warning " << row.warningType << " \"" << row.warning << "\"";
    const StoreReport stored = report(*worker->session);
    EXPECT_EQ(stored.messages.size(), row.messages) << testing::PrintToString(stored.messages);
    EXPECT_EQ(stored.collectives.size(), row.collectives) << testing::PrintToString(stored.collectives);
}

using W = otf2test::Otf2ArchiveWriter;

INSTANTIATE_TEST_SUITE_P(Cases, Otf2MalformedMessagesTest,
    testing::Values(
        MalformedCase { "UndefinedCommunicator",
            [](W& w) { w.mpiSend(0, 10, 1, 9, 0, 4).mpiSend(0, 11, 1, 0, 0, 4).mpiRecv(2, 20, 0, 0, 0, 4); }, 7,
            "Invalid communicator #9", 1, 0 },
        MalformedCase { "RankBeyondWorld",
            [](W& w) { w.mpiSend(0, 10, 4, 0, 0, 4).mpiSend(0, 11, 1, 0, 0, 4).mpiRecv(2, 20, 0, 0, 0, 4); }, 10,
            "Invalid rank #4 in communicator #0", 1, 0 },
        MalformedCase { "RankBeyondSubCommunicator", [](W& w) { w.mpiRecv(2, 10, 2, 1, 0, 4); }, 10,
            "Invalid rank #2 in communicator #1", 0, 0 },
        MalformedCase { "RequestCompletedTwice",
            [](W& w) {
                w.mpiIsend(0, 10, 1, 0, 0, 4, 1).mpiIsendComplete(1, 12, 1).mpiIsendComplete(1, 13, 1);
                w.mpiRecv(2, 20, 0, 0, 0, 4);
            },
            7, "Missing pending event for request 1", 1, 0 },
        // The request's own send is incomplete; the send held back behind it
        // is stored when reading ends.
        MalformedCase { "RequestNeverCompleted",
            [](W& w) { w.mpiIsend(0, 10, 1, 0, 3, 4, 1).mpiSend(0, 11, 1, 0, 3, 4).mpiRecv(2, 20, 0, 0, 3, 4); }, 14,
            "never completed", 1, 0 },
        MalformedCase { "RequestIdTwice",
            [](W& w) {
                w.mpiIsend(0, 10, 1, 0, 0, 4, 3).mpiIrecvRequest(1, 11, 3).mpiIsendComplete(0, 12, 3);
                w.mpiRecv(2, 20, 0, 0, 0, 4);
            },
            7, "Got a request ID twice: 3", 1, 0 },
        MalformedCase { "RequestKindMismatch",
            [](W& w) {
                w.mpiIrecvRequest(2, 10, 4).mpiIsendComplete(2, 11, 4).mpiIrecv(3, 12, 0, 0, 0, 4, 4);
                w.mpiSend(0, 5, 1, 0, 0, 4);
            },
            7, "Request type mismatch, expected 1, but got 2: 4", 1, 0 },
        MalformedCase { "CancelUnknownRequest", [](W& w) { w.mpiRequestCancelled(0, 10, 8); }, 7,
            "Invalid request ID 8 to cancel", 0, 0 },
        // The cancelled isend's own send is never stored; the send behind
        // it is.
        MalformedCase { "CancelledRequestReleasesHeldSend",
            [](W& w) {
                w.mpiIsend(0, 10, 1, 0, 0, 4, 5).mpiSend(0, 11, 1, 0, 0, 4).mpiRequestCancelled(1, 12, 5);
                w.mpiRecv(2, 20, 0, 0, 0, 4).mpiRequestCancelled(1, 21, 5);
            },
            7, "Invalid request ID 5 to cancel", 1, 0 },
        MalformedCase { "CollectiveEndWithoutBegin",
            [](W& w) {
                w.mpiCollectiveEnd(0, 10, CollectiveOp::Barrier, 0, kUndefined, 0, 0);
                w.mpiCollectiveBegin(0, 11).mpiCollectiveEnd(0, 12, CollectiveOp::Barrier, 0, kUndefined, 0, 0);
            },
            7, "End of MPI collectives without begin", 0, 1 },
        MalformedCase { "CollectiveBeginTwice",
            [](W& w) {
                w.mpiCollectiveBegin(0, 10).mpiCollectiveBegin(0, 11);
                w.mpiCollectiveEnd(0, 12, CollectiveOp::Barrier, 0, kUndefined, 0, 0);
            },
            7, "Multiple pending MPI collectives", 0, 1 },
        MalformedCase { "CollectiveRootBeyondCommunicator",
            [](W& w) {
                w.mpiCollectiveBegin(2, 10).mpiCollectiveEnd(2, 12, CollectiveOp::Bcast, 1, 2, 0, 0);
                w.mpiCollectiveBegin(2, 13).mpiCollectiveEnd(2, 14, CollectiveOp::Bcast, 1, 1, 0, 0);
            },
            10, "Invalid rank #2 in communicator #1", 0, 1 },
        MalformedCase { "CollectiveOnUndefinedCommunicator",
            [](W& w) {
                w.mpiCollectiveBegin(2, 10).mpiCollectiveEnd(2, 12, CollectiveOp::Barrier, 5, kUndefined, 0, 0);
            },
            7, "Invalid communicator #5", 0, 0 },
        MalformedCase { "NonBlockingCollectiveNeverCompleted",
            [](W& w) {
                w.nonBlockingCollectiveRequest(0, 10, 2);
                w.mpiCollectiveBegin(0, 11).mpiCollectiveEnd(0, 12, CollectiveOp::Barrier, 0, kUndefined, 0, 0);
            },
            14, "never completed", 0, 1 }),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

class Otf2RealMessagesTest : public testing::TestWithParam<std::string> { };

// Two MPI ranks of a ping-pong: 16 MpiSend and 16 MpiRecv records, as the
// library's own printer lists them.
TEST_P(Otf2RealMessagesTest, MatchesEveryMessageOnOneAndFourWorkers)
{
    const std::filesystem::path anchor = testsupport::realOtf2Archive(GetParam());
    if (anchor.empty())
        return;

    const StoreReport one = loadInTree(1, anchor.string());
    ASSERT_EQ(one.messages.size(), 16u) << testing::PrintToString(one.messages);
    // Rank 0 sends with tag 10, rank 1 answers with tag 20, each message
    // size from 16 KiB to 2 MiB once in each direction.
    EXPECT_EQ(linesWith(one.messages, "tag 10 ").size(), 8u) << testing::PrintToString(one.messages);
    EXPECT_EQ(linesWith(one.messages, "tag 20 ").size(), 8u) << testing::PrintToString(one.messages);
    for (std::uint64_t size = 16384; size <= 2097152; size *= 2) {
        EXPECT_EQ(linesWith(linesWith(one.messages, "from 0@"), "tag 10 size " + std::to_string(size) + " ").size(), 1u)
            << size;
        EXPECT_EQ(linesWith(linesWith(one.messages, "from 1@"), "tag 20 size " + std::to_string(size) + " ").size(), 1u)
            << size;
    }
    const StoreReport four = loadInTree(4, anchor.string());
    EXPECT_EQ(four.messages, one.messages);
    EXPECT_EQ(four.collectives, one.collectives);
}

INSTANTIATE_TEST_SUITE_P(Archives, Otf2RealMessagesTest, testing::Values("ping-pong-otf2", "ping-pong-otf2-papi"),
    otf2realarchives::archiveTestName);

// A message of the real ping-pong as otf2-print lists its MpiSend and
// MpiRecv records: locations, times in ticks since the clock's global
// offset (7397466976977800), tag and size.
struct PrintedMessage {
    int sender;
    std::uint64_t sent;
    int receiver;
    std::uint64_t received;
    int tag;
    std::uint64_t size;
};

// A message line of the reader split into its communicator (" comm <c>", a
// number of the reader's own) and the rest.
std::pair<std::string, std::string> splitCommunicator(const std::string& line)
{
    const auto comm = line.find(" comm ");
    const auto tag = line.find(" tag ");
    if (comm == std::string::npos || tag == std::string::npos)
        return { {}, line };
    return { line.substr(comm, tag - comm), line.substr(0, comm) + line.substr(tag) };
}

TEST(Otf2PingPongMessagesTest, AreTheOnesTheLibraryPrints)
{
    const fs::path anchor = testsupport::realOtf2Archive("ping-pong-otf2");
    if (anchor.empty())
        return;
    // Rank 0 sends with tag 10 and rank 1 answers with tag 20, each size
    // from 16 KiB to 2 MiB once in each direction.
    const std::vector<PrintedMessage> printed = {
        { 0, 405782260, 1, 405822171, 10, 16384 },
        { 1, 405839211, 0, 405872582, 20, 16384 },
        { 0, 405932768, 1, 405975509, 10, 32768 },
        { 1, 405977101, 0, 406016176, 20, 32768 },
        { 0, 406103638, 1, 406156347, 10, 65536 },
        { 1, 406159103, 0, 406237080, 20, 65536 },
        { 0, 406347806, 1, 406452610, 10, 131072 },
        { 1, 406455066, 0, 406573036, 20, 131072 },
        { 0, 406899254, 1, 407095810, 10, 262144 },
        { 1, 407098320, 0, 407324658, 20, 262144 },
        { 0, 407884944, 1, 408369421, 10, 524288 },
        { 1, 408372793, 0, 408839324, 20, 524288 },
        { 0, 410069542, 1, 410942930, 10, 1048576 },
        { 1, 410946204, 0, 411882112, 20, 1048576 },
        { 0, 414040600, 1, 415901024, 10, 2097152 },
        { 1, 415904296, 0, 417614654, 20, 2097152 },
    };
    std::vector<std::string> expected;
    for (const PrintedMessage& m : printed)
        expected.push_back("from " + std::to_string(m.sender) + "@" + std::to_string(m.sent) + " to "
            + std::to_string(m.receiver) + "@" + std::to_string(m.received) + " tag " + std::to_string(m.tag) + " size "
            + std::to_string(m.size) + " type -2");
    std::sort(expected.begin(), expected.end());

    const StoreReport one = loadInTree(1, anchor.string());
    std::vector<std::string> read;
    std::set<std::string> communicators;
    for (const std::string& line : one.messages) {
        auto [communicator, rest] = splitCommunicator(line);
        communicators.insert(std::move(communicator));
        read.push_back(std::move(rest));
    }
    std::sort(read.begin(), read.end());
    EXPECT_EQ(read, expected);
    // All on MPI_COMM_WORLD.
    EXPECT_EQ(communicators.size(), 1u) << testing::PrintToString(one.messages);
}

} // namespace
