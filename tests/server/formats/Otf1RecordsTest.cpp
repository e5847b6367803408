// What single OTF records become in one worker's store: made-up names,
// location kinds and substitutes from the definitions; the pairing of
// messages, collective, file and one-sided operations from the events.

#include "Otf1TestSupport.h"

#include "worker/session/WorkerSession.h"

#include "server/worker/TraceStoreTestSupport.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using otf1test::TraceWriter;

constexpr std::uint32_t comm = 10;

struct Loaded {
    testsupport::TempDir dir;
    tracestoretest::Shipments shipments;
    std::unique_ptr<Worker::Session> session;
    OtfFormat* format = nullptr;

    otf1test::StoreReport report() const
    {
        otf1test::StoreReport result = otf1test::report(*session);
        result.sort();
        return result;
    }
    bool warned(std::int32_t type) const { return format->warnings().count(type) != 0; }
};

// Three processes (1 to 3) in communicator 10, one function; then what the
// case writes, in time order. Read by a single worker.
std::unique_ptr<Loaded> load(const std::function<void(OTF_Writer*)>& write)
{
    auto loaded = std::make_unique<Loaded>();
    {
        TraceWriter trace(loaded->dir.path(), 3);
        OTF_Writer* w = trace.get();
        for (std::uint32_t p = 1; p <= 3; ++p)
            OTF_Writer_writeDefProcess(w, 0, p, std::string("P").append(std::to_string(p)).c_str(), 0);
        OTF_Writer_writeDefFunction(w, 0, 1, "f", 0, 0);
        const std::uint32_t members[] = { 1, 2, 3 };
        OTF_Writer_writeDefProcessGroup(w, 0, comm, "world", 3, members);
        OTF_ATTR_TYPE communicator[] = { OTF_ATTR_IsCommunicator };
        OTF_Writer_writeDefAttributeList(w, 0, 1, 1, communicator);
        OTF_Writer_writeDefProcessOrGroupAttributes(w, 0, comm, 1);
        write(w);
        trace.close();
    }
    loaded->session = tracestoretest::recordingSession(1, 0, loaded->shipments);
    auto format = std::make_unique<OtfFormat>((loaded->dir.path() / "trace.otf").string(), loaded->session.get());
    loaded->format = format.get();
    loaded->session->setTraceFormat(std::move(format));
    loaded->format->openFiles();
    loaded->format->readDefinitions(false);
    loaded->format->finishDefinitions();
    loaded->format->readEvents();
    loaded->format->buildCounterStore();
    return loaded;
}

