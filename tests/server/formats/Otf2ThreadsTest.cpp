// Fork/join and create/wait threads, thread-team barriers and tasks of OTF2
// archives: loaded by a boss and N workers in one process the way the
// server loads a trace, and read directly for the warnings of malformed
// archives.

#include "formats/Otf2Data.h"
#include "formats/Otf2Format.h"

#include "serialization/RecordRules.h"
#include "worker/session/WorkerSession.h"
#include "worker/statedb/TdbState.h"

#include "server/formats/Otf2LoadTestSupport.h"
#include "server/formats/Otf2StoreLines.h"
#include "server/formats/Otf2ThreadRecords.h"
#include "server/formats/Otf2TreeLoad.h"
#include "support/Otf2ArchiveWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using otf2test::GroupType;
using otf2test::Paradigm;
using otf2test::RegionRole;
using otf2test::ValueType;
using W = otf2test::Otf2ArchiveWriter;

// The reader's collective types: its four thread operations first, then the
// archive's operations from BARRIER on.
constexpr int forkType = 0;
constexpr int joinType = 1;
constexpr int createType = 2;
constexpr int waitType = 3;
constexpr int barrierType = 4;

// What the stores of one worker hold, with location numbers (the same on
// every worker): one line per collective operation, per location's state
// event count, per "Task ID" of a call, per location property and per
// load warning title.
struct StoreReport {
    std::vector<std::string> collectives;
    std::vector<std::string> states;
    std::vector<std::string> tasks;
    std::vector<std::string> properties;
    std::vector<std::string> warnings;

    template <typename Self, typename Fields> static void fields(Self& self, Fields& f)
    {
        f(self.collectives)(self.states)(self.tasks)(self.properties)(self.warnings);
    }
    ORVANE_ARRAY_HOOKS

    void append(const StoreReport& other)
    {
        for (auto [to, from] : { std::pair { &collectives, &other.collectives }, std::pair { &states, &other.states },
                 std::pair { &tasks, &other.tasks }, std::pair { &properties, &other.properties },
                 std::pair { &warnings, &other.warnings } })
            to->insert(to->end(), from->begin(), from->end());
    }
    void sort()
    {
        for (auto* lines : { &collectives, &states, &tasks, &properties, &warnings })
            std::sort(lines->begin(), lines->end());
    }
};

// The reader is the session's own in a worker tree; a test that reads
// directly passes its own.
StoreReport report(Worker::Session& session, Otf2Format* format)
{
    StoreReport result;
    for (const auto& [location, stored] : session.collectiveOperations().locations()) {
        for (const CollectiveOperationStore::Operation& operation : stored.operations) {
            const auto& d = stored.descriptors.at(operation.descriptor);
            std::ostringstream line;
            line << "at " << location << " type " << d.type << " comm " << d.communicator << " seq "
                 << operation.sequence << " " << operation.startTime << "-" << operation.endTime << " root " << d.root;
            result.collectives.push_back(line.str());
        }
    }
    const std::int32_t taskId = format ? format->data().syntheticAttributes["Task ID"] : -1;
    TdbState& states = session.stateDatabase();
    for (const std::int32_t location : session.locationTable().ids()) {
        if (const TdbState::SingleLocation* part = states.checkedLocationIndex(location)) {
            result.states.push_back(
                "location " + std::to_string(location) + " events " + std::to_string(part->eventCount()));
            for (const auto& [event, list] : part->eventAttributes())
                for (const auto& [attribute, value] : list)
                    if (attribute == taskId) {
                        std::ostringstream line;
                        line << "location " << location << " event " << event << " task "
                             << static_cast<std::uint64_t>(value);
                        result.tasks.push_back(line.str());
                    }
        }
        if (const AttributeList* properties = session.locationProperties(location))
            for (const auto& [attribute, value] : *properties)
                result.properties.push_back("location " + std::to_string(location) + " value "
                    + std::to_string(static_cast<std::uint64_t>(value)));
    }
    if (format)
        result.warnings = otf2storelines::warningLines(format->warnings());
    return result;
}

StoreReport treeReport(Worker::Session& session)
{
    return report(session, dynamic_cast<Otf2Format*>(session.traceFormat()));
}

