// An OTF trace loaded by a boss and 1, 2 or 4 workers in one process,
// connected by the in-process RPC, the way the server loads a trace: every
// worker opens the trace by its name, reads all definitions, reads the
// events of the processes it owns and ends with the exchange. The stores
// together must hold the same records for every worker count.

#include "Otf1TestSupport.h"

#include "formats/TraceFormatRegistration.h"
#include "rpc/IntercomSharedMemory.h"
#include "rpc/RpcRegistry.h"
#include "serialization/CtpError.h"
#include "worker/session/SessionManager.h"
#include "worker/session/TraceFormats.h"
#include "worker/session/WorkerSession.h"

#include "server/worker/SessionLoadTestSupport.h"
#include "server/worker/TraceStoreTestSupport.h"
#include "server/worker/WorkerTreeTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using intercom::Channel;
using intercom::Priority;
using intercom::RpcRegistry;
using otf1test::StoreReport;

constexpr const char* openFunction = "test::openOtf1";
constexpr const char* reportFunction = "test::reportOtf1";

void registerFunctions(RpcRegistry& registry, Worker::SessionManager& manager)
{
    // By file name, through the registry, as the server opens traces.
    registry.registerFunction(openFunction, [&manager](std::uint64_t id, std::string anchor) {
        Formats::registerTraceFormats();
        Worker::Session* session = manager.getSession(id);
        std::unique_ptr<UniFmt> reader = Worker::createTraceFormat(anchor, *session);
        if (!dynamic_cast<OtfFormat*>(reader.get()))
            throw std::logic_error("not opened as an OTF trace");
        reader->openFiles();
        session->setTraceFormat(std::move(reader));
    });
    registry.registerFunction(
        reportFunction, [&manager](std::uint64_t id) { return otf1test::report(*manager.getSession(id)); });
}

// With error given, a failing load puts the error's text there.
StoreReport loadInTree(std::uint32_t workers, const std::string& anchor,
    const Ctp::LoadEvents::ClientRequest& request = workertreetest::loadEverything(), std::string* error = nullptr)
{
    StoreReport all;
    const std::uint64_t id = 9;
    workertreetest::runSessionTree(workers, registerFunctions, [&](RpcRegistry& boss) {
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::openSessionFunction)(id);
        try {
            boss.getCollective<void(std::uint64_t, std::string)>(Channel::DOWN, Priority::Low, openFunction)(
                id, anchor);
            workertreetest::loadThroughSession(boss, id, request);
            all = boss.getCollective<StoreReport(std::uint64_t)>(
                Channel::DOWN, Priority::Low, reportFunction, [](StoreReport a, StoreReport b, unsigned) {
                    a.append(std::move(b));
                    return a;
                })(id);
        } catch (const Ctp::Error& failure) {
            if (!error)
                throw;
            *error = failure.what();
        }
        boss.getCollective<void(std::uint64_t)>(
            Channel::DOWN, Priority::Low, Worker::SessionManager::closeTraceFunction)(id);
    });
    all.sort();
    return all;
}

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::size_t countWith(const std::vector<std::string>& lines, const std::string& part)
{
    return static_cast<std::size_t>(std::count_if(
        lines.begin(), lines.end(), [&](const std::string& line) { return line.find(part) != std::string::npos; }));
}

