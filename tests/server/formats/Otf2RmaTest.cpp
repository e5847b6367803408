// One-sided communication of OTF2 archives: RMA windows, their puts, gets
// and atomics (messages once completed) and their collective operations,
// loaded by a boss and N workers in one process, and read directly for the
// warnings of malformed archives.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include "server/formats/Otf2LoadTestSupport.h"
#include "server/formats/Otf2RmaIoTestSupport.h"
#include "support/Otf2ArchiveWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using otf2test::GroupType;
using rmaiotest::contains;
using rmaiotest::countWith;
using rmaiotest::event;
using rmaiotest::Otf2ArchiveWriter;
using rmaiotest::report;

constexpr std::uint32_t noRoot = 0xFFFFFFFF;
constexpr std::uint32_t withCreateDestroy = OTF2_RMA_WIN_FLAG_CREATE_DESTROY_EVENTS;

// The four MPI processes; comm 1 holds world ranks 1 and 3. Window 0 on world has create and
// destroy events; window 1 on comm 1 has none and is open from the start.
Otf2ArchiveWriter rmaBaseArchive()
{
    Otf2ArchiveWriter w = rmaiotest::mpiProcessesArchive();
    w.group({ .id = 2, .type = GroupType::CommGroup, .members = { 1, 3 } });
    w.comm({ .id = 1, .name = "SUB", .group = 2, .parent = 0 });
    rmaiotest::rmaWin(w, 0, "WIN A", 0, withCreateDestroy);
    rmaiotest::rmaWin(w, 1, "", 1, OTF2_RMA_WIN_FLAG_NONE);
    return w;
}

constexpr std::size_t fixtureMessages = 5;
constexpr std::size_t fixtureCollectives = 4;

// The counts above are what this writes.
Otf2ArchiveWriter rmaArchive()
{
    Otf2ArchiveWriter w = rmaBaseArchive();
    for (const std::uint64_t location : { 0u, 2u, 4u, 6u })
        event(w, location, 10, OTF2_EvtWriter_RmaWinCreate, 0u);
    // Rank 0 puts 64 bytes to rank 1 and gets 32 from rank 2 under one
    // matching id: both complete at 30.
    event(w, 0, 20, OTF2_EvtWriter_RmaPut, 0u, 1u, std::uint64_t { 64 }, std::uint64_t { 1 });
    event(w, 0, 21, OTF2_EvtWriter_RmaGet, 0u, 2u, std::uint64_t { 32 }, std::uint64_t { 1 });
    event(w, 0, 30, OTF2_EvtWriter_RmaOpCompleteBlocking, 0u, std::uint64_t { 1 });
    // Rank 1: a fetch-and-add with 8 bytes each way to rank 3.
    event(w, 2, 22, OTF2_EvtWriter_RmaAtomic, 0u, 3u, OTF2_RmaAtomicType { OTF2_RMA_ATOMIC_TYPE_FETCH_AND_ADD },
        std::uint64_t { 8 }, std::uint64_t { 8 }, std::uint64_t { 7 });
    event(w, 2, 31, OTF2_EvtWriter_RmaOpCompleteRemote, 0u, std::uint64_t { 7 });
    // Rank 2: a put never completed; the window's destroy completes it.
    event(w, 4, 23, OTF2_EvtWriter_RmaPut, 0u, 0u, std::uint64_t { 16 }, std::uint64_t { 9 });
    // Rank 3 on window 1 (never created): rank 0 of comm 1 is location 2.
    event(w, 6, 24, OTF2_EvtWriter_RmaPut, 1u, 0u, std::uint64_t { 128 }, std::uint64_t { 3 });
    event(w, 6, 32, OTF2_EvtWriter_RmaOpCompleteNonBlocking, 1u, std::uint64_t { 3 });
    // The window is freed collectively: destroy inside the collective, which
    // closes it.
    for (const std::uint64_t location : { 0u, 2u, 4u, 6u }) {
        event(w, location, 40, OTF2_EvtWriter_RmaCollectiveBegin);
        event(w, location, 45, OTF2_EvtWriter_RmaWinDestroy, 0u);
        event(w, location, 50, OTF2_EvtWriter_RmaCollectiveEnd, OTF2_CollectiveOp { OTF2_COLLECTIVE_OP_DESTROY_HANDLE },
            OTF2_RmaSyncLevel { OTF2_RMA_SYNC_LEVEL_NONE }, 0u, noRoot, std::uint64_t { 0 }, std::uint64_t { 0 });
    }
    return w;
}