// Everything every worker stored, sorted, so that worker counts compare.
StoreReport loadInTree(std::uint32_t workers, const std::string& anchor)
{
    return otf2treeload::loadInTree(workers, anchor, &treeReport);
}

// The thread and task records of the fixtures.
using threadrecords::lockPair;
using threadrecords::ompTaskCreate;
using threadrecords::ompTaskSwitch;
using threadrecords::openMp;
using threadrecords::taskCreate;
using threadrecords::taskSwitch;
using threadrecords::teamBegin;
using threadrecords::teamEnd;
using threadrecords::threadFork;
using threadrecords::threadJoin;
using threadrecords::threadRecord;

// --- Fixture --------------------------------------------------------------------------

// Regions of the fixture, in the order of the thread regions' definition.
enum : std::uint32_t {
    mainRegion = 1,
    parallelRegion,
    barrierRegion,
    taskCreateRegion,
    taskRegion,
    createRegion,
    waitRegion,
    workRegion,
    foreignBarrierRegion,
};
// Communicators: the OpenMP thread team of locations 0-3, a second team of
// the same threads (nesting), the create/wait contingent of locations 0
// and 4 and a team without members.
constexpr std::uint32_t team = 0;
constexpr std::uint32_t innerTeam = 1;
constexpr std::uint32_t contingent = 2;
constexpr std::uint32_t emptyTeam = 3;
constexpr std::uint32_t undefinedComm = 9;
constexpr std::uint32_t threadIdAttribute = 0;

// One process of five threads: 0-3 are OpenMP threads (0 forks), 4 is a
// POSIX thread that 0 creates and waits for.
W threadArchive()
{
    W w;
    threadrecords::defineThreadRegions(w, mainRegion);
    w.attribute({ .id = threadIdAttribute, .name = "ThreadId", .type = ValueType::Uint64 });
    w.locationGroup({ .id = 0, .name = "Process" });
    for (std::uint64_t t = 0; t < 5; ++t)
        w.location({ .id = t, .name = "Thread " + std::to_string(t), .group = 0 });
    // A barrier of another fork/join model.
    w.region({ .id = foreignBarrierRegion,
        .name = "ompss barrier",
        .role = RegionRole::Barrier,
        .paradigm = static_cast<Paradigm>(OTF2_PARADIGM_OMPSS) });
    w.group({ .id = 0,
        .name = "OpenMP",
        .type = GroupType::CommLocations,
        .paradigm = Paradigm::OpenMp,
        .members = { 0, 1, 2, 3 } });
    w.group({ .id = 1, .type = GroupType::CommGroup, .paradigm = Paradigm::OpenMp, .members = { 0, 1, 2, 3 } });
    w.group({ .id = 2,
        .name = "Pthread",
        .type = GroupType::CommLocations,
        .paradigm = Paradigm::Pthread,
        .members = { 0, 4 } });
    w.group({ .id = 3, .type = GroupType::CommGroup, .paradigm = Paradigm::Pthread, .members = { 0, 1 } });
    w.group({ .id = 4, .type = GroupType::CommGroup, .paradigm = Paradigm::OpenMp, .members = {} });
    w.comm({ .id = team, .name = "team", .group = 1 });
    w.comm({ .id = innerTeam, .name = "inner team", .group = 1 });
    w.comm({ .id = contingent, .name = "threads", .group = 3 });
    w.comm({ .id = emptyTeam, .name = "empty team", .group = 4 });
    return w;
}

// A parallel region with a task and a barrier, then a POSIX thread. The
// counts below are what it writes.
constexpr std::size_t fixtureCollectives = 16; // 4 FORK, 4 BARRIER, 4 JOIN, 2 THREAD_CREATE, 2 THREAD_WAIT