TEST(Otf1SessionTest, StoresAreTheSameOnOneTwoAndFourWorkers)
{
    testsupport::TempDir dir;
    otf1test::TraceWriter trace(dir.path(), otf1test::ranks + 2);
    const otf1test::FixtureCounts counts = otf1test::writeMpiFixture(trace);
    const std::string anchor = trace.close();

    const StoreReport expected = loadInTree(1, anchor);
    ASSERT_EQ(expected.states.size(), counts.stateEvents) << testing::PrintToString(expected.states);
    ASSERT_EQ(expected.messages.size(), counts.messages) << testing::PrintToString(expected.messages);
    ASSERT_EQ(expected.collectives.size(), counts.collectives) << testing::PrintToString(expected.collectives);
    EXPECT_EQ(expected.counterSamples, counts.counterSamples);
    for (const std::uint32_t workers : { 2u, 4u }) {
        const StoreReport stored = loadInTree(workers, anchor);
        EXPECT_EQ(stored.states, expected.states) << workers << " workers";
        EXPECT_EQ(stored.messages, expected.messages) << workers << " workers";
        EXPECT_EQ(stored.collectives, expected.collectives) << workers << " workers";
        EXPECT_EQ(stored.counters, expected.counters) << workers << " workers";
        EXPECT_EQ(stored.counterSamples, expected.counterSamples) << workers << " workers";
    }

    // Times are ticks after the time range's start (1000).
    const auto& s = expected.states;
    EXPECT_TRUE(contains(s, "Rank 0 #1 enter main@0")) << testing::PrintToString(s);
    EXPECT_TRUE(contains(s, "Rank 1 #2 enter compute@11")) << testing::PrintToString(s);
    EXPECT_TRUE(contains(s, "Rank 3 #8 leave@904")) << testing::PrintToString(s);
    EXPECT_TRUE(contains(s, "Rank 1 Thread 1 #1 enter compute@100")) << testing::PrintToString(s);
    const auto& m = expected.messages;
    EXPECT_TRUE(contains(m, "from 1@5 to 2@18 comm 100 tag 7 size 64 type -2")) << testing::PrintToString(m);
    EXPECT_TRUE(contains(m, "from 3@25 to 4@38 comm 100 tag 7 size 64 type -2")) << testing::PrintToString(m);
    // Each rank's allreduce (begin and end records) and its complete
    // collective, numbered per rank and communicator.
    const auto& c = expected.collectives;
    EXPECT_EQ(countWith(c, " seq 0 500-510 type 1 root 1 sent 8 received 8"), otf1test::ranks)
        << testing::PrintToString(c);
    EXPECT_EQ(countWith(c, " seq 1 520-525 type 1 root -1 sent 4 received 4"), otf1test::ranks)
        << testing::PrintToString(c);
    EXPECT_TRUE(contains(expected.counters, "Temperature at 3 22=23.5")) << testing::PrintToString(expected.counters);
}

// A window in the middle of the trace starts at the snapshot before it: the
// calls open at the snapshot are replayed, the events before it not read.
TEST(Otf1SessionTest, WindowStartsFromTheSnapshotBeforeIt)
{
    testsupport::TempDir dir;
    otf1test::TraceWriter trace(dir.path(), otf1test::ranks + 2);
    otf1test::writeMpiFixture(trace);
    const std::string anchor = trace.close();

    Ctp::LoadEvents::ClientRequest request = workertreetest::loadEverything();
    request.startTime = 450.0;
    request.stopTime = 1000.0;
    const StoreReport expected = loadInTree(1, anchor, request);
    for (std::uint32_t p = 1; p <= otf1test::ranks; ++p) {
        const std::string rank = "Rank " + std::to_string(p - 1);
        // The replayed enter keeps its own time.
        EXPECT_TRUE(contains(expected.states, rank + " #1 enter main@" + std::to_string(10 * (p - 1))))
            << testing::PrintToString(expected.states);
        EXPECT_TRUE(contains(expected.states, rank + " #2 enter MPI_Allreduce@500"));
        EXPECT_TRUE(contains(expected.states, rank + " #4 leave@" + std::to_string(900 + p)));
    }
    EXPECT_EQ(countWith(expected.states, "compute"), 0u) << testing::PrintToString(expected.states);
    EXPECT_TRUE(expected.messages.empty()) << testing::PrintToString(expected.messages);
    EXPECT_EQ(expected.collectives.size(), 2 * otf1test::ranks);
    for (const std::uint32_t workers : { 2u, 4u }) {
        const StoreReport stored = loadInTree(workers, anchor, request);
        EXPECT_EQ(stored.states, expected.states) << workers << " workers";
        EXPECT_EQ(stored.collectives, expected.collectives) << workers << " workers";
    }
}