TEST(Otf1RecordsTest, DefinitionsNamesKindsAndSubstitutes)
{
    const auto loaded = load([](OTF_Writer* w) {
        OTF_Writer_writeDefProcess(w, 0, 4, nullptr, 0);
        OTF_Writer_writeDefFunction(w, 0, 3, nullptr, 0, 0);
        OTF_Writer_writeDefFunctionGroup(w, 0, 3, nullptr);
        OTF_Writer_writeDefTimerResolution(w, 0, 1000);
        OTF_Writer_writeDefTimerResolution(w, 0, 5);
        OTF_Writer_writeDefCounter(w, 0, 9, "odd", 0xC0, 0, "");
        OTF_Writer_writeDefKeyValue(w, 0, 20, OTF_INT32, "QEM::p2p-received-time", "");
        // Process 5 is a thread of no location kind; group 50 a location of
        // its own; process 6 stands for nothing, process 1 for it.
        OTF_Writer_writeDefProcess(w, 0, 5, "helper", 0);
        OTF_ATTR_TYPE thread[] = { OTF_ATTR_IsPThread };
        OTF_Writer_writeDefAttributeList(w, 0, 2, 1, thread);
        OTF_Writer_writeDefProcessOrGroupAttributes(w, 0, 5, 2);
        const std::uint32_t node[] = { 1, 2 };
        OTF_Writer_writeDefProcessGroup(w, 0, 50, "node", 2, node);
        OTF_ATTR_TYPE groupLocation[] = { OTF_ATTR_hasGroupCounters };
        OTF_Writer_writeDefAttributeList(w, 0, 3, 1, groupLocation);
        OTF_Writer_writeDefProcessOrGroupAttributes(w, 0, 50, 3);
        OTF_Writer_writeDefProcess(w, 0, 6, "stand-in", 0);
        const std::uint32_t substituted[] = { 6 };
        OTF_Writer_writeDefProcessSubstitutes(w, 0, 1, 1, substituted, nullptr);
        OTF_Writer_writeDefScl(w, 0, 7, 2, 40);
        OTF_Writer_writeDefScl(w, 0, 7, 2, 41);
        OTF_Writer_writeDefScl(w, 0, 0xffffffffu, 2, 1);
        OTF_Writer_writeEnter(w, 10, 1, 1, 0);
        OTF_Writer_writeLeave(w, 20, 1, 1, 0);
    });
    Worker::Session& session = *loaded->session;
    LocationTable& locations = session.locationTable();
    ASSERT_TRUE(locations.contains(4));
    EXPECT_EQ(locations.entry(*locations.find(4)).name, "Process 3");
    // The writer writes a function's missing name as an empty one, which
    // stays empty.
    EXPECT_EQ(session.definitions().function(3).name, "");
    EXPECT_EQ(session.definitionTables().stateGroups.at(3), "");
    EXPECT_DOUBLE_EQ(session.definitionTables().properties.clockPeriod, 1.0 / 1000);
    EXPECT_TRUE(loaded->warned(UniFmt::PropertyRedefined));
    EXPECT_TRUE(loaded->warned(UniFmt::FeatureUnsupported));
    EXPECT_TRUE(loaded->warned(UniFmt::PropertyIgnored));
    EXPECT_FALSE(session.definitionTables().attributes.count(20));
    EXPECT_FALSE(locations.contains(5));
    EXPECT_TRUE(locations.contains(50));
    ASSERT_TRUE(locations.contains(6));
    EXPECT_EQ(locations.entry(*locations.find(6)).representative, 1);
    const auto& scl = session.definitionTables().sourceCodeLocations.sourceCodeLocations;
    EXPECT_EQ(scl.at(7), (Ctp::Context::SourceCodeLocation { 2, 41 }));
    EXPECT_TRUE(scl.count(-1));
}