TEST(Otf2RmaTest, StoresAreTheSameOnOneTwoAndFourWorkers)
{
    otf2loadtest::TempDir dir;
    const std::string anchor = rmaArchive().write(dir.path()).string();

    const rmaiotest::StoreReport expected = rmaiotest::loadInTree(1, anchor);
    ASSERT_EQ(expected.messages.size(), fixtureMessages) << testing::PrintToString(expected.messages);
    ASSERT_EQ(expected.collectives.size(), fixtureCollectives) << testing::PrintToString(expected.collectives);
    for (const std::uint32_t workers : { 2u, 4u }) {
        const rmaiotest::StoreReport stored = rmaiotest::loadInTree(workers, anchor);
        EXPECT_EQ(stored.messages, expected.messages) << workers << " workers";
        EXPECT_EQ(stored.collectives, expected.collectives) << workers << " workers";
    }

    const auto& m = expected.messages;
    EXPECT_TRUE(contains(m, "from 0@20 to 2@30 ")) << testing::PrintToString(m);
    EXPECT_TRUE(contains(m, "tag -1 size 64 type -3")) << testing::PrintToString(m);
    // A get's data comes from its target.
    EXPECT_TRUE(contains(m, "from 4@21 to 0@30 ")) << testing::PrintToString(m);
    EXPECT_TRUE(contains(m, "size 32 type -4")) << testing::PrintToString(m);
    // Received count high, sent count low.
    EXPECT_TRUE(contains(m, "from 2@22 to 6@31 ")) << testing::PrintToString(m);
    EXPECT_TRUE(contains(m, "size 34359738376 type 5")) << testing::PrintToString(m);
    EXPECT_TRUE(contains(m, "from 4@23 to 0@45 ")) << testing::PrintToString(m);
    EXPECT_TRUE(contains(m, "from 6@24 to 2@32 ")) << testing::PrintToString(m);
    EXPECT_EQ(countWith(expected.collectives, " 40-50 "), fixtureCollectives)
        << testing::PrintToString(expected.collectives);
    EXPECT_EQ(countWith(expected.collectives, "root -1"), fixtureCollectives);
}

// Read by one worker directly: window names and store ids, and the
// communicators the messages and collectives carry.
TEST(Otf2RmaTest, MessagesCarryTheirWindowAndCollectivesItsCommunicator)
{
    otf2loadtest::TempDir dir;
    auto worker = otf2loadtest::loadDefinitions(rmaArchive().write(dir.path()));
    worker->format->readEvents();
    Otf2Data& data = worker->data();
    const Otf2Data::RmaWindowS& named = data.m_rmaWindows.at(0);
    const Otf2Data::RmaWindowS& unnamed = data.m_rmaWindows.at(1);
    EXPECT_EQ(named.name, "WIN A");
    // The second window of the paradigm, named by the default template.
    EXPECT_EQ(unnamed.name, "MPI WIN 1");
    EXPECT_NE(named.storeId, unnamed.storeId);

    const rmaiotest::StoreReport stored = report(*worker->session);
    const std::string namedComm = " comm " + std::to_string(named.storeId) + " ";
    EXPECT_EQ(countWith(stored.messages, namedComm), 4u) << testing::PrintToString(stored.messages);
    EXPECT_EQ(countWith(stored.messages, " comm " + std::to_string(unnamed.storeId) + " "), 1u);
    const std::string worldComm = " comm " + std::to_string(data.m_communicators.at(0)->storeId) + " ";
    EXPECT_EQ(countWith(stored.collectives, worldComm), fixtureCollectives)
        << testing::PrintToString(stored.collectives);
    const std::string destroyKind
        = " type " + std::to_string(data.collectiveKindBase() + OTF2_COLLECTIVE_OP_DESTROY_HANDLE);
    EXPECT_EQ(countWith(stored.collectives, destroyKind), fixtureCollectives);

    // The collective end closed the window everywhere; nothing is left.
    for (const std::uint64_t location : { 0u, 2u, 4u, 6u })
        EXPECT_FALSE(data.findLocation(location)->rmaWindows.isOpen(0)) << location;
    EXPECT_EQ(data.pendingRmaOperationCount(), 0u);
    EXPECT_TRUE(worker->format->warnings().empty());
}