TEST(Otf1SessionTest, SwitchedOffClassesAreNotStored)
{
    testsupport::TempDir dir;
    otf1test::TraceWriter trace(dir.path(), otf1test::ranks + 2);
    const otf1test::FixtureCounts counts = otf1test::writeMpiFixture(trace);
    const std::string anchor = trace.close();
    for (const std::uint32_t workers : { 1u, 2u }) {
        Ctp::LoadEvents::ClientRequest request = workertreetest::loadEverything();
        request.loadMessages = false;
        request.loadCollectiveOperations = false;
        const StoreReport stored = loadInTree(workers, anchor, request);
        EXPECT_TRUE(stored.messages.empty()) << testing::PrintToString(stored.messages);
        EXPECT_TRUE(stored.collectives.empty()) << testing::PrintToString(stored.collectives);
        EXPECT_EQ(stored.states.size(), counts.stateEvents);
    }
}

// Damage that the library reads as a trace without definitions fails the
// load on every worker, whether it reads the file or the master's copy of
// its bytes, with an error naming the file.
TEST(Otf1SessionTest, DamagedDefinitionsFailTheLoadNamingTheFile)
{
    struct Row {
        std::string name;
        bool compressed;
        std::function<void(const fs::path&)> damage;
        std::string says;
    };
    const std::vector<Row> rows = {
        { "bytes after compressed definitions", true,
            [](const fs::path& file) { std::ofstream(file, std::ios::binary | std::ios::app) << "\x01\xfe garbage"; },
            "no definition record could be read" },
        { "empty definitions", false, [](const fs::path& file) { fs::resize_file(file, 0); }, "is empty" },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testsupport::TempDir dir;
        otf1test::TraceWriter trace(dir.path(), otf1test::ranks + 2);
        if (row.compressed)
            OTF_Writer_setCompression(trace.get(), OTF_FILECOMPRESSION_COMPRESSED);
        otf1test::writeMpiFixture(trace);
        const std::string anchor = trace.close();
        const std::string definitions = row.compressed ? "trace.0.def.z" : "trace.0.def";
        row.damage(dir.path() / definitions);
        for (const std::uint32_t workers : { 1u, 2u }) {
            std::string error;
            loadInTree(workers, anchor, workertreetest::loadEverything(), &error);
            EXPECT_NE(error.find("'" + definitions + "'"), std::string::npos) << workers << " workers: " << error;
            EXPECT_NE(error.find(row.says), std::string::npos) << workers << " workers: " << error;
        }
    }
}

// The master hands the other workers the definitions file's bytes: a
// worker reads them from memory and needs no definitions file of its own.
TEST(Otf1SessionTest, DefinitionsReadFromSharedBytes)
{
    testsupport::TempDir dir;
    otf1test::TraceWriter trace(dir.path(), otf1test::ranks + 2);
    otf1test::writeMpiFixture(trace);
    const std::string anchor = trace.close();

    tracestoretest::Shipments shipments;
    auto master = tracestoretest::recordingSession(2, 0, shipments);
    OtfFormat masterFormat(anchor, master.get());
    masterFormat.openFiles();
    bool compressed = true;
    std::vector<char> bytes = masterFormat.takeSharedData(compressed);
    ASSERT_FALSE(bytes.empty());
    EXPECT_FALSE(compressed);

    ASSERT_TRUE(fs::remove(dir.path() / "trace.0.def"));
    auto other = tracestoretest::recordingSession(2, 1, shipments);
    OtfFormat otherFormat(anchor, other.get());
    otherFormat.openFiles();
    otherFormat.setSharedData(bytes, compressed);
    ASSERT_TRUE(otherFormat.readDefinitions(false));
    EXPECT_EQ(other->definitions().function(5).name, "MPI_Allreduce");

    // Without the bytes the definitions cannot be read.
    auto alone = tracestoretest::recordingSession(2, 1, shipments);
    OtfFormat aloneFormat(anchor, alone.get());
    aloneFormat.openFiles();
    EXPECT_THROW(aloneFormat.readDefinitions(false), Ctp::Error);
}

} // namespace