W parallelArchive()
{
    W w = threadArchive();
    w.enter(0, 10, mainRegion);
    threadFork(w, 0, 20);
    for (std::uint64_t t = 0; t < 4; ++t) {
        teamBegin(w, t, 25, team, { { threadIdAttribute, std::uint64_t { 100 + t } } });
        w.enter(t, 26, parallelRegion);
    }
    // Thread 0 creates a task that thread 1 runs; thread 2 creates and runs
    // its own; thread 3 takes a lock.
    w.enter(0, 30, taskCreateRegion);
    taskCreate(w, 0, 31, team, 0, 1);
    w.leave(0, 32, taskCreateRegion);
    taskSwitch(w, 1, 35, team, 0, 1);
    w.enter(1, 36, taskRegion).leave(1, 38, taskRegion);
    w.enter(2, 30, taskCreateRegion);
    ompTaskCreate(w, 2, 31, 9);
    w.leave(2, 32, taskCreateRegion);
    ompTaskSwitch(w, 2, 35, 9);
    w.enter(2, 36, taskRegion).leave(2, 37, taskRegion);
    lockPair(w, 3, 33, 34, 1);
    // Implicit barrier: thread 1 calls into the runtime while it waits, so
    // its wait starts at that call's leave.
    w.enter(0, 40, barrierRegion).enter(1, 41, barrierRegion).enter(2, 42, barrierRegion).enter(3, 43, barrierRegion);
    w.enter(1, 44, workRegion).leave(1, 45, workRegion);
    for (std::uint64_t t = 0; t < 4; ++t)
        w.leave(t, 50, barrierRegion).leave(t, 51, parallelRegion);
    for (std::uint64_t t = 1; t < 4; ++t)
        teamEnd(w, t, 52, team);
    teamEnd(w, 0, 55, team);
    threadJoin(w, 0, 60);
    // Thread 0 creates thread 4 and later waits for it.
    w.enter(0, 70, createRegion);
    threadRecord(w, OTF2_EvtWriter_ThreadCreate, 0, 72, contingent, 0);
    w.leave(0, 73, createRegion);
    threadRecord(w, OTF2_EvtWriter_ThreadBegin, 4, 74, contingent, 0, { { threadIdAttribute, std::uint64_t { 200 } } });
    w.enter(4, 75, workRegion).leave(4, 85, workRegion);
    threadRecord(w, OTF2_EvtWriter_ThreadEnd, 4, 86, contingent, 0);
    w.enter(0, 90, waitRegion);
    threadRecord(w, OTF2_EvtWriter_ThreadWait, 0, 95, contingent, 0);
    w.leave(0, 96, waitRegion).leave(0, 100, mainRegion);
    return w;
}

bool contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string operation(int location, int type, int seq, double begin, double end, int root, int comm)
{
    std::ostringstream line;
    line << "at " << location << " type " << type << " comm " << comm << " seq " << seq << " " << begin << "-" << end
         << " root " << root;
    return line.str();
}

// Names the rows of the case tables in test listings.
template <typename Row>
requires requires(const Row& row)
{
    row.name;
}
std::ostream& operator<<(std::ostream& out, const Row& row)
{
    return out << row.name;
}

// The thread fixture's definitions with the given events, read on one
// worker directly; the reading must not fail.
struct DirectRead {
    std::unique_ptr<otf2loadtest::TempDir> dir = std::make_unique<otf2loadtest::TempDir>();
    std::unique_ptr<otf2loadtest::LoadedWorker> worker;
    StoreReport stored;
};

DirectRead readDirectly(const std::function<void(W&)>& events)
{
    DirectRead read;
    W w = threadArchive();
    w.allowUndefinedReferences();
    events(w);
    read.worker = otf2loadtest::loadDefinitions(w.write(read.dir->path()));
    EXPECT_NO_THROW(read.worker->format->readEvents());
    read.stored = report(*read.worker->session, read.worker->format.get());
    return read;
}