// A paradigm whose ranks are processes (a group of location groups, as
// newer archives write it): all threads of a process share the window's
// state, and a rank's target is the first location of its process.
TEST(Otf2RmaTest, WindowOfAProcessParadigmIsSharedByItsThreads)
{
    otf2loadtest::TempDir dir;
    Otf2ArchiveWriter w = rmaBaseArchive();
    constexpr std::uint8_t groupOfProcesses = 7;
    const std::uint32_t name = w.string("SHMEM world");
    w.rawDefinition([](OTF2_GlobalDefWriter* d) {
        const std::uint64_t processes[] = { 0, 1, 2, 3 };
        return OTF2_GlobalDefWriter_WriteGroup(
            d, 10, OTF2_UNDEFINED_STRING, groupOfProcesses, OTF2_PARADIGM_SHMEM, OTF2_GROUP_FLAG_NONE, 4, processes);
    });
    w.rawDefinition([](OTF2_GlobalDefWriter* d) {
        const std::uint64_t ranks[] = { 0, 1, 2, 3 };
        return OTF2_GlobalDefWriter_WriteGroup(d, 11, OTF2_UNDEFINED_STRING, OTF2_GROUP_TYPE_COMM_GROUP,
            OTF2_PARADIGM_SHMEM, OTF2_GROUP_FLAG_GLOBAL_MEMBERS, 4, ranks);
    });
    w.rawDefinition([name](OTF2_GlobalDefWriter* d) {
        return OTF2_GlobalDefWriter_WriteComm(d, 5, name, 11, OTF2_UNDEFINED_COMM, OTF2_COMM_FLAG_NONE);
    });
    rmaiotest::rmaWin(w, 3, "", 5, OTF2_RMA_WIN_FLAG_NONE);
    // Thread 1 of process 0 puts to rank 2; thread 0 completes it.
    event(w, 1, 20, OTF2_EvtWriter_RmaPut, 3u, 2u, std::uint64_t { 8 }, std::uint64_t { 1 });
    event(w, 0, 30, OTF2_EvtWriter_RmaOpCompleteBlocking, 3u, std::uint64_t { 1 });
    const std::string anchor = w.write(dir.path()).string();

    auto worker = otf2loadtest::loadDefinitions(anchor);
    worker->format->readEvents();
    EXPECT_TRUE(worker->format->warnings().empty());
    const rmaiotest::StoreReport stored = report(*worker->session);
    ASSERT_EQ(stored.messages.size(), 1u) << testing::PrintToString(stored.messages);
    // The completing thread's side: the put's start, the target's end.
    EXPECT_TRUE(contains(stored.messages, "from 0@20 to 4@30 ")) << stored.messages[0];
    EXPECT_TRUE(worker->data().locationGroups.at(0).rmaWindows.isOpen(3));
    EXPECT_EQ(rmaiotest::loadInTree(2, anchor).messages, rmaiotest::loadInTree(1, anchor).messages);
}

class Otf2MalformedRmaTest : public testing::TestWithParam<rmaiotest::MalformedCase> { };

TEST_P(Otf2MalformedRmaTest, WarnsAndKeepsReading)
{
    rmaiotest::checkMalformed(GetParam(), rmaBaseArchive());
}

