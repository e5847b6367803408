// File I/O of OTF2 archives: handle, file and operation records loaded by a
// boss and N workers in one process, and read directly for the details and
// the warnings of malformed archives.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include "server/formats/Otf2IoFixture.h"
#include "server/formats/Otf2LoadTestSupport.h"
#include "server/formats/Otf2RmaIoTestSupport.h"
#include "support/Otf2ArchiveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace iofixture;
using rmaiotest::countWith;
using rmaiotest::Otf2ArchiveWriter;
using rmaiotest::report;

// Whether the report has the event, whatever its paradigm.
bool hasEvent(const std::vector<std::string>& lines, int location, std::uint32_t handle, int kind, int start, int end,
    std::uint32_t flags, std::uint64_t bytes)
{
    const std::string head = "at " + std::to_string(location) + " paradigm ";
    const std::string tail = " handle " + std::to_string(handle) + " op " + std::to_string(kind) + " "
        + std::to_string(start) + "-" + std::to_string(end) + " flags " + std::to_string(flags) + " bytes "
        + std::to_string(bytes);
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind(head, 0) == 0 && line.size() >= tail.size()
            && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
    });
}

TEST(Otf2IoEventsTest, StoresAreTheSameOnOneTwoAndFourWorkers)
{
    otf2loadtest::TempDir dir;
    const std::string anchor = ioArchive().write(dir.path()).string();

    const rmaiotest::StoreReport expected = rmaiotest::loadInTree(1, anchor);
    ASSERT_EQ(expected.ioEvents.size(), fixtureEvents) << testing::PrintToString(expected.ioEvents);
    for (const std::uint32_t workers : { 2u, 4u })
        EXPECT_EQ(rmaiotest::loadInTree(workers, anchor).ioEvents, expected.ioEvents) << workers << " workers";

    const auto& io = expected.ioEvents;
    const auto has = [&](auto... fields) { return hasEvent(io, fields...); };
    for (const int l : { 0, 2, 4, 6 }) {
        SCOPED_TRACE(l);
        EXPECT_TRUE(has(l, posixHandle, openKind, 10, 12,
            bit(appendFlag) | bit(createFlag) | bit(truncateFlag) | bit(readWriteFlag), 0))
            << testing::PrintToString(io);
        EXPECT_TRUE(has(l, posixHandle, writeKind, 20, 25, 0, 100));
        EXPECT_TRUE(has(l, posixHandle, seekKind, 29, 29, 0, 0));
        EXPECT_TRUE(has(l, posixHandle, lockKind, 31, 31, bit(sharedLockFlag), 0));
        EXPECT_TRUE(has(l, posixHandle, unlockKind, 32, 32, 0, 0));
        EXPECT_TRUE(has(l, posixHandle, closeKind, 33, 33, 0, 0));
        EXPECT_TRUE(has(l, collectiveHandle, openKind, 34, 34, bit(collectiveFlag) | bit(readOnlyFlag), 0));
        EXPECT_TRUE(has(l, proxyHandle, flushKind, 36, 37, 0, 0));
        // Ended by the proxy's completion with the bytes it requested.
        EXPECT_TRUE(has(l, posixHandle, readKind, 35, 37, 0, 10));
        EXPECT_TRUE(has(l, deleteHandle, deleteKind, 38, 38, 0, 0));
    }
    EXPECT_TRUE(has(0, duplicateHandle, duplicateKind, 40, 40, bit(syncFlag), 0)) << testing::PrintToString(io);
    // Never collective, whatever the handle.
    EXPECT_TRUE(has(0, collectiveHandle, changeFlagsKind, 41, 41, bit(nonBlockingStatusFlag), 0));
    EXPECT_TRUE(has(0, posixHandle, trylockKind, 42, 42, 0, 0));
    EXPECT_EQ(countWith(io, " handle " + std::to_string(deleteHandle) + " "), 5u);
    // The cancelled read left nothing.
    EXPECT_EQ(countWith(io, " bytes 50"), 0u);
}

// Read by one worker directly: the delete handle's definition, and the
// operation left pending, which the end of reading reports.
TEST(Otf2IoEventsTest, DeleteHandleIsDefinedAndPendingOperationsAreCounted)
{
    otf2loadtest::TempDir dir;
    auto worker = otf2loadtest::loadDefinitions(ioArchive().write(dir.path()));
    worker->format->readEvents();

    const IoEventStore::IoHandleInfo* handle = worker->session->ioEvents().findHandle(deleteHandle);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(handle->name, "POSIX I/O Delete Handle #1");
    EXPECT_EQ(handle->file, 1);
    EXPECT_EQ(handle->paradigm, 0);

    EXPECT_EQ(worker->data().pendingIoOperationCount(), 1u);
    EXPECT_TRUE(otf2loadtest::hasWarning(worker->format->warnings(), 15, "I/O operations without completion call"));
}

class Otf2MalformedIoTest : public testing::TestWithParam<rmaiotest::MalformedCase> { };