TEST(Otf2ThreadsTest, StoresAreTheSameOnOneTwoAndFourWorkers)
{
    otf2loadtest::TempDir dir;
    const std::string anchor = parallelArchive().write(dir.path()).string();

    const StoreReport expected = loadInTree(1, anchor);
    for (const std::uint32_t workers : { 2u, 4u }) {
        const StoreReport stored = loadInTree(workers, anchor);
        EXPECT_EQ(stored.collectives, expected.collectives) << workers << " workers";
        EXPECT_EQ(stored.states, expected.states) << workers << " workers";
        EXPECT_EQ(stored.tasks, expected.tasks) << workers << " workers";
        EXPECT_EQ(stored.properties, expected.properties) << workers << " workers";
        EXPECT_EQ(stored.warnings, expected.warnings) << workers << " workers";
    }
    EXPECT_TRUE(expected.warnings.empty()) << testing::PrintToString(expected.warnings);

    // The communicators' store ids, read from the FORK of thread 1 and the
    // THREAD_CREATE of thread 4.
    const auto& c = expected.collectives;
    ASSERT_EQ(c.size(), fixtureCollectives) << testing::PrintToString(c);
    auto commOf = [&](const std::string& prefix) {
        for (const std::string& line : c)
            if (line.rfind(prefix, 0) == 0)
                return std::stoi(line.substr(line.find(" comm ") + 6));
        return -100;
    };
    const int teamId = commOf("at 1 type 0 ");
    const int contingentId = commOf("at 4 type 2 ");
    ASSERT_NE(teamId, contingentId);

    // Times are relative to the first timestamp (10). Every member numbers
    // FORK, BARRIER, JOIN 0, 1, 2 on the team.
    EXPECT_TRUE(contains(c, operation(0, forkType, 0, 10, 15, 0, teamId))) << testing::PrintToString(c);
    EXPECT_TRUE(contains(c, operation(0, barrierType, 1, 30, 40, -1, teamId))) << testing::PrintToString(c);
    EXPECT_TRUE(contains(c, operation(0, joinType, 2, 45, 50, 0, teamId))) << testing::PrintToString(c);
    for (int t = 1; t < 4; ++t) {
        EXPECT_TRUE(contains(c, operation(t, forkType, 0, 15, 15, 0, teamId))) << t;
        EXPECT_TRUE(contains(c, operation(t, joinType, 2, 42, 42, 0, teamId))) << t;
    }
    EXPECT_TRUE(contains(c, operation(1, barrierType, 1, 35, 40, -1, teamId))) << testing::PrintToString(c);
    EXPECT_TRUE(contains(c, operation(2, barrierType, 1, 32, 40, -1, teamId))) << testing::PrintToString(c);
    EXPECT_TRUE(contains(c, operation(3, barrierType, 1, 33, 40, -1, teamId))) << testing::PrintToString(c);
    // A create pair carries index 2 + 4c, a wait pair 3 + 4c.
    EXPECT_TRUE(contains(c, operation(0, createType, 2, 60, 62, 0, contingentId))) << testing::PrintToString(c);
    EXPECT_TRUE(contains(c, operation(4, createType, 2, 64, 64, -1, contingentId))) << testing::PrintToString(c);
    EXPECT_TRUE(contains(c, operation(4, waitType, 3, 76, 76, -1, contingentId))) << testing::PrintToString(c);
    EXPECT_TRUE(contains(c, operation(0, waitType, 3, 80, 85, -1, contingentId))) << testing::PrintToString(c);

    // States: two per enter/leave pair plus the initial event of each form.
    const std::vector<std::string> states { "location 0 events 13", "location 1 events 9", "location 2 events 9",
        "location 3 events 5", "location 4 events 3" };
    EXPECT_EQ(expected.states, states);
    // The creating call and the calls that ran a task carry its id: 2^32 * 0 +
    // 1 from the thread records, 9 from the OpenMP ones.
    ASSERT_EQ(expected.tasks.size(), 4u) << testing::PrintToString(expected.tasks);
    EXPECT_EQ(std::count_if(expected.tasks.begin(), expected.tasks.end(),
                  [](const std::string& line) { return line.ends_with(" task 1"); }),
        2);
    EXPECT_EQ(std::count_if(expected.tasks.begin(), expected.tasks.end(),
                  [](const std::string& line) { return line.ends_with(" task 9"); }),
        2);
    const std::vector<std::string> properties { "location 0 value 100", "location 1 value 101", "location 2 value 102",
        "location 3 value 103", "location 4 value 200" };
    EXPECT_EQ(expected.properties, properties);
}

// One malformed archive: the records it adds to the thread archive, the
// warning it gives and how many collective operations are stored all the
// same.
struct MalformedCase {
    std::string name;
    std::function<void(W&)> events;
    std::int32_t warningType = 0;
    std::string warning;
    std::size_t collectives = 0;
};

class Otf2MalformedThreadsTest : public testing::TestWithParam<MalformedCase> { };