TEST(Otf1RecordsTest, EventsArePairedAndStored)
{
    const auto loaded = load([](OTF_Writer* w) {
        OTF_Writer_writeDefCollectiveOperation(w, 0, 1, "Allreduce", OTF_COLLECTIVE_TYPE_ALL2ALL);
        OTF_Writer_writeDefCounter(w, 0, 1, "ratio", OTF_COUNTER_TYPE_ABS | OTF_COUNTER_VARTYPE_FLOAT, 0, "");
        OTF_Writer_writeDefFileGroup(w, 0, 1, "MPI I/O");
        OTF_Writer_writeDefFile(w, 0, 3, "out.dat", 1);
        OTF_Writer_writeDefMarker(w, 0, 1, "note", OTF_MARKER_TYPE_HINT);
        OTF_Writer_writeMarker(w, 5, 0, 1, "trace-wide");
        // Collective B (id 2) ends before A (id 1), which began first.
        OTF_Writer_writeBeginCollectiveOperation(w, 10, 1, 1, 1, comm, 0, 8, 8, 0);
        OTF_Writer_writeBeginCollectiveOperation(w, 20, 1, 1, 2, comm, 0, 4, 4, 0);
        OTF_Writer_writeEndCollectiveOperation(w, 30, 1, 2);
        OTF_Writer_writeEndCollectiveOperation(w, 40, 1, 1);
        OTF_Writer_writeBeginFileOperation(w, 50, 1, 7, 0);
        OTF_Writer_writeEndFileOperation(w, 60, 1, 3, 7, 3, 0x62, 100, 0);
        OTF_Writer_writeRMAPut(w, 70, 1, 1, 2, comm, 4, 8, 0);
        OTF_Writer_writeRMAPut(w, 71, 1, 1, 2, comm, 4, 16, 0);
        OTF_Writer_writeRMAEnd(w, 80, 1, 0, comm, 4, 0);
        // The receive comes before its send.
        OTF_Writer_writeRecvMsg(w, 90, 2, 1, comm, 1, 32, 0);
        OTF_Writer_writeSendMsg(w, 100, 1, 2, comm, 1, 32, 0);
        float ratio = 1.5f;
        std::uint32_t bits = 0;
        std::memcpy(&bits, &ratio, sizeof bits);
        OTF_Writer_writeCounter(w, 110, 1, 1, bits);
        // The call still open ends with its process.
        OTF_Writer_writeEnter(w, 200, 1, 3, 0);
        OTF_Writer_writeEndProcess(w, 210, 3);
    });
    const otf1test::StoreReport stored = loaded->report();
    EXPECT_EQ(stored.collectives,
        (std::vector<std::string> {
            "at 1 comm 10 seq 0 10-40 type 1 root -1 sent 8 received 8",
            "at 1 comm 10 seq 1 20-30 type 1 root -1 sent 4 received 4",
        }));
    // Operation 2 (read) with the first two flags, 0x20 and 0x40.
    EXPECT_EQ(stored.io, (std::vector<std::string> { "io at 1 handle 3 50-60 op 2 flags 3 bytes 100" }));
    EXPECT_EQ(stored.messages,
        (std::vector<std::string> {
            "from 1@100 to 2@101 comm 10 tag 1 size 32 type -2",
            "from 1@70 to 2@80 comm 10 tag 4 size 8 type -3",
            "from 1@71 to 2@80 comm 10 tag 4 size 16 type -3",
        }));
    EXPECT_TRUE(loaded->warned(UniFmt::EventMatchingIrregular));
    // An absolute value holds back to the start.
    EXPECT_EQ(stored.counters, (std::vector<std::string> { "ratio at 1 0=1.5", "ratio at 1 110=1.5" }));
    EXPECT_EQ(stored.states, (std::vector<std::string> { "P3 #1 enter f@200", "P3 #2 leave@210" }));
    // A marker of process 0 is one of the whole trace.
    EXPECT_EQ(loaded->session->markers().markers(),
        (std::vector<UniFmtTypes::MarkerEvent> { { 5.0, 0.0, -1, 1, "trace-wide" } }));
}

// Sends that carry their receive in a key: the message is complete at the
// send, and receive records are not needed.
TEST(Otf1RecordsTest, SendsCarryingTheirReceive)
{
    const auto loaded = load([](OTF_Writer* w) {
        OTF_Writer_writeDefKeyValue(w, 0, 1, OTF_UINT64, "QEM::p2p-received-time", "");
        OTF_KeyValueList* list = OTF_KeyValueList_new();
        OTF_KeyValueList_appendUint64(list, 1, 150);
        OTF_Writer_writeSendMsgKV(w, 120, 1, 3, comm, 2, 64, 0, list);
        OTF_KeyValueList_close(list);
        // Without the key the send is dropped.
        OTF_Writer_writeSendMsg(w, 130, 1, 3, comm, 2, 64, 0);
        OTF_Writer_writeRecvMsg(w, 150, 3, 1, comm, 2, 64, 0);
    });
    loaded->format->reportPendingMessages();
    EXPECT_EQ(
        loaded->report().messages, (std::vector<std::string> { "from 1@120 to 3@150 comm 10 tag 2 size 64 type -2" }));
    EXPECT_FALSE(loaded->warned(UniFmt::PendingMessages));
    EXPECT_FALSE(loaded->session->definitionTables().attributes.count(1));
}

} // namespace