TEST_P(Otf2MalformedIoTest, WarnsAndKeepsReading)
{
    rmaiotest::checkMalformed(GetParam(), ioBaseArchive());
}

INSTANTIATE_TEST_SUITE_P(Cases, Otf2MalformedIoTest,
    testing::Values(rmaiotest::MalformedCase { "CompletionWithoutBegin",
                        [](Otf2ArchiveWriter& w) { complete(w, 0, 10, posixHandle, 8, 9); }, 7,
                        "No pending I/O op found for handle 0 and matching 9", 0, 0, 0 },
        rmaiotest::MalformedCase { "CompletedTwice",
            [](Otf2ArchiveWriter& w) {
                begin(w, 0, 10, posixHandle, OTF2_IO_OPERATION_MODE_READ, 8, 1);
                complete(w, 0, 11, posixHandle, 8, 1);
                complete(w, 0, 12, posixHandle, 8, 1);
            },
            7, "No pending I/O op found for handle 0 and matching 1", 0, 0, 1 },
        rmaiotest::MalformedCase { "CompletedOnAnotherLocation",
            [](Otf2ArchiveWriter& w) {
                begin(w, 0, 10, posixHandle, OTF2_IO_OPERATION_MODE_READ, 8, 1);
                complete(w, 2, 11, posixHandle, 8, 1);
            },
            7, "No pending I/O op found for handle 0 and matching 1", 0, 0, 0 },
        rmaiotest::MalformedCase { "NeverCompleted",
            [](Otf2ArchiveWriter& w) { begin(w, 0, 10, posixHandle, OTF2_IO_OPERATION_MODE_READ, 8, 1); }, 15,
            "I/O operations without completion call", 0, 0, 0 },
        // The second begin is dropped: the event starts at the first.
        rmaiotest::MalformedCase { "BegunTwice",
            [](Otf2ArchiveWriter& w) {
                begin(w, 0, 10, posixHandle, OTF2_IO_OPERATION_MODE_READ, 8, 1);
                begin(w, 0, 11, posixHandle, OTF2_IO_OPERATION_MODE_READ, 8, 1);
                complete(w, 0, 12, posixHandle, 8, 1);
                complete(w, 0, 13, posixHandle, 8, 1);
            },
            7, "No pending I/O op found for handle 0 and matching 1", 0, 0, 1 },
        rmaiotest::MalformedCase { "CancelWithoutBegin", [](Otf2ArchiveWriter& w) { cancel(w, 0, 10, posixHandle, 4); },
            7, "No pending I/O op found for handle 0 and matching 4", 0, 0, 0 },
        // Kept (under no paradigm), but said.
        rmaiotest::MalformedCase { "OperationOnUndefinedHandle",
            [](Otf2ArchiveWriter& w) {
                begin(w, 0, 10, 42, OTF2_IO_OPERATION_MODE_WRITE, 8, 1);
                complete(w, 0, 11, 42, 8, 1);
                lock(w, 0, 12, 42);
            },
            6, "I/O handle #42 undefined", 0, 0, 2 },
        rmaiotest::MalformedCase { "DeleteOfUndefinedFile", [](Otf2ArchiveWriter& w) { deleteFile(w, 0, 10, 0, 9); }, 7,
            "I/O file unknown for delete #9", 0, 0, 0 },
        rmaiotest::MalformedCase { "DeleteOfNoFile",
            [](Otf2ArchiveWriter& w) { deleteFile(w, 0, 10, 0, OTF2_UNDEFINED_IO_FILE); }, 7,
            "I/O file unknown for delete #4294967295", 0, 0, 0 },
        rmaiotest::MalformedCase { "DeleteUnderUndefinedParadigm",
            [](Otf2ArchiveWriter& w) { deleteFile(w, 0, 10, 7, 1); }, 7, "I/O paradigm unknown for delete #7", 0, 0,
            0 },
        // A cancellation on the proxy ends the whole paradigm; the other
        // paradigm's operation goes on.
        rmaiotest::MalformedCase { "ProxyCancellationLeavesOtherParadigms",
            [](Otf2ArchiveWriter& w) {
                begin(w, 0, 10, posixHandle, OTF2_IO_OPERATION_MODE_READ, 8, 1);
                begin(w, 0, 11, collectiveHandle, OTF2_IO_OPERATION_MODE_READ, 8, 1);
                begin(w, 0, 12, proxyHandle, OTF2_IO_OPERATION_MODE_FLUSH, 0, 1);
                cancel(w, 0, 13, proxyHandle, 1);
                complete(w, 0, 14, posixHandle, 8, 1);
                complete(w, 0, 15, collectiveHandle, 8, 1);
            },
            7, "No pending I/O op found for handle 0 and matching 1", 0, 0, 1 }),
    [](const testing::TestParamInfo<rmaiotest::MalformedCase>& info) { return info.param.name; });

} // namespace