TEST_P(Otf2MalformedThreadsTest, WarnsAndKeepsReading)
{
    const MalformedCase& row = GetParam();
    const DirectRead read = readDirectly(row.events);
    const StoreReport& stored = read.stored;
    EXPECT_TRUE(otf2loadtest::hasWarning(read.worker->format->warnings(), row.warningType, row.warning))
        << "no warning " << row.warningType << " \"" << row.warning << "\" in "
        << testing::PrintToString(stored.warnings);
    EXPECT_EQ(stored.collectives.size(), row.collectives) << testing::PrintToString(stored.collectives);
}

// A location that forks and begins the team.
void forkTeam(W& w, std::uint64_t time, std::uint32_t which = team)
{
    threadFork(w, 0, time);
    teamBegin(w, 0, time + 1, which);
}

INSTANTIATE_TEST_SUITE_P(Cases, Otf2MalformedThreadsTest,
    testing::Values(MalformedCase { "ForkOutsideParadigm",
                        [](W& w) {
                            threadFork(w, 4, 10);
                            teamBegin(w, 4, 11, team);
                        },
                        10, "ThreadFork: 4@10: Invalid OpenMP paradigm event", 1 },
        MalformedCase { "ForkOfParadigmWithoutGroup", [](W& w) { threadFork(w, 0, 10, OTF2_PARADIGM_CUDA); }, 10,
            "ThreadFork: 0@10: Invalid CUDA paradigm event", 0 },
        // The FORK begins at the first fork.
        MalformedCase { "ForkTwice",
            [](W& w) {
                threadFork(w, 0, 10);
                forkTeam(w, 12);
            },
            7, "ThreadFork: 0@12: Pending fork/join", 1 },
        MalformedCase { "TeamBeginWithoutFork", [](W& w) { teamBegin(w, 0, 10, team); }, 7,
            "ThreadTeamBegin: 0@10: No previous Fork", 0 },
        MalformedCase { "TeamBeginOnUndefinedTeam", [](W& w) { teamBegin(w, 1, 10, undefinedComm); }, 7,
            "ThreadTeamBegin: 1@10: Invalid communicator #9", 0 },
        MalformedCase { "TeamWithoutMembers", [](W& w) { teamBegin(w, 1, 10, emptyTeam); }, 7,
            "ThreadTeamBegin: 1@10: Thread team #3 without members", 0 },
        MalformedCase { "TeamEndWithoutBegin", [](W& w) { teamEnd(w, 1, 10, team); }, 7,
            "ThreadTeamEnd: 1@10: Invalid thread team end", 0 },
        MalformedCase { "TeamEndOfUndefinedTeam",
            [](W& w) {
                teamBegin(w, 1, 10, team);
                teamEnd(w, 1, 11, undefinedComm);
            },
            7, "ThreadTeamEnd: 1@11: Invalid communicator #9", 1 },
        MalformedCase { "TeamEndNotNested",
            [](W& w) {
                teamBegin(w, 1, 10, team);
                teamBegin(w, 1, 11, innerTeam);
                teamEnd(w, 1, 12, team);
            },
            7, "ThreadTeamEnd: 1@12: Thread team events are not properly nested: #0", 2 },
        // The second team end is refused; the join ends the team at the
        // inner fork's time.
        MalformedCase { "ForkInsideTeamThenEnd",
            [](W& w) {
                forkTeam(w, 10);
                threadFork(w, 0, 12);
                teamEnd(w, 0, 13, team);
                threadJoin(w, 0, 14);
            },
            7, "ThreadTeamEnd: 0@13: Pending fork/join", 2 },
        MalformedCase { "JoinWithoutTeam", [](W& w) { threadJoin(w, 0, 10); }, 7, "ThreadJoin: 0@10: Invalid join", 0 },
        MalformedCase { "JoinWithoutTeamEnd",
            [](W& w) {
                forkTeam(w, 10);
                threadJoin(w, 0, 12);
            },
            7, "ThreadJoin: 0@12: No previous ThreadTeamEnd", 1 },
        MalformedCase { "TaskSwitchToUnknownTeam", [](W& w) { taskSwitch(w, 0, 10, undefinedComm, 0, 1); }, 7,
            "ThreadTaskSwitch: 0@10: Invalid communicator #9", 0 },
        MalformedCase { "TaskSwitchOutsideParadigm", [](W& w) { taskSwitch(w, 4, 10, team, 0, 1); }, 10,
            "ThreadTaskSwitch: 4@10: Invalid OpenMP paradigm event", 0 },
        MalformedCase { "TaskIdForNonTaskRegion",
            [](W& w) {
                ompTaskSwitch(w, 0, 10, 12);
                w.enter(0, 11, workRegion).leave(0, 12, workRegion);
            },
            3, "Enter: 0@11: Adding Task ID 12 to a non-OmpTask region #8 @1", 0 },
        MalformedCase { "TaskCreateWithoutOpenState", [](W& w) { ompTaskCreate(w, 0, 10, 5); }, 3,
            "OmpTaskCreate: 0@10: Ignoring Task Create 5 on a non-TaskCreate region", 0 },
        // Only the innermost open call counts.
        MalformedCase { "TaskCreateBelowAnotherCall",
            [](W& w) {
                w.enter(0, 10, taskCreateRegion).enter(0, 11, workRegion);
                taskCreate(w, 0, 12, team, 1, 2);
                w.leave(0, 13, workRegion).leave(0, 14, taskCreateRegion);
            },
            3, "ThreadTaskCreate: 0@12: Ignoring Task Create 4294967298 on a non-TaskCreate region", 0 },
        MalformedCase { "TaskCreateOnUnknownTeam",
            [](W& w) {
                w.enter(0, 10, taskCreateRegion);
                taskCreate(w, 0, 11, undefinedComm, 1, 2);
                w.leave(0, 12, taskCreateRegion);
            },
            7, "ThreadTaskCreate: 0@11: Invalid communicator #9", 0 },
        MalformedCase { "ThreadCreateWithoutEnter",
            [](W& w) { threadRecord(w, OTF2_EvtWriter_ThreadCreate, 0, 10, contingent, 0); }, 3,
            "ThreadCreate: 0@10: Thread create event without corresponding enter event", 0 },
        // The pending create does not fit a wait.
        MalformedCase { "ThreadWaitInCreateRegion",
            [](W& w) {
                w.enter(0, 10, createRegion);
                threadRecord(w, OTF2_EvtWriter_ThreadWait, 0, 11, contingent, 0);
                threadRecord(w, OTF2_EvtWriter_ThreadCreate, 0, 12, contingent, 0);
                w.leave(0, 13, createRegion);
            },
            3, "ThreadWait: 0@11: Thread wait event without corresponding enter event", 1 },
        MalformedCase { "SecondThreadCreateInOneRegion",
            [](W& w) {
                w.enter(0, 10, createRegion);
                threadRecord(w, OTF2_EvtWriter_ThreadCreate, 0, 11, contingent, 0);
                threadRecord(w, OTF2_EvtWriter_ThreadCreate, 0, 12, contingent, 1);
                w.leave(0, 13, createRegion);
            },
            3, "ThreadCreate: 0@12: Thread create event without corresponding enter event", 1 },
        MalformedCase { "ThreadWaitOnUndefinedContingent",
            [](W& w) {
                w.enter(0, 10, waitRegion);
                threadRecord(w, OTF2_EvtWriter_ThreadWait, 0, 11, undefinedComm, 0);
                threadRecord(w, OTF2_EvtWriter_ThreadWait, 0, 12, contingent, 0);
                w.leave(0, 13, waitRegion);
            },
            7, "ThreadWait: 0@11: Invalid communicator #9", 1 },
        MalformedCase { "ThreadBeginOnUndefinedContingent",
            [](W& w) { threadRecord(w, OTF2_EvtWriter_ThreadBegin, 4, 10, undefinedComm, 0); }, 7,
            "ThreadBegin: 4@10: Invalid communicator #9", 0 },
        MalformedCase { "ThreadCreateOutsideParadigm",
            [](W& w) {
                w.enter(1, 10, createRegion);
                threadRecord(w, OTF2_EvtWriter_ThreadCreate, 1, 11, contingent, 0);
                w.leave(1, 12, createRegion);
            },
            10, "ThreadCreate: 1@11: Invalid Pthread paradigm event", 1 },
        MalformedCase { "SequenceOverflow",
            [](W& w) {
                w.enter(0, 10, createRegion);
                threadRecord(w, OTF2_EvtWriter_ThreadCreate, 0, 11, contingent, std::uint64_t { 1 } << 62);
                w.leave(0, 12, createRegion);
            },
            10, "Sequence overflow for thread collectives", 1 },
        MalformedCase { "SecondThreadRegionWhilePending",
            [](W& w) {
                w.enter(0, 10, waitRegion).enter(0, 11, waitRegion).leave(0, 12, waitRegion).leave(0, 13, waitRegion);
            },
            3, "Pending thread operation @1/#0", 0 },
        MalformedCase { "BarrierLeaveWithoutEnter",
            [](W& w) {
                w.enter(1, 10, barrierRegion);
                teamBegin(w, 1, 11, team);
                w.leave(1, 12, barrierRegion);
            },
            3, "Missing enter into thread barrier @2", 1 },
        MalformedCase { "BarrierOfAnotherModel",
            [](W& w) {
                teamBegin(w, 1, 10, team);
                w.enter(1, 11, foreignBarrierRegion).leave(1, 12, foreignBarrierRegion);
            },
            3, "Invalid thread team/barrier region combination @1", 1 },
        // Each such leave still closes the innermost region.
        MalformedCase { "LeaveNotMatchingInnermostRegion",
            [](W& w) {
                w.enter(0, 10, mainRegion).enter(0, 11, workRegion).leave(0, 12, mainRegion).leave(0, 13, workRegion);
            },
            3,
            "Leaves not matching the innermost open region on location #0, its states are approximate: "
            "Leave: 0@12: region #1 left while #8 is innermost",
            0 },
        MalformedCase { "CallingContextLeaveNotMatching",
            [](W& w) {
                w.callingContext({ .id = 0, .region = mainRegion });
                w.callingContext({ .id = 1, .region = workRegion, .parent = 0 });
                w.callingContextEnter(0, 10, 0, 0).callingContextEnter(0, 11, 1, 1);
                w.callingContextLeave(0, 12, 0).callingContextLeave(0, 13, 1);
            },
            3,
            "Leaves not matching the innermost open region on location #0, its states are approximate: "
            "CallingContextLeave: 0@12: calling context #0 left while #1 is innermost",
            0 }),
    [](const testing::TestParamInfo<MalformedCase>& info) { return info.param.name; });