// Event writers of the cases, location and time first.
void create(Otf2ArchiveWriter& w, std::uint64_t location, std::uint64_t time, std::uint32_t win = 0)
{
    event(w, location, time, OTF2_EvtWriter_RmaWinCreate, win);
}
void destroy(Otf2ArchiveWriter& w, std::uint64_t location, std::uint64_t time, std::uint32_t win = 0)
{
    event(w, location, time, OTF2_EvtWriter_RmaWinDestroy, win);
}
void put(Otf2ArchiveWriter& w, std::uint64_t location, std::uint64_t time, std::uint32_t win, std::uint32_t remote,
    std::uint64_t matchingId)
{
    event(w, location, time, OTF2_EvtWriter_RmaPut, win, remote, std::uint64_t { 8 }, matchingId);
}
void complete(
    Otf2ArchiveWriter& w, std::uint64_t location, std::uint64_t time, std::uint32_t win, std::uint64_t matchingId)
{
    event(w, location, time, OTF2_EvtWriter_RmaOpCompleteBlocking, win, matchingId);
}
void collectiveBegin(Otf2ArchiveWriter& w, std::uint64_t location, std::uint64_t time)
{
    event(w, location, time, OTF2_EvtWriter_RmaCollectiveBegin);
}
void collectiveEnd(Otf2ArchiveWriter& w, std::uint64_t location, std::uint64_t time, std::uint32_t win)
{
    event(w, location, time, OTF2_EvtWriter_RmaCollectiveEnd, OTF2_CollectiveOp { OTF2_COLLECTIVE_OP_CREATE_HANDLE },
        OTF2_RmaSyncLevel { OTF2_RMA_SYNC_LEVEL_NONE }, win, noRoot, std::uint64_t { 0 }, std::uint64_t { 0 });
}

INSTANTIATE_TEST_SUITE_P(Cases, Otf2MalformedRmaTest,
    testing::Values(rmaiotest::MalformedCase { "PutOnUndefinedWindow",
                        [](Otf2ArchiveWriter& w) { put(w, 0, 20, 9, 1, 1), complete(w, 0, 21, 9, 1); }, 10,
                        "Invalid window 9", 0, 0 },
        rmaiotest::MalformedCase { "CreateOfUndefinedWindow", [](Otf2ArchiveWriter& w) { create(w, 0, 10, 9); }, 7,
            "Unknown RMA window #9", 0, 0 },
        rmaiotest::MalformedCase { "PutBeforeCreate",
            [](Otf2ArchiveWriter& w) { put(w, 0, 20, 0, 1, 1), create(w, 0, 21), complete(w, 0, 22, 0, 1); }, 7,
            "RMA window #0 is not open", 0, 0 },
        // The destroy drops nothing: the put came after it.
        rmaiotest::MalformedCase { "PutAfterDestroy",
            [](Otf2ArchiveWriter& w) {
                create(w, 0, 10), destroy(w, 0, 15), put(w, 0, 20, 0, 1, 1), complete(w, 0, 21, 0, 1);
            },
            7, "RMA window #0 is not open", 0, 0 },
        rmaiotest::MalformedCase { "CompletedTwiceCompletesOnce",
            [](Otf2ArchiveWriter& w) {
                create(w, 0, 10), put(w, 0, 20, 0, 1, 5), complete(w, 0, 25, 0, 5), complete(w, 0, 26, 0, 5);
            },
            0, "", 1, 0 },
        rmaiotest::MalformedCase { "CompletionOfUnusedMatchingId",
            [](Otf2ArchiveWriter& w) { create(w, 0, 10), complete(w, 0, 25, 0, 77); }, 7,
            "Unused RMA matching number #77", 0, 0 },
        rmaiotest::MalformedCase { "NeverCompletedNorDestroyed",
            [](Otf2ArchiveWriter& w) { create(w, 0, 10), put(w, 0, 20, 0, 1, 5); }, 14, "RMA transfers never completed",
            0, 0 },
        rmaiotest::MalformedCase { "DestroyCompletesWhatIsPending",
            [](Otf2ArchiveWriter& w) {
                create(w, 0, 10), put(w, 0, 20, 0, 1, 5), put(w, 0, 21, 0, 2, 6), destroy(w, 0, 30);
            },
            0, "", 2, 0 },
        rmaiotest::MalformedCase { "DestroyOfWindowWithoutLifeCycle",
            [](Otf2ArchiveWriter& w) { destroy(w, 2, 10, 1); }, 7, "Unexpected destroy event on RMA window #1", 0, 0 },
        rmaiotest::MalformedCase { "CollectiveEndWithoutBegin",
            [](Otf2ArchiveWriter& w) { create(w, 0, 10), collectiveEnd(w, 0, 20, 0); }, 7,
            "Missing pending collective operation on RMA window #0", 0, 0 },
        rmaiotest::MalformedCase { "CollectiveBeginTwice",
            [](Otf2ArchiveWriter& w) {
                create(w, 0, 10), collectiveBegin(w, 0, 11);
                collectiveBegin(w, 0, 12), collectiveEnd(w, 0, 20, 0);
            },
            7, "Already pending RMA collective", 0, 1 },
        // Only a collective freeing the window closes it.
        rmaiotest::MalformedCase { "CollectiveCreateKeepsTheWindowOpen",
            [](Otf2ArchiveWriter& w) {
                create(w, 0, 10), collectiveBegin(w, 0, 11), destroy(w, 0, 12), collectiveEnd(w, 0, 13, 0);
                put(w, 0, 20, 0, 1, 1), complete(w, 0, 21, 0, 1);
            },
            0, "", 1, 1 },
        // A thread outside the paradigm speaks for its process.
        rmaiotest::MalformedCase { "ThreadOutsideTheParadigm",
            [](Otf2ArchiveWriter& w) { create(w, 1, 10), put(w, 1, 20, 0, 1, 1), complete(w, 1, 25, 0, 1); }, 10,
            "Invalid MPI paradigm event", 1, 0 },
        rmaiotest::MalformedCase { "RemoteRankBeyondCommunicator",
            [](Otf2ArchiveWriter& w) { create(w, 0, 10), put(w, 0, 20, 0, 7, 1), complete(w, 0, 21, 0, 1); }, 10,
            "Invalid rank #7 in communicator #0", 0, 0 },
        rmaiotest::MalformedCase { "WindowOnUndefinedCommunicator",
            [](Otf2ArchiveWriter& w) {
                rmaiotest::rmaWin(w, 5, "", 9, withCreateDestroy);
                put(w, 0, 20, 5, 1, 1);
            },
            6, "Undefined communicator #9", 0, 0 },
        rmaiotest::MalformedCase { "CollectiveEndOfIgnoredWindowOnlyResetsTheBegin",
            [](Otf2ArchiveWriter& w) {
                w.group({ .id = 3, .type = GroupType::CommSelf });
                w.comm({ .id = 2, .name = "MPI_COMM_SELF", .group = 3 });
                rmaiotest::rmaWin(w, 5, "", 2, withCreateDestroy);
                create(w, 0, 10), create(w, 0, 10, 5), put(w, 0, 20, 5, 0, 1), complete(w, 0, 21, 5, 1);
                collectiveBegin(w, 0, 23), collectiveEnd(w, 0, 24, 5);
                collectiveBegin(w, 0, 25), collectiveEnd(w, 0, 26, 0), destroy(w, 0, 27, 5);
            },
            4, "Ignoring RMA Windows on MPI_COMM_SELF", 0, 1 }),
    [](const testing::TestParamInfo<rmaiotest::MalformedCase>& info) { return info.param.name; });