// A task runtime suspends a task and resumes it after another one, so its
// leaves do not match; the warning counts them per location.
TEST(Otf2ThreadsTest, LeavesNotMatchingAreCountedPerLocation)
{
    otf2loadtest::TempDir dir;
    W w = threadArchive();
    w.enter(0, 10, mainRegion);
    for (std::uint64_t k = 0; k < 3; ++k)
        w.enter(0, 20 + 10 * k, taskRegion)
            .enter(0, 21 + 10 * k, workRegion)
            .leave(0, 22 + 10 * k, taskRegion)
            .leave(0, 23 + 10 * k, workRegion);
    w.leave(0, 60, mainRegion);
    w.enter(1, 10, taskRegion).enter(1, 11, workRegion).leave(1, 12, taskRegion).leave(1, 13, workRegion);
    const std::string anchor = w.write(dir.path()).string();

    const StoreReport one = loadInTree(1, anchor);
    const std::string title = "3 Leaves not matching the innermost open region on location #";
    EXPECT_TRUE(contains(one.warnings, title + "0, its states are approximate x6"))
        << testing::PrintToString(one.warnings);
    EXPECT_TRUE(contains(one.warnings, title + "1, its states are approximate x2"))
        << testing::PrintToString(one.warnings);
    // The states stay balanced: every leave closed the innermost call.
    EXPECT_EQ(one.states,
        (std::vector<std::string> { "location 0 events 15", "location 1 events 5", "location 2 events 1",
            "location 3 events 1", "location 4 events 1" }));
    const StoreReport four = loadInTree(4, anchor);
    EXPECT_EQ(four.warnings, one.warnings);
    EXPECT_EQ(four.states, one.states);
}

// A thread that leaves its team or ends while a sampled calling context is
// current ends that context: one more tree event at the end's time. A team
// end also marks the context ended; a thread end leaves the state as it is.
struct ContextEndCase {
    std::string name;
    std::uint64_t location = 1;
    std::function<void(W&)> events;
    std::uint64_t contextEnds = 0;
};

class Otf2CallingContextEndTest : public testing::TestWithParam<ContextEndCase> { };

TEST_P(Otf2CallingContextEndTest, EndsTheCurrentCallingContext)
{
    const ContextEndCase& row = GetParam();
    const StoreReport stored = readDirectly([&](W& w) {
        w.callingContext({ .id = 0, .region = workRegion });
        row.events(w);
    }).stored;
    // The initial event and two samples, then the ends.
    const std::string line
        = "location " + std::to_string(row.location) + " events " + std::to_string(3 + row.contextEnds);
    EXPECT_TRUE(contains(stored.states, line)) << testing::PrintToString(stored.states);
    EXPECT_TRUE(stored.warnings.empty()) << testing::PrintToString(stored.warnings);
}

void samples(W& w, std::uint64_t location, std::uint64_t time, std::uint32_t last)
{
    w.callingContextSample(location, time, 0, 0, otf2test::kUndefined);
    w.callingContextSample(location, time + 1, last, 0, otf2test::kUndefined);
}