// A byte count beyond 32 bits is clamped with a warning of its own; the
// received count stays in the high half of the length.
TEST(Otf2RmaTest, AtomicCountsBeyondThirtyTwoBitsAreClamped)
{
    otf2loadtest::TempDir dir;
    Otf2ArchiveWriter w = rmaBaseArchive();
    create(w, 0, 10);
    event(w, 0, 20, OTF2_EvtWriter_RmaAtomic, 0u, 1u, OTF2_RmaAtomicType { OTF2_RMA_ATOMIC_TYPE_SWAP },
        std::uint64_t { 1 } << 32, std::uint64_t { 8 }, std::uint64_t { 4 });
    complete(w, 0, 21, 0, 4);
    auto worker = otf2loadtest::loadDefinitions(w.write(dir.path()));
    worker->format->readEvents();
    EXPECT_TRUE(
        otf2loadtest::hasWarning(worker->format->warnings(), 10, "Bytes sent by RMA atomic exceeds UINT32_MAX"));
    EXPECT_FALSE(otf2loadtest::hasWarning(worker->format->warnings(), 10, "Bytes received"));
    const rmaiotest::StoreReport stored = report(*worker->session);
    ASSERT_EQ(stored.messages.size(), 1u);
    EXPECT_TRUE(
        contains(stored.messages, "size " + std::to_string((std::uint64_t { 8 } << 32) | 0xFFFFFFFFu) + " type 4"))
        << stored.messages[0];
}

} // namespace