INSTANTIATE_TEST_SUITE_P(Cases, Otf2CallingContextEndTest,
    testing::Values(ContextEndCase { "TeamEndAfterSample", 1,
                        [](W& w) {
                            teamBegin(w, 1, 10, team);
                            samples(w, 1, 11, 0);
                            teamEnd(w, 1, 13, team);
                        },
                        1 },
        ContextEndCase { "TeamEndAfterUndefinedSample", 1,
            [](W& w) {
                teamBegin(w, 1, 10, team);
                samples(w, 1, 11, OTF2_UNDEFINED_CALLING_CONTEXT);
                teamEnd(w, 1, 13, team);
            },
            0 },
        // The team begin resets the state.
        ContextEndCase { "TeamEndAfterSampleBeforeBegin", 1,
            [](W& w) {
                samples(w, 1, 9, 0);
                teamBegin(w, 1, 11, team);
                teamEnd(w, 1, 13, team);
            },
            0 },
        ContextEndCase { "ThreadEndAfterSample", 4,
            [](W& w) {
                threadRecord(w, OTF2_EvtWriter_ThreadBegin, 4, 10, contingent, 0);
                samples(w, 4, 11, 0);
                threadRecord(w, OTF2_EvtWriter_ThreadEnd, 4, 13, contingent, 0);
                threadRecord(w, OTF2_EvtWriter_ThreadEnd, 4, 14, contingent, 1);
            },
            2 }),
    [](const testing::TestParamInfo<ContextEndCase>& info) { return info.param.name; });

// Task switches name the task of the next task region; the last switch
// before it counts.
struct TaskSwitchCase {
    std::string name;
    std::function<void(W&)> switches;
    std::vector<std::string> tasks;
};

class Otf2TaskSwitchTest : public testing::TestWithParam<TaskSwitchCase> { };

TEST_P(Otf2TaskSwitchTest, NextTaskRegionCarriesTheTask)
{
    const TaskSwitchCase& row = GetParam();
    const StoreReport stored = readDirectly([&](W& w) {
        row.switches(w);
        w.enter(0, 20, taskRegion).leave(0, 21, taskRegion);
        w.enter(0, 22, taskRegion).leave(0, 23, taskRegion);
    }).stored;
    EXPECT_EQ(stored.tasks, row.tasks);
    EXPECT_TRUE(stored.warnings.empty()) << testing::PrintToString(stored.warnings);
}

INSTANTIATE_TEST_SUITE_P(Cases, Otf2TaskSwitchTest,
    testing::Values(TaskSwitchCase { "SecondSwitchWins",
                        [](W& w) {
                            ompTaskSwitch(w, 0, 10, 4);
                            ompTaskSwitch(w, 0, 11, 5);
                        },
                        { "location 0 event 1 task 5" } },
        TaskSwitchCase { "AllBitsSetIsNoTask", [](W& w) { ompTaskSwitch(w, 0, 10, ~std::uint64_t { 0 }); }, {} },
        TaskSwitchCase { "ThreadSwitchComposesTheId", [](W& w) { taskSwitch(w, 0, 10, team, 2, 5); },
            { "location 0 event 1 task 8589934597" } },
        TaskSwitchCase { "OmpSwitchWithTheSameId", [](W& w) { ompTaskSwitch(w, 0, 10, 8589934597u); },
            { "location 0 event 1 task 8589934597" } }),
    [](const testing::TestParamInfo<TaskSwitchCase>& info) { return info.param.name; });

} // namespace
